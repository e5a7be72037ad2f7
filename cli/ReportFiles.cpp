#include "ReportFiles.h"

#include "Commands.h"
#include "CompanyInfoPlace.h"
#include "PrintCommand.h"
#include "ReportArgs.h"
#include "ReportFonts.h"
#include "ReportOutput.h"
#include "ReportState.h"
#include "StringTable.h"
#include "VehicleFields.h"
#include "XmlDocVehicleInfo.h"

#include <QCoreApplication>
#include <QFile>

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
} // namespace

QString ReportCompanyFile(const SReportArgs& args)
{
    if (!args.strCompanyFile.isEmpty())
        return args.strCompanyFile;
    return LocateCompanyInfoFiles(QCoreApplication::applicationDirPath()).strLoad;
}

bool LoadReportState(const SReportArgs& args, CReportState* pState, const QString& strCommand)
{
    PrepareReportState(args, pState);
    pState->m_strDiagFile = args.strDiagFile;
    if (const int nMessage = LoadDiagnosisForPrint(*pState); nMessage != 0)
    {
        PrintError(MessagePrefix(strCommand) + LoadString(nMessage));
        return false;
    }
    return LoadVehicleAndCompany(args, pState, strCommand);
}

void PrepareReportState(const SReportArgs& args, CReportState* pState)
{
    InstallReportFontSubstitutions();
    pState->CreateReportFonts();
    pState->SetDisplayDpi(QSize(args.nScreenDpi, args.nScreenDpi));
}

bool LoadVehicleFile(const QString& strVehicleFile, CReportState* pState, const QString& strCommand)
{
    if (strVehicleFile.isEmpty())
        return true;
    CXmlDocVehicleInfo vehicle(strVehicleFile);
    if (!vehicle.Load())
    {
        PrintError(MessagePrefix(strCommand) +
                   QStringLiteral("%1 (%2)").arg(LoadString(StringId::MsgVehicleOpenFailed), strVehicleFile));
        return false;
    }
    SetVehicleFields(pState, VehicleFieldsOf(vehicle));
    return true;
}

bool LoadVehicleAndCompany(const SReportArgs& args, CReportState* pState, const QString& strCommand)
{
    if (!LoadVehicleFile(args.strVehicleFile, pState, strCommand))
        return false;

    // As before a print, the company file's load result does not stop the report: what
    // was read stands. Named on the command line, a failure is still worth a warning;
    // the program's own file is missing until the company information is first saved.
    pState->m_strCompanyInfoFile = ReportCompanyFile(args);
    pState->m_docCompanyInfo.m_strFilePath = pState->m_strCompanyInfoFile;
    if (!pState->m_docCompanyInfo.Load() && !args.strCompanyFile.isEmpty())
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
    if (::stat(QFile::encodeName(strOut).constData(), &stOut) != 0)
        return false;
    for (const QString& strInput : arrInputs)
    {
        struct stat st = {};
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
    if (nPages == kReportTooLong)
        PrintError(QStringLiteral("%1: %2 (more than %3 pages)")
                       .arg(strCommand, LoadString(StringId::MsgTooManyPages))
                       .arg(SPrintInfo::kMaxPages));
    else
        PrintError(QStringLiteral("%1: cannot write %2").arg(strCommand, strOut));
    return 1;
}
