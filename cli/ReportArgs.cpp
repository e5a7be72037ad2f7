#include "ReportArgs.h"

#include "Commands.h"
#include "CompanyInfoPlace.h"
#include "PrintCommand.h"
#include "ReportFonts.h"
#include "ReportState.h"
#include "StringTable.h"
#include "XmlDocVehicleInfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>

void AddReportOptions(QCommandLineParser& parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addPositionalArgument(QStringLiteral("DIAG.xml"), QStringLiteral("The diagnosis report file."));
    parser.addOption({QStringLiteral("vehicle"), QStringLiteral("Vehicle block from a vehicle file (.vix)."),
                      QStringLiteral("FILE.vix")});
    parser.addOption(
        {QStringLiteral("company"),
         QStringLiteral("Company block from a company file (CompanyInfo.cix). Without it, the file "
                        "the desktop program uses: CompanyInfo.cix beside this program where that folder "
                        "can be written, otherwise ~/.config/karvello/CompanyInfo.cix ($XDG_CONFIG_HOME) "
                        "when it exists, else the one beside this program; none gives an empty block."),
         QStringLiteral("FILE.cix")});
    parser.addOption(
        {QStringLiteral("screen-dpi"),
         QStringLiteral("Display pixels per inch that the report's unit is based on (default 96)."),
         QStringLiteral("N")});
    parser.addHelpOption();
}

bool ReadReportArgs(const QCommandLineParser& parser, const QString& strCommand, SReportArgs* pArgs)
{
    const QStringList arrPositional = parser.positionalArguments();
    if (arrPositional.size() > 1)
    {
        PrintError(QStringLiteral("%1: one diagnosis file expected, got %2 arguments: %3")
                       .arg(strCommand)
                       .arg(arrPositional.size())
                       .arg(arrPositional.join(u' ')));
        return false;
    }
    // Without the file the command has nothing to work on: a usage error. A name given
    // empty still meets the print command's first check.
    if (arrPositional.isEmpty())
    {
        PrintError(QStringLiteral("%1: %2 (see 'karvello-report %1 --help')")
                       .arg(strCommand, LoadString(StringId::MsgNoDiagFile)));
        return false;
    }
    pArgs->strDiagFile = arrPositional.value(0);
    pArgs->strVehicleFile = parser.value(QStringLiteral("vehicle"));
    pArgs->strCompanyFile = parser.value(QStringLiteral("company"));
    return ReadIntOption(parser, strCommand, QStringLiteral("screen-dpi"), 1, 9600, &pArgs->nScreenDpi);
}

QString ReportCompanyFile(const SReportArgs& args)
{
    if (!args.strCompanyFile.isEmpty())
        return args.strCompanyFile;
    return LocateCompanyInfoFiles(QCoreApplication::applicationDirPath()).strLoad;
}

bool LoadReportState(const SReportArgs& args, CReportState* pState)
{
    PrepareReportState(args, pState);
    pState->m_strDiagFile = args.strDiagFile;
    if (const int nMessage = LoadDiagnosisForPrint(*pState); nMessage != 0)
    {
        PrintError(LoadString(nMessage));
        return false;
    }
    return LoadVehicleAndCompany(args, pState);
}

void PrepareReportState(const SReportArgs& args, CReportState* pState)
{
    InstallReportFontSubstitutions();
    pState->CreateReportFonts();
    pState->SetDisplayDpi(QSize(args.nScreenDpi, args.nScreenDpi));
}

bool LoadVehicleAndCompany(const SReportArgs& args, CReportState* pState)
{
    if (!args.strVehicleFile.isEmpty())
    {
        CXmlDocVehicleInfo vehicle(args.strVehicleFile);
        if (!vehicle.Load())
        {
            PrintError(QStringLiteral("%1 (%2)").arg(LoadString(StringId::MsgVehicleOpenFailed),
                                                     args.strVehicleFile));
            return false;
        }
        pState->m_strCustomerName = vehicle.m_strCustomerName;
        pState->m_strVehicleMaker = vehicle.m_strVehicleMaker;
        pState->m_strVehicleName = vehicle.m_strVehicleName;
        pState->m_strRegistrationNumber = vehicle.m_strRegistrationNumber;
        pState->m_strChassisNumber = vehicle.m_strChassisNumber;
        pState->m_strVehicleModel = vehicle.m_strVehicleModel;
    }

    // As before a print, the company file's load result does not stop the report: what
    // was read stands. Named on the command line, a failure is still worth a warning;
    // the program's own file is missing until the company information is first saved.
    pState->m_strCompanyInfoFile = ReportCompanyFile(args);
    pState->m_docCompanyInfo.m_strFilePath = pState->m_strCompanyInfoFile;
    if (!pState->m_docCompanyInfo.Load() && !args.strCompanyFile.isEmpty())
        PrintError(QStringLiteral("warning: company file not read, company block may be empty: %1")
                       .arg(args.strCompanyFile));
    return true;
}
