/*
 * Declares and reads the command-line options that the report commands share. AddReportOptions has
 * to fill the parser before it parses; ReadReportArgs then turns the result into an SReportArgs,
 * stopping with a message at the first wrong usage. The option names stand as literals in both
 * functions and must match. Paths pass on as typed, since no file is opened here.
 */
#include "ReportArgs.h"

#include "CommandArgs.h"
#include "Commands.h"
#include "PlaceNames.h"
#include "StringTable.h"

#include <QCommandLineParser>

void AddReportOptions(QCommandLineParser& parser)
{
    // Lets a long option also be written with one dash: -vehicle means --vehicle, not a run of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addPositionalArgument(QStringLiteral("DIAG.xml"), QStringLiteral("The diagnosis report file."));
    parser.addOption({QStringLiteral("vehicle"), QStringLiteral("Vehicle block from a vehicle file (.vix)."),
                      QStringLiteral("FILE.vix")});
    parser.addOption({QStringLiteral("company"),
                      SpellPlaces(QStringLiteral(
                          "Company block from a company file (CompanyInfo.cix). Without it, the "
                          "file the desktop program uses: installed, the user's own {user-company} "
                          "when it exists, else the site-wide default {site-company}; {own-folder}, "
                          "the file beside this program while that folder can be written. None "
                          "gives an empty block.")),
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
        // The joined arguments go in last: a file name holding "%3" would otherwise be taken for a
        // placeholder by the next arg().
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
    // The usage errors above leave *pArgs untouched, while a bad --screen-dpi returns false with
    // the paths already set. An option not given reads as an empty string, which LoadVehicleFile
    // and ReportCompanyFile take as "none named".
    pArgs->strDiagFile = arrPositional.value(0);
    pArgs->strVehicleFile = parser.value(QStringLiteral("vehicle"));
    pArgs->strCompanyFile = parser.value(QStringLiteral("company"));
    return ReadIntOption(parser, strCommand, QStringLiteral("screen-dpi"), 1, 9600, &pArgs->nScreenDpi);
}
