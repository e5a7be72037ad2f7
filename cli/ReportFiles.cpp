/*
 * Loads the files named by the shared arguments into an SReportInput, makes the job from it, and
 * looks after the files a run writes. LoadReportInput reads the diagnosis first and hands over to
 * LoadVehicleAndCompany, which can also be called by itself. A diagnosis or vehicle file that
 * fails stops the load, while a company file at most draws a warning. RefuseOutputOverInput has to
 * be asked before the output is written; FailedPdf and RemoveEarlierPageImages work from the page
 * count of the run.
 */
#include "ReportFiles.h"

#include "CommandArgs.h"
#include "Commands.h"
#include "CompanyInfoPlace.h"
#include "DiagnosisWarning.h"
#include "PrintCommand.h"
#include "PrintInfo.h"
#include "ReportArgs.h"
#include "ReportFonts.h"
#include "ReportInput.h"
#include "ReportJob.h"
#include "ReportOutput.h"
#include "StringTable.h"
#include "VehicleFields.h"
#include "XmlDocVehicleInfo.h"

#include "FileSave.h"
#include "XmlDocDtc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <sys/stat.h>
#ifdef _WIN32
#include "KnownFolders.h"
#endif

namespace
{
QString MessagePrefix(const QString& strCommand)
{
    return strCommand.isEmpty() ? QString() : strCommand + QStringLiteral(": ");
}

// Why a diagnosis file did not open as one: the system's reason, or what its reading found.
QString DiagnosisFailureReason(const QString& strPath, const CXmlDocDtc* pDoc)
{
    // The file is opened once more just to learn the cause: a failure here leaves its reason in
    // errno, a success means the content was at fault. A folder (EISDIR) and a special file that
    // answers ENXIO share one reason.
    const int fd = OpenForReading(strPath);
    if (fd < 0)
        return ErrorText(errno == EISDIR || errno == ENXIO ? kSaveNotARegularFile : errno);
    ::close(fd);
    // pDoc may be null. A position is told only when the reading stopped early at a line above 0;
    // otherwise the plain sentence below stands.
    if (pDoc && !pDoc->m_readEnd.bReachedEnd && pDoc->m_readEnd.nLine > 0)
        return QStringLiteral("not a diagnosis report; reading stopped at line %1, column %2")
            .arg(pDoc->m_readEnd.nLine)
            .arg(pDoc->m_readEnd.nColumn);
    return QStringLiteral("not a diagnosis report");
}
} // namespace

QString ReportCompanyFile(const SReportArgs& args)
{
    if (!args.strCompanyFile.isEmpty())
        return args.strCompanyFile;
    // applicationDirPath() needs the application object, so StartApplication has to run before a
    // call without --company gets here.
    return LocateCompanyInfoFiles(QCoreApplication::applicationDirPath()).strLoad;
}

bool LoadReportInput(const SReportArgs& args, SReportInput* pInput, const QString& strCommand)
{
    std::unique_ptr<CXmlDocDtc> pDoc;
    // Zero means loaded; any other value is the string id of the message to show. Even then pDoc
    // may hold a document, whose stopping place DiagnosisFailureReason uses.
    if (const int nMessage = LoadDiagnosisChecked(args.strDiagFile, &pDoc); nMessage != 0)
    {
        QString strMessage = LoadString(nMessage);
        if (nMessage == StringId::MsgDiagOpenFailed)
            strMessage += QStringLiteral(" (%1: %2)")
                              .arg(args.strDiagFile, DiagnosisFailureReason(args.strDiagFile, pDoc.get()));
        PrintError(MessagePrefix(strCommand) + strMessage);
        return false;
    }
    // The warning has to come before the move below, which leaves pDoc null. If the vehicle file
    // then fails, *pInput already holds the diagnosis, so after a false it is only partly filled.
    WarnOfStoppedDiagnosis(strCommand, *pDoc);
    pInput->pDiagDoc = std::move(pDoc);
    return LoadVehicleAndCompany(args, pInput, strCommand);
}

SReportJob MakeReportJob(const SReportArgs& args, SReportInput input)
{
    InstallReportFontSubstitutions();
    // The input moves into a shared const object, so copies of the job share one input instead of
    // copying the documents. The one resolution serves both directions: the default gives 96 by
    // 96.
    return {std::make_shared<const SReportInput>(std::move(input)), MakeReportFonts(),
            QSize(args.nScreenDpi, args.nScreenDpi)};
}

bool LoadVehicleFile(const QString& strVehicleFile, SVehicleFields* pVehicle, const QString& strCommand)
{
    // No file is no failure. *pVehicle then keeps what the caller put there, as it also does when
    // the load fails.
    if (strVehicleFile.isEmpty())
        return true;
    CXmlDocVehicleInfo vehicle(strVehicleFile);
    if (!vehicle.Load())
    {
        PrintError(MessagePrefix(strCommand) +
                   QStringLiteral("%1 (%2)").arg(LoadString(StringId::MsgVehicleOpenFailed), strVehicleFile));
        return false;
    }
    *pVehicle = VehicleFieldsOf(vehicle);
    return true;
}

bool LoadVehicleAndCompany(const SReportArgs& args, SReportInput* pInput, const QString& strCommand)
{
    if (!LoadVehicleFile(args.strVehicleFile, &pInput->vehicle, strCommand))
        return false;

    // As before a print, the company file's load result does not stop the report: what
    // was read stands. Named on the command line, a failure is still worth a warning;
    // the program's own file is missing until the company information is first saved.
    bool bRead = false;
    pInput->pCompanyInfo = LoadCompanyForReport(ReportCompanyFile(args), &bRead);
    if (!bRead && !args.strCompanyFile.isEmpty())
        PrintError(MessagePrefix(strCommand) +
                   QStringLiteral("warning: company file not read, company block may be empty: %1")
                       .arg(args.strCompanyFile));
    return true;
}

bool RefuseOutputOverInput(const QString& strCommand, const QString& strOut, const QStringList& arrInputs)
{
#ifdef _WIN32
    // The C library's stat has no file identity there (its inode is always 0).
    for (const QString& strInput : arrInputs)
    {
        // An empty name is an option that was not given, so it is passed over.
        if (!strInput.isEmpty() && IsSameFile(strInput, strOut))
        {
            PrintError(QStringLiteral("%1: %2 is a file the report is read from; name another output")
                           .arg(strCommand, strOut));
            return true;
        }
    }
    return false;
#else
    struct stat stOut = {};
    // An output that does not exist yet cannot be one of the inputs. Any other failure of stat
    // also counts as no match.
    if (::stat(QFile::encodeName(strOut).constData(), &stOut) != 0)
        return false;
    for (const QString& strInput : arrInputs)
    {
        struct stat st = {};
        // Device and inode are compared together because inode numbers repeat across file systems.
        // stat follows symbolic links and hard links share an inode, so both kinds are recognised.
        // An input that cannot be examined is passed over.
        if (!strInput.isEmpty() && ::stat(QFile::encodeName(strInput).constData(), &st) == 0 &&
            st.st_dev == stOut.st_dev && st.st_ino == stOut.st_ino)
        {
            PrintError(QStringLiteral("%1: %2 is a file the report is read from; name another output")
                           .arg(strCommand, strOut));
            return true;
        }
    }
    return false;
#endif
}

int FailedPdf(const QString& strCommand, int nPages, const QString& strOut)
{
    // On failure nPages carries a code instead of a count, and this one means the page limit was
    // passed, not that writing failed.
    if (nPages == kReportTooLong)
        PrintError(QStringLiteral("%1: %2 (more than %3 pages)")
                       .arg(strCommand, LoadString(StringId::MsgTooManyPages))
                       .arg(SPrintInfo::kMaxPages));
    else
    {
        const QString strReason = SaveFailureReason();
        PrintError(strReason.isEmpty()
                       ? QStringLiteral("%1: cannot write %2").arg(strCommand, strOut)
                       : QStringLiteral("%1: cannot write %2: %3").arg(strCommand, strOut, strReason));
    }
    return 1;
}

void RemoveEarlierPageImages(const QString& strDir, int nPages)
{
    // Leading zeros do not match, so page-04.png stays. Up to ten digits are accepted, which can
    // exceed an int (9999999999), hence toLongLong() below.
    static const QRegularExpression rePage(QStringLiteral("^page-([1-9][0-9]{0,9})\\.png$"));
    const QDir dir(strDir);
    // The wildcard only narrows the listing; the expression decides. QDir::System adds entries
    // that Files alone leaves out, such as a dangling link named like a page.
    for (const QFileInfo& file :
         dir.entryInfoList({QStringLiteral("page-*.png")}, QDir::Files | QDir::System))
    {
        const QRegularExpressionMatch match = rePage.match(file.fileName());
        // With nPages 3, page-3.png stays and page-4.png goes; with 0, every matching image goes.
        // A file that cannot be removed is left without a message.
        if (match.hasMatch() && match.captured(1).toLongLong() > nPages)
            QFile::remove(file.filePath());
    }
}
