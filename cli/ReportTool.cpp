#include "CommandArgs.h"
#include "Commands.h"
#include "FileSave.h"
#include "ReportFonts.h"
#ifdef _WIN32
#include "ConsoleInterrupts.h"
#endif
#include "Version.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringDecoder>

#include <csignal>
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
    "  mail DIAG.xml [options]                the report as PDF, attached to a new mail\n"
    "  history list|show|import [...]         the recorded reports (the scan history)\n"
    "\n"
    "Run 'karvello-report COMMAND --help' for a command's options.\n"
    "Run 'karvello-report --version' for the program's version.\n";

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

int g_nArgc = 0;
char** g_ppszArgv = nullptr;
std::unique_ptr<QCoreApplication> g_pApp;
} // namespace

void StartApplication(bool bDraws)
{
    if (g_pApp)
        return;
    g_pfnQtMessages = qInstallMessageHandler(FilterQtMessages);
    if (!bDraws)
    {
        g_pApp = std::make_unique<QCoreApplication>(g_nArgc, g_ppszArgv);
        return;
    }
    // A headless tool: fonts and painting work without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", ReportDrawingPlatform());
    g_pApp = std::make_unique<QGuiApplication>(g_nArgc, g_ppszArgv);
}

namespace
{
bool IsUtf8(const char* psz)
{
    // Stateless: a sequence cut short at the end is an error too, not kept for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString str = decoder.decode(QByteArrayView(psz)); // decoding happens on conversion
    return !decoder.hasError();
}
} // namespace

namespace
{
int RunCommandLine(int argc, char** argv)
{
    QStringList arrArgs;
    bool bAllUtf8 = true;
    for (int i = 1; i < argc; ++i)
    {
        bAllUtf8 = bAllUtf8 && IsUtf8(argv[i]);
        arrArgs.append(QString::fromLocal8Bit(argv[i]));
    }
    if (arrArgs.isEmpty())
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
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
    if (strCommand == u"dump")
        pfnRun = RunDump;
    else if (strCommand == u"set")
    {
        // A byte that is not UTF-8 would be stored as U+FFFD, or name another file.
        if (!bAllUtf8)
        {
            PrintError(
                QStringLiteral("set: an argument is not valid UTF-8 (see 'karvello-report set --help')"));
            return 2;
        }
        pfnRun = RunSet;
    }
    else if (strCommand == u"render")
        pfnRun = RunRender;
    else if (strCommand == u"layout")
        pfnRun = RunLayout;
    else if (strCommand == u"print")
        pfnRun = RunPrint;
    else if (strCommand == u"compare")
        pfnRun = RunCompare;
    else if (strCommand == u"mail")
        pfnRun = RunMail;
    else if (strCommand == u"history")
        pfnRun = RunHistory;
    else
        return RefuseUsage(QStringLiteral("unknown command '%1'").arg(strCommand), kUsage);

    // Each command starts the application it needs once it has read its arguments.
    g_nArgc = argc;
    g_ppszArgv = argv;
    if (pfnRun == RunDump || pfnRun == RunSet)
        StartApplication(false);
    // Only what issues a report records; the commands that only read never do.
    if (pfnRun == RunPrint || pfnRun == RunCompare || pfnRun == RunRender)
        InstallHistoryRecording();
    const int nExit = pfnRun(arrArgs);
    // The history's connection goes while the application object is still there.
    UninstallHistoryRecording();
    g_pApp.reset();
    return nExit;
}
#ifdef _WIN32
void HandleInterrupts()
{
    HandleConsoleInterrupts();
}
#else
// Ctrl-C, a closed terminal or a kill end the run as they would, but take the file a save
// was writing at that moment with them.
void OnInterrupt(int nSignal)
{
    RemoveSaveInProgress();
    ::signal(nSignal, SIG_DFL);
    ::raise(nSignal);
}

void HandleInterrupts()
{
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP})
        ::signal(nSignal, OnInterrupt);
    FailWritesPastTheFileSizeLimit();
}
#endif
} // namespace

int main(int argc, char** argv)
{
    HandleInterrupts();
    const int nExit = RunCommandLine(argc, argv);
    // A result that did not reach its reader (a full disk, a closed pipe) is no result: a
    // script must not take a cut-off file or listing for the whole.
    if (nExit == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)))
    {
        PrintError(QStringLiteral("cannot write the output to stdout"));
        return 1;
    }
    return nExit;
}
