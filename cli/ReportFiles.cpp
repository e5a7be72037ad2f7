#include "ReportFiles.h"

#include "Commands.h"
#include "CompanyInfoPlace.h"
#include "PrintCommand.h"
#include "ReportArgs.h"
#include "ReportFonts.h"
#include "ReportState.h"
#include "StringTable.h"
#include "VehicleFields.h"
#include "XmlDocVehicleInfo.h"

#include <QCoreApplication>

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
