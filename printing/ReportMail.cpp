#include "ReportMail.h"

#include "FileNames.h"
#include "ReportOutput.h"
#include "ReportRenderer.h"
#include "ReportState.h"
#include "StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace
{
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                              QFileDevice::WriteUser | QFileDevice::ExeUser;
} // namespace

CReportMailer::CReportMailer() = default;
CReportMailer::~CReportMailer() = default;

CReportMailer& CReportMailer::Instance()
{
    static CReportMailer s_mailer;
    return s_mailer;
}

QString CReportMailer::FolderPath() const
{
    return m_pFolder ? m_pFolder->path() : QString();
}

void CReportMailer::KeepFiles()
{
    if (m_pFolder)
        m_pFolder->setAutoRemove(false);
}

int CReportMailer::WritePdf(const SReportJob& job, QString* pstrPath)
{
    return WriteNamedPdf(job, ProposedFileName(DiagFileOf(job)), pstrPath);
}

int CReportMailer::WriteNamedPdf(const SReportJob& job, const QString& strName, QString* pstrPath)
{
    if (!m_pFolder)
    {
        auto pFolder = std::make_unique<QTemporaryDir>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("karvello-mail-XXXXXX")));
        // mkdtemp makes it 0700 already; said again so that no umask or platform differs.
        if (!pFolder->isValid() || !QFile::setPermissions(pFolder->path(), kPrivate))
            return 0;
        m_pFolder = std::move(pFolder);
    }
    // A folder per mail: a PDF a mail program was given is never written over.
    const QString strDir = QDir(m_pFolder->path()).filePath(QString::number(++m_nMails));
    if (!QDir().mkdir(strDir) || !QFile::setPermissions(strDir, kPrivate))
        return 0;
    const QString strPath = QDir(strDir).filePath(strName);
    const int nPages = SaveReportPdf(job, strPath);
    if (nPages > 0)
        *pstrPath = strPath;
    else
        QDir(strDir).removeRecursively();
    return nPages;
}

void CReportMailer::Discard(const QString& strPath)
{
    if (!m_pFolder || strPath.isEmpty())
        return;
    const QFileInfo info(strPath);
    // Only what this mailer wrote, in its own folder.
    if (QFileInfo(info.absolutePath()).absolutePath() != QFileInfo(m_pFolder->path()).absoluteFilePath())
        return;
    QDir(info.absolutePath()).removeRecursively();
}

QString CReportMailer::ProposedFileName(const QString& strDiagFile)
{
    QString strBase = QFileInfo(strDiagFile).completeBaseName();
    if (strBase.isEmpty())
        strBase = LoadString(StringId::DocumentName);
    return WithDefaultExtension(strBase, QStringLiteral("pdf"));
}

QString CReportMailer::MailSubject(const SReportInput& input)
{
    const QString strTitle = MakeTitleText(input);
    if (input.vehicle.strCustomerName.isEmpty())
        return strTitle;
    return strTitle + QLatin1Char(' ') + input.vehicle.strCustomerName;
}

int CReportMailer::WritePdf(const CReportState& state, QString* pstrPath)
{
    return WriteNamedPdf(state.MakeJob(), ProposedFileName(state), pstrPath);
}

QString CReportMailer::ProposedFileName(const CReportState& state)
{
    return ProposedFileName(state.m_strDiagFile);
}

QString CReportMailer::MailSubject(const CReportState& state)
{
    return MailSubject(state.MakeInput());
}

QStringList CReportMailer::MailArguments(const QString& strSubject, const QString& strAttachment,
                                         const QString& strTo)
{
    QStringList arrArgs{QStringLiteral("--subject"), strSubject, QStringLiteral("--attach"), strAttachment};
    if (!strTo.isEmpty())
        arrArgs.append(strTo);
    return arrArgs;
}

bool CReportMailer::IsUsableAddress(const QString& strTo)
{
    return !strTo.trimmed().isEmpty() && !strTo.startsWith(u'-');
}

bool CReportMailer::StartMailProgram(QProcess* pProcess, const QStringList& arrArgs)
{
#ifdef _WIN32
    // The hand-over to the mail program through Simple MAPI is not built yet: say so.
    Q_UNUSED(pProcess);
    Q_UNUSED(arrArgs);
    return false;
#else
    const QString strProgram = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (strProgram.isEmpty())
        return false;
    pProcess->setProgram(strProgram);
    pProcess->setArguments(arrArgs);
    pProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    pProcess->setStandardInputFile(QProcess::nullDevice());
    // What the mail program says goes where messages go: the tool's stdout is its result.
    pProcess->setChildProcessModifier([] { ::dup2(STDERR_FILENO, STDOUT_FILENO); });
    pProcess->start();
    return pProcess->waitForStarted();
#endif
}
