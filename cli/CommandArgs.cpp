/*
 * Turns a command's arguments into options, help text or a refusal. Parsing, usage and range
 * failures go through PrintError to stderr, while help goes to stdout. The int results serve as
 * exit codes, with 2 for wrong usage; the bool results tell the caller whether to go on or, for
 * AnswerHelp, whether to stop. The last two functions turn a failed save's number into words.
 */
#include "CommandArgs.h"

#include "Commands.h"
#include "FileSave.h"
#include "StringTable.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

// The argument helpers that need no report: the commands that draw nothing use them too.

int ParseCommandArgs(QCommandLineParser& parser, const QString& strCommand, const QStringList& arrArgs)
{
    // QCommandLineParser::parse takes the first entry for the program name and skips it, so
    // without this one the first real argument would be lost.
    QStringList arrFull = arrArgs;
    arrFull.prepend(QStringLiteral("karvello-report ") + strCommand);
    if (!parser.parse(arrFull))
    {
        // The two-argument arg() fills both markers in one pass, so a "%1" typed by the user and
        // quoted in the error text stays as it is.
        PrintError(
            QStringLiteral("%1: %2 (see 'karvello-report %1 --help')").arg(strCommand, parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
    {
        // Both helpText() and arguments() need the application object, so it is started first.
        StartApplication(false);
        // Qt names the program as it was started ("Usage: ./karvello-report [options]");
        // the usage names the program and the command, as typed.
        QString strHelp = parser.helpText();
        const QString strQtUsage = QStringLiteral("Usage: ") + QCoreApplication::arguments().value(0);
        if (strHelp.startsWith(strQtUsage))
            strHelp.replace(0, strQtUsage.size(), QStringLiteral("Usage: karvello-report ") + strCommand);
        std::fputs(strHelp.toLocal8Bit().constData(), stdout);
        return 0;
    }
    // -1 is no exit code: it tells the caller to carry on with the parsed options.
    return -1;
}

bool ReadIntOption(const QCommandLineParser& parser, const QString& strCommand, const QString& strName,
                   int nMin, int nMax, int* pnValue)
{
    // An absent option counts as success and leaves *pnValue alone, so the caller must set the
    // default beforehand.
    if (!parser.isSet(strName))
        return true;
    bool bOk = false;
    const int nValue = parser.value(strName).toInt(&bOk);
    if (!bOk || nValue < nMin || nValue > nMax)
    {
        // The typed value goes in last, so a "%4" inside it is not taken for a marker.
        PrintError(QStringLiteral("%1: --%2 needs a whole number from %3 to %4, not '%5'")
                       .arg(strCommand, strName)
                       .arg(nMin)
                       .arg(nMax)
                       .arg(parser.value(strName)));
        return false;
    }
    *pnValue = nValue;
    return true;
}

void AddPngDpiOption(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("png-dpi"),
                      QStringLiteral("Pixels per inch of the PNG pages (default %1); they are pictures of "
                                     "the PDF's pages, whatever their resolution.")
                          .arg(kDefaultPngDpi),
                      QStringLiteral("N")});
}

bool ReadPngDpi(const QCommandLineParser& parser, const QString& strCommand, int* pnDpi)
{
    if (parser.isSet(QStringLiteral("png-dpi")) && !parser.isSet(QStringLiteral("png")))
    {
        PrintError(QStringLiteral("%1: --png-dpi goes with --png (see 'karvello-report %1 --help')")
                       .arg(strCommand));
        return false;
    }
    // Both bounds are allowed: 36 and 2400 pass, 35 and "150dpi" are refused.
    return ReadIntOption(parser, strCommand, QStringLiteral("png-dpi"), 36, 2400, pnDpi);
}

bool AnswerHelp(const QStringList& arrArgs, const char* pszUsage)
{
    // Matches anywhere in the list, even where the word stands as another option's value.
    if (!arrArgs.contains(QStringLiteral("--help")) && !arrArgs.contains(QStringLiteral("-h")))
        return false;
    std::fputs(pszUsage, stdout);
    return true;
}

void PrintError(const QString& strMessage)
{
    std::fprintf(stderr, "karvello-report: %s\n", strMessage.toLocal8Bit().constData());
}

int RefuseUsage(const QString& strMessage, const char* pszUsage)
{
    PrintError(strMessage);
    std::fputs(pszUsage, stderr);
    return 2;
}

QString ErrorText(int nError)
{
    // The two kSave codes are tested before the number is read as an errno value; otherwise zero
    // or less gives a null string.
    if (nError == kSaveNotARegularFile)
        return LoadString(StringId::TextNotARegularFile);
    if (nError == kSaveLockTimedOut)
        return LoadString(StringId::TextFileBusy);
    return nError > 0 ? QString::fromLocal8Bit(std::strerror(nError)) : QString();
}

QString SaveFailureReason()
{
    return ErrorText(LastSaveReport().nError);
}
