/*
 * Reads the arguments of compare, settles which two diagnosis files are meant, and either prints
 * their comparison as JSON or hands them to RunCompareReport. RunCompare refuses contradictory
 * options first, before it starts the application object or loads a file. With --previous it then
 * fetches the before file from the history into a temporary folder and puts its path in front of
 * the after file, so that the later steps see two files in either case. A wrong usage ends with 2,
 * a file that fails or a missing earlier scan with 1.
 */
#include "CommandArgs.h"
#include "Commands.h"
#include "Comparison.h"
#include "DiagnosisWarning.h"
#include "PlaceNames.h"
#include "PrintCommand.h"
#include "StringTable.h"
#include "XmlDocDtc.h"
#include "XmlDocVehicleInfo.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace
{
// These words are the "status" values of the JSON and so part of its format. The switch has no
// default, so a compiler that checks enum switches can point at a status added later; the empty
// string is left for a value outside the four.
const char* StatusKey(ECompareStatus eStatus)
{
    switch (eStatus)
    {
    case ECompareStatus::Cleared:
        return "cleared";
    case ECompareStatus::Remaining:
        return "remaining";
    case ECompareStatus::New:
        return "new";
    case ECompareStatus::Unchecked:
        return "unchecked";
    }
    return "";
}

void WriteJson(const QJsonObject& root)
{
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
}

// Takes the counts as CComparison made them and does not count again. QJsonObject keeps its keys
// sorted, so the order written here does not show in the output ("after" comes out ahead of
// "before"); the systems and their codes are arrays and keep the order of the comparison.
QJsonObject ComparisonJson(const CComparison& comparison)
{
    QJsonArray arrSystems;
    for (const SComparedSystem& system : comparison.m_arrSystem)
    {
        QJsonArray arrCodes;
        for (const SComparedCode& code : system.arrCode)
            arrCodes.append(QJsonObject{{"code", code.strCode},
                                        {"type", code.strType},
                                        {"description", code.strDescription},
                                        {"status", StatusKey(code.eStatus)}});
        arrSystems.append(QJsonObject{{"name", system.strName}, {"codes", arrCodes}});
    }
    return QJsonObject{
        {"ok", true},
        {"before",
         QJsonObject{{"creationDate", comparison.m_strBeforeDate}, {"codes", comparison.m_nBeforeCodes}}},
        {"after",
         QJsonObject{{"creationDate", comparison.m_strAfterDate}, {"codes", comparison.m_nAfterCodes}}},
        {"counts", QJsonObject{{"cleared", comparison.m_nCleared},
                               {"remaining", comparison.m_nRemaining},
                               {"new", comparison.m_nNew},
                               {"unchecked", comparison.m_nUnchecked}}},
        {"systems", arrSystems},
    };
}

} // namespace

int RunCompare(const QStringList& arrArgs)
{
    const QString strCommand = QStringLiteral("compare");
    QCommandLineParser parser;
    // Makes -json mean --json; by default the parser would take it as the single letters -j -s -o
    // -n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Compares the diagnosis file of the scan before a repair with the one after it: each fault "
        "code is cleared (only before, in a system the after file diagnosed), remaining (in both), "
        "new (only after) or unchecked (only before, in a system the after file did not diagnose: "
        "it lacks the system or has no diagnosis of it). Writes the "
        "comparison report as a PDF and prints its page count on stdout; --json prints the "
        "comparison instead, --print sends the report to a printer queue. Both files pass the "
        "print button's checks first."));
    parser.addPositionalArgument(QStringLiteral("BEFORE.xml"),
                                 QStringLiteral("The diagnosis file before the repair."));
    parser.addPositionalArgument(QStringLiteral("AFTER.xml"),
                                 QStringLiteral("The diagnosis file after the repair."));
    parser.addOption({QStringLiteral("vehicle"), QStringLiteral("Vehicle block from a vehicle file (.vix)."),
                      QStringLiteral("FILE.vix")});
    parser.addOption(
        {QStringLiteral("company"),
         QStringLiteral(
             "Company block from a company file (CompanyInfo.cix); without it, the one the desktop "
             "program uses."),
         QStringLiteral("FILE.cix")});
    parser.addOption(
        {{QStringLiteral("o"), QStringLiteral("output")},
         QStringLiteral("The PDF to write (default: AFTER's name with -compare.pdf in the current folder)."),
         QStringLiteral("OUT.pdf")});
    parser.addOption({QStringLiteral("png"),
                      QStringLiteral("Also write page-1.png, page-2.png, ... into DIR; page-N.png files of "
                                     "an earlier run beyond this report's pages are removed."),
                      QStringLiteral("DIR")});
    AddPngDpiOption(parser);
    parser.addOption(
        {QStringLiteral("landscape"), QStringLiteral("A4 landscape instead of portrait (PDF and PNG).")});
    parser.addOption(
        {QStringLiteral("json"), QStringLiteral("Print the comparison as JSON, and nothing else.")});
    parser.addOption(
        {QStringLiteral("print"),
         SpellPlaces(QStringLiteral("Print the report on a {queue} (portrait A4, one copy) instead "
                                    "of writing a PDF; prints the job id."))});
    parser.addOption({QStringLiteral("printer"),
                      QStringLiteral("The queue for --print (default: the default queue)."),
                      QStringLiteral("QUEUE")});
    parser.addOption(
        {QStringLiteral("previous"),
         QStringLiteral("Take the before file from the history: the newest recorded scan of the "
                        "same vehicle (the after file's VIN, else the --vehicle chassis number) "
                        "diagnosed before the after file. Then AFTER.xml is the only file named.")});
    parser.addHelpOption();

    // 0 ends the run as well: the help has been printed and nothing is left to do.
    if (const int nExit = ParseCommandArgs(parser, strCommand, arrArgs); nExit >= 0)
        return nExit;
    QStringList arrPositional = parser.positionalArguments();
    const bool bPrevious = parser.isSet(QStringLiteral("previous"));
    const bool bJson = parser.isSet(QStringLiteral("json"));
    const bool bPrint = parser.isSet(QStringLiteral("print"));
    QString strUsage;
    auto isSet = [&](const char* pszOption) { return parser.isSet(QString::fromLatin1(pszOption)); };
    // Only the first complaint that fits is told, so the order counts: the number of files comes
    // before the options, and --json with --print is answered by the --json rule. --vehicle is let
    // through with --json only beside --previous, where its chassis number helps to find the
    // earlier scan.
    if (bPrevious && arrPositional.size() != 1)
        strUsage = QStringLiteral("--previous takes the after file alone");
    else if (!bPrevious && arrPositional.size() > 2)
        strUsage = QStringLiteral("two diagnosis files expected, got %1").arg(arrPositional.size());
    else if (!bPrevious && arrPositional.size() < 2)
        strUsage = LoadString(arrPositional.isEmpty() ? StringId::MsgBeforeFile : StringId::MsgAfterFile) +
                   LoadString(StringId::MsgNoDiagFile);
    else if (bJson && (bPrint || isSet("output") || isSet("png") || isSet("landscape") ||
                       (isSet("vehicle") && !bPrevious) || isSet("company")))
        strUsage = QStringLiteral("--json prints the comparison alone; it takes no -o, --png, --print, "
                                  "--landscape, --vehicle or --company");
    else if (bPrint && (parser.isSet(QStringLiteral("output")) || parser.isSet(QStringLiteral("png")) ||
                        parser.isSet(QStringLiteral("landscape"))))
        strUsage = QStringLiteral(
            "--print prints portrait A4 as 'print' does; it takes no -o, --png or --landscape");
    else if (parser.isSet(QStringLiteral("printer")) && !bPrint)
        strUsage = QStringLiteral("--printer goes with --print");
    if (!strUsage.isEmpty())
    {
        PrintError(QStringLiteral("compare: %1 (see 'karvello-report compare --help')").arg(strUsage));
        return 2;
    }
    int nPngDpi = kDefaultPngDpi;
    // Comes after the rules above, which turn away --png beside --json or --print; a --png-dpi
    // given with either then fails here, as it has no --png to go with.
    if (!ReadPngDpi(parser, strCommand, &nPngDpi))
        return 2;

    // The before file of --previous: the history's copy of the vehicle's last scan, in a
    // folder made for it only then. The after file passes its checks first, and says so as
    // any file that fails them does.
    std::optional<QTemporaryDir> previousDir;
    if (bPrevious)
    {
        // The history needs the application object (its SQL drivers); only the report draws.
        StartApplication(!bJson);
        std::unique_ptr<CXmlDocDtc> pAfter;
        // 0 means the file passed; any other value is the id of the message to show, which is why
        // it goes straight into LoadString.
        if (const int nMessage = LoadDiagnosisChecked(arrPositional.value(0), &pAfter); nMessage != 0)
        {
            const QString strError = LoadString(StringId::MsgAfterFile) + LoadString(nMessage);
            if (bJson)
                WriteJson(QJsonObject{{"ok", false}, {"error", strError}});
            else
                PrintError(QStringLiteral("compare: ") + strError);
            return 1;
        }
        // The folder is removed when previousDir is destroyed, so that is declared outside this
        // block: the scan stored in it is read further down, by RunCompareReport or by the JSON
        // branch.
        previousDir.emplace();
        QString strChassis;
        if (parser.isSet(QStringLiteral("vehicle")))
        {
            // Serves the search alone. A vehicle file that does not load leaves the chassis number
            // empty, and the search then has just the after file's VIN to go by.
            CXmlDocVehicleInfo vehicle(parser.value(QStringLiteral("vehicle")));
            if (vehicle.Load())
                strChassis = vehicle.m_strChassisNumber;
        }
        QString strBefore;
        if (!FindPreviousScanFile(*pAfter, strChassis, *previousDir, &strBefore))
            return 1;
        // From here on the list is before, then after, as if both had been named. pAfter ends with
        // this block; the after file is loaded afresh below with its partner.
        arrPositional.prepend(strBefore);
    }
    if (!bJson)
        return RunCompareReport(parser, arrPositional, nPngDpi);

    // The comparison alone draws nothing. Each file passes the print button's checks; the
    // message says which one failed.
    StartApplication(false);
    std::unique_ptr<CXmlDocDtc> pBefore;
    std::unique_ptr<CXmlDocDtc> pAfter;
    // The elements of a braced list are const and cannot be moved from, so each side carries the
    // address of the pointer to fill instead of owning the document.
    struct SSide
    {
        const QString strPath;
        std::unique_ptr<CXmlDocDtc>* ppDoc;
        int nWhich;
    };
    for (const SSide& side : {SSide{arrPositional.value(0), &pBefore, StringId::MsgBeforeFile},
                              SSide{arrPositional.value(1), &pAfter, StringId::MsgAfterFile}})
    {
        if (const int nMessage = LoadDiagnosisChecked(side.strPath, side.ppDoc); nMessage != 0)
        {
            WriteJson(QJsonObject{{"ok", false}, {"error", LoadString(side.nWhich) + LoadString(nMessage)}});
            return 1;
        }
    }
    // Warnings go to stderr, so the JSON on stdout stays parsable. They wait until both files have
    // passed, and do not change the exit status.
    WarnOfStoppedDiagnosis(QStringLiteral("compare"), *pBefore, StringId::MsgBeforeFile);
    WarnOfStoppedDiagnosis(QStringLiteral("compare"), *pAfter, StringId::MsgAfterFile);
    CComparison comparison;
    comparison.Build(*pBefore, *pAfter);
    WriteJson(ComparisonJson(comparison));
    // Says that the comparison was made, not how it came out: faults that remain or are new give 0
    // too.
    return 0;
}
