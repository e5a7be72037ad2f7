#include "DialogBuilder.h"
#include "FileSave.h"
#include "HistoryOutbox.h"
#include "HistoryRecorder.h"
#include "KarvelloApp.h"
#include "PrintJob.h"
#ifdef _WIN32
#include "ProgramAnswer.h"
#endif
#include "QuitOnSignals.h"
#include "ReportFonts.h"
#include "Version.h"

#include <QTimer>

#include <cstdio>
#include <cstring>

namespace
{
const char s_szUsage[] = "usage: Karvello [--help] [--version]\n"
                         "\n"
                         "The desktop program of the diagnosis report: it opens its window on the display.\n"
                         "karvello-report renders, prints and inspects the same reports without one.\n"
                         "\n"
                         "Options:\n"
                         "  -h, --help  this help\n"
                         "  --version   the program's version\n";

// --help and --version are answered before the application object exists, so that they
// need no display (a terminal on a server, a package check). -1: neither was asked.
int AnswerWithoutDisplay(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
#ifdef _WIN32
            ShowProgramAnswer(QString::fromUtf8(s_szUsage));
#else
            std::fputs(s_szUsage, stdout);
#endif
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0)
        {
#ifdef _WIN32
            ShowProgramAnswer(QStringLiteral("Karvello %1\n").arg(ProgramFileVersion()));
#else
            std::printf("Karvello %s\n", ProgramFileVersion().toUtf8().constData());
#endif
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    if (const int nExit = AnswerWithoutDisplay(argc, argv); nExit >= 0)
        return nExit;
    FailWritesPastTheFileSizeLimit();
    CKarvelloApp app(argc, argv);
    QuitOnTerminationSignals(&app);
    InstallDialogFontSubstitutions();
    InstallReportFontSubstitutions();
    // Every report issued is remembered; what waited while the history was away is sent
    // once the window is up, so that a server that is away never delays the start.
    SetProgramHistoryRecorder(std::make_unique<CHistoryRecorder>(LocateHistory(), HistoryOutboxFolder()));
    SetReportIssuedHandler([](const SReportInput& input, const QString& strPrinter)
                           { return RecordIssuedReport(input, QStringLiteral("print"), strPrinter); });
    QTimer::singleShot(0, [] { ProgramHistoryRecorder()->SendWaiting(); });
    app.StartApplication();
    SetReportIssuedHandler({});
    SetProgramHistoryRecorder(nullptr);
    return 0;
}
