#include "PrintCommand.h"

#include "StringTable.h"
#include "XmlDocDtc.h"

// In a file of its own: the command-line tool's commands that draw nothing link this and
// no print or drawing code.
int LoadDiagnosisChecked(const QString& strPath, std::unique_ptr<CXmlDocDtc>* ppDoc)
{
    if (strPath.isEmpty())
        return StringId::MsgNoDiagFile;
    *ppDoc = std::make_unique<CXmlDocDtc>(strPath);
    if (!(*ppDoc)->Load())
        return StringId::MsgDiagOpenFailed;
    if ((*ppDoc)->m_arrSystem.isEmpty() || (*ppDoc)->CountDiagnoses() <= 0)
        return StringId::MsgNoDiagnosis;
    return 0;
}

QString DiagnosisStopNote(const CXmlDocDtc& doc)
{
    if (doc.m_readEnd.bReachedEnd)
        return QString();
    return LoadString(StringId::MsgDiagReadStopped).arg(doc.m_readEnd.nLine);
}
