#pragma once

#include "RecordingMessageSink.h"

#include <QByteArray>
#include <QString>

// A diagnosis report file with nSystems systems of one diagnosis each, every diagnosis
// holding nDtcs fault codes; the codes are "P0nnn" numbered over the whole file.
inline QByteArray MakeDiagnosisXml(int nSystems, int nDtcs,
                                   const QString& strCodePrefix = QStringLiteral("P"))
{
    QString strXml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Report>"
                                    "<CreationDate>2019-3-5T9:07:00</CreationDate>");
    int nCode = 0;
    for (int s = 0; s < nSystems; ++s)
    {
        strXml += QStringLiteral("<System name=\"System %1\"><Diagnosis no=\"1\" count=\"%2\">")
                      .arg(s + 1)
                      .arg(nDtcs);
        for (int d = 0; d < nDtcs; ++d)
            strXml +=
                QStringLiteral("<DTC no=\"%1\"><Code>%2%3</Code><Description>Fault %1</Description></DTC>")
                    .arg(d + 1)
                    .arg(strCodePrefix)
                    .arg(++nCode, 4, 10, QLatin1Char('0'));
        strXml += QStringLiteral("</Diagnosis></System>");
    }
    strXml += QStringLiteral("</Report>\n");
    return strXml.toUtf8();
}

#ifdef KARVELLO_CUPS_DIR
#include "TestServerEnv.h"

#include <QHash>

// What the test scheduler's script (scripts/cups-test-server.sh) wrote: server, queues
// and folders.
inline const QHash<QString, QString>& SchedulerEnv()
{
    static const QHash<QString, QString> env =
        ReadTestServerEnv(QStringLiteral(KARVELLO_CUPS_DIR "/env"),
                          QStringLiteral("no test scheduler: run through ctest, whose fixture starts it"));
    return env;
}

inline QString Env(const char* pszKey)
{
    return SchedulerEnv().value(QString::fromLatin1(pszKey));
}
#endif

#include "ReportState.h"
#include "XmlDocDtc.h"

#include <QFile>

#include <memory>

// Writes a diagnosis file of one system with nDtcs fault codes to strPath and loads it into
// *pState as the print command would; false when either failed.
inline bool WriteAndLoadReport(CReportState* pState, const QString& strPath, int nDtcs)
{
    pState->m_strDiagFile = strPath;
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(MakeDiagnosisXml(1, nDtcs)) < 0)
        return false;
    file.close();
    pState->m_pDiagDoc = std::make_unique<CXmlDocDtc>(strPath);
    return pState->m_pDiagDoc->Load();
}
