#include "DialogBuilder.h"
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

int main(int argc, char** argv)
{
    // Answered before the application object exists, so that it needs no display.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--version") == 0)
        {
#ifdef _WIN32
            ShowProgramAnswer(QStringLiteral("Karvello %1\n").arg(ProgramFileVersion()));
#else
            std::printf("Karvello %s\n", ProgramFileVersion().toUtf8().constData());
#endif
            return 0;
        }
    }
    CKarvelloApp app(argc, argv);
    QuitOnTerminationSignals(&app);
    InstallDialogFontSubstitutions();
    InstallReportFontSubstitutions();
    // Every report issued is remembered; what waited while the history was away is sent
    // once the window is up, so that a server that is away never delays the start.
    SetProgramHistoryRecorder(std::make_unique<CHistoryRecorder>(LocateHistory(), HistoryOutboxFolder()));
    SetReportIssuedHandler([](const CReportState& state, const QString& strPrinter)
                           { return RecordIssuedReport(state, QStringLiteral("print"), strPrinter); });
    QTimer::singleShot(0, [] { ProgramHistoryRecorder()->SendWaiting(); });
    app.StartApplication();
    SetReportIssuedHandler({});
    SetProgramHistoryRecorder(nullptr);
    return 0;
}
