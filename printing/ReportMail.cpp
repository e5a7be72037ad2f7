/*
 * Writes a report job as a PDF into a private temporary folder and hands that file to the mail
 * program. WritePdf yields the path, MailArguments puts it with subject and recipient into one
 * argument list, and StartMailProgram (returns early, reports through the process's finished
 * signal) or RunMailProgram (blocks) takes that list. The list's order is a contract: xdg-email
 * receives it as it stands, while the Windows branch picks the fields back out by position. The
 * folder is made by the first PDF and shared by the later ones.
 */
#include "ReportMail.h"

#include "FileNames.h"
#include "ReportOutput.h"
#include "ReportRenderer.h"
#include "StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef _WIN32
#include "MapiMail.h"

#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <memory>
#else
#include <unistd.h>
#endif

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
    // Acts only on a folder that exists, so call it after the first PDF; a folder made after
    // RemoveFiles is removed automatically again.
    if (m_pFolder)
        m_pFolder->setAutoRemove(false);
}

void CReportMailer::RemoveFiles()
{
    // After KeepFiles this only forgets the folder and leaves it on disk. The next PDF makes a new
    // one.
    m_pFolder.reset();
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
        // Kept only once its permissions are set; on failure above, the local object removes the
        // folder and the next call tries again.
        m_pFolder = std::move(pFolder);
    }
    // A folder per mail: a PDF a mail program was given is never written over.
    const QString strDir = QDir(m_pFolder->path()).filePath(QString::number(++m_nMails));
    // A number is spent even when its mail fails, so after a failed mail 2 the next goes to folder
    // 3.
    if (!QDir().mkdir(strDir) || !QFile::setPermissions(strDir, kPrivate))
        return 0;
    const QString strPath = QDir(strDir).filePath(strName);
    const int nPages = SaveReportPdf(job, strPath);
    // A result not above zero leaves *pstrPath untouched and takes the mail's folder away, but is
    // still returned so that the caller can tell the reasons apart.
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
    // For T/3/a.pdf the parent is T/3 and its parent T, which must be the private folder; then T/3
    // goes as a whole.
    const QFileInfo info(strPath);
    // Only what this mailer wrote, in its own folder.
    if (QFileInfo(info.absolutePath()).absolutePath() != QFileInfo(m_pFolder->path()).absoluteFilePath())
        return;
    QDir(info.absolutePath()).removeRecursively();
}

QString CReportMailer::ProposedFileName(const QString& strDiagFile)
{
    // Only the last extension goes: "car.2.xml" gives "car.2". An empty path or a bare ".xml"
    // gives nothing, hence the fallback.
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

QStringList CReportMailer::MailArguments(const QString& strSubject, const QString& strAttachment,
                                         const QString& strTo)
{
    // xdg-email's options; the Windows mail takes its fields from the same places.
    QStringList arrArgs{QStringLiteral("--subject"), strSubject, QStringLiteral("--attach"), strAttachment};
    // Left out rather than passed empty, so the list has four or five entries. The address is not
    // checked here; callers ask IsUsableAddress first.
    if (!strTo.isEmpty())
        arrArgs.append(strTo);
    return arrArgs;
}

bool CReportMailer::IsUsableAddress(const QString& strTo)
{
    return !strTo.trimmed().isEmpty() && !strTo.startsWith(u'-');
}

#ifdef _WIN32
namespace
{
// The places of the mail's fields in MailArguments' list.
constexpr int kSubjectArg = 1;
constexpr int kAttachmentArg = 3;
constexpr int kToArg = 4;

// QStringList::value gives an empty string past the end, so a four-entry list becomes a mail
// without recipient.
SMapiMail MailOfArguments(const QStringList& arrArgs)
{
    return {arrArgs.value(kSubjectArg), arrArgs.value(kAttachmentArg), arrArgs.value(kToArg)};
}

// The window the mail program's dialog belongs to (and keeps from input while it is
// open); none without the Windows platform, whose windows are no system windows.
quintptr ParentWindow()
{
    QWindow* pWindow = QGuiApplication::focusWindow();
    if (!pWindow || QGuiApplication::platformName() != u"windows")
        return 0;
    return static_cast<quintptr>(pWindow->winId());
}
} // namespace

bool CReportMailer::StartMailProgram(QProcess* pProcess, const QStringList& arrArgs)
{
    const SMapiMail mail = MailOfArguments(arrArgs);
    if (mail.strAttachment.isEmpty())
        return false;
    const quintptr hParent = ParentWindow();
    // Shared by the worker and the finished handler, whichever lives longer. The worker writes it
    // before finished is emitted, so no lock is needed.
    auto pResult = std::make_shared<EMailHandOver>(EMailHandOver::Failed);
    QThread* pThread =
        QThread::create([mail, hParent, pResult] { *pResult = HandOverThroughMapi(mail, hParent); });
    // Told on pProcess's thread, and not at all once pProcess is gone.
    QObject::connect(pThread, &QThread::finished, pProcess,
                     [pProcess, pResult, strAttachment = mail.strAttachment]
                     {
                         if (*pResult == EMailHandOver::Cancelled)
                             QFile::remove(strAttachment);
                         // pProcess itself was never started; its signal is emitted by hand so
                         // that callers handle both platforms alike.
                         emit pProcess->finished(*pResult == EMailHandOver::Failed ? 1 : 0,
                                                 QProcess::NormalExit);
                     });
    QObject::connect(pThread, &QThread::finished, pThread, &QObject::deleteLater);
    pThread->start();
    // True means only that the thread was started; the mail's outcome comes with finished.
    return true;
}

EMailHandOver CReportMailer::RunMailProgram(const QStringList& arrArgs)
{
    const SMapiMail mail = MailOfArguments(arrArgs);
    if (mail.strAttachment.isEmpty())
        return EMailHandOver::Failed;
    return HandOverThroughMapi(mail, 0);
}
#else
bool CReportMailer::StartMailProgram(QProcess* pProcess, const QStringList& arrArgs)
{
    const QString strProgram = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (strProgram.isEmpty())
        return false;
    pProcess->setProgram(strProgram);
    pProcess->setArguments(arrArgs);
    // The child inherits this program's output channels, and the modifier below then turns its
    // stdout to stderr. That modifier runs between fork and exec, so it may make only
    // async-signal-safe calls, as dup2 is.
    pProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    pProcess->setStandardInputFile(QProcess::nullDevice());
    // What the mail program says goes where messages go: the tool's stdout is its result.
    pProcess->setChildProcessModifier([] { ::dup2(STDERR_FILENO, STDOUT_FILENO); });
    pProcess->start();
    return pProcess->waitForStarted();
}

EMailHandOver CReportMailer::RunMailProgram(const QStringList& arrArgs)
{
    QProcess process;
    // -1 waits without the default 30-second limit. A crash or a nonzero exit code counts as
    // Failed; Cancelled is never returned here.
    const bool bHandedOver = StartMailProgram(&process, arrArgs) && process.waitForFinished(-1) &&
                             process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return bHandedOver ? EMailHandOver::HandedOver : EMailHandOver::Failed;
}
#endif
