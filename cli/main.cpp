/*
 * Runs one command of the tool: the first argument selects a Run function, which gets the
 * remaining arguments and whose result becomes the exit code. Help and version requests and
 * unknown commands end before an application object exists. For the rest the order matters: the
 * message filter goes in first, then the application object is built, then history recording
 * starts where the command wants it, and after the run recording ends before that object is
 * destroyed.
 */
#include "Commands.h"
#include "Version.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace
{
const char* const kUsage =
    "usage: karvello-report COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  render DIAG.xml [options]              the diagnosis report as PDF (and PNG pages)\n"
    "  layout DIAG.xml [options] --json       what every page draws, in logical units\n"
    "  print DIAG.xml [options]               the report to a printer queue\n"
    "  compare BEFORE.xml AFTER.xml [options] the before/after repair comparison as PDF or JSON\n"
    "  dump diagnosis|vehicle|company FILE    a loaded document as JSON\n"
    "  set vehicle|company FILE NAME=VALUE... sets fields of a vehicle or company file\n"
    "  history list|show|import [...]         the recorded reports (the scan history)\n"
    "\n"
    "Run 'karvello-report COMMAND --help' for a command's options.\n"
    "Run 'karvello-report --version' for the program's version.\n";

// The handler that was active before FilterQtMessages, set when main installs the filter; while it
// is null, messages are dropped.
QtMessageHandler g_pfnQtMessages = nullptr;

// Qt warns on every run where XDG_RUNTIME_DIR is not set (root shells, cron, CI) and then
// makes a folder of its own; the tool's stderr carries only the tool's messages.
void FilterQtMessages(QtMsgType eType, const QMessageLogContext& context, const QString& strMessage)
{
    if (eType == QtWarningMsg && strMessage.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set"))
        return;
    if (g_pfnQtMessages)
        g_pfnQtMessages(eType, context, strMessage);
}
} // namespace

// Adds the program's prefix and the line break itself, so callers pass the bare message. The text
// goes out in the locale's encoding.
void PrintError(const QString& strMessage)
{
    std::fprintf(stderr, "karvello-report: %s\n", strMessage.toLocal8Bit().constData());
}

int main(int argc, char** argv)
{
    // Copied before any application object exists, because QGuiApplication removes the options it
    // recognises from argv.
    QStringList arrArgs;
    for (int i = 1; i < argc; ++i)
        arrArgs.append(QString::fromLocal8Bit(argv[i]));
    if (arrArgs.isEmpty())
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Takes the command off the list: "dump vehicle a.vix" leaves "vehicle" and "a.vix" for
    // RunDump.
    const QString strCommand = arrArgs.takeFirst();
    if (strCommand == u"--help" || strCommand == u"-h" || strCommand == u"help")
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (strCommand == u"--version")
    {
        std::printf("karvello-report %s\n", ProgramFileVersion().toUtf8().constData());
        return 0;
    }

    using FRun = int (*)(const QStringList&);
    FRun pfnRun = nullptr;
    // A command gets the GUI application unless its branch clears this.
    bool bNeedsGui = true;
    if (strCommand == u"dump")
    {
        pfnRun = RunDump;
        bNeedsGui = false;
    }
    else if (strCommand == u"set")
    {
        pfnRun = RunSet;
        bNeedsGui = false;
    }
    else if (strCommand == u"render")
        pfnRun = RunRender;
    else if (strCommand == u"layout")
        pfnRun = RunLayout;
    else if (strCommand == u"print")
        pfnRun = RunPrint;
    else if (strCommand == u"compare")
        pfnRun = RunCompare;
    else if (strCommand == u"history")
        pfnRun = RunHistory;
    else
    {
        PrintError(QStringLiteral("unknown command '%1'").arg(strCommand));
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Installed before the application object, so that warnings raised while it is constructed are
    // filtered too.
    g_pfnQtMessages = qInstallMessageHandler(FilterQtMessages);
    std::unique_ptr<QCoreApplication> pApp;
    if (bNeedsGui)
    {
        // A headless tool: fonts and painting work without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The platform plugin is chosen in this constructor, so the variable must be set by now; a
        // value from the user's environment is kept.
        pApp = std::make_unique<QGuiApplication>(argc, argv);
    }
    else
    {
        pApp = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Only what issues a report records; the commands that only read never do.
    if (pfnRun == RunPrint || pfnRun == RunCompare || pfnRun == RunRender)
        InstallHistoryRecording();
    const int nExit = pfnRun(arrArgs);
    // The history's connection goes while the application object is still there.
    UninstallHistoryRecording();
    return nExit;
}
