#include "DialogBuilder.h"
#include "FileSave.h"
#include "HistoryOutbox.h"
#include "HistoryRecorder.h"
#include "KarvelloApp.h"
#include "PrintJob.h"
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
            std::printf("Karvello %s\n", ProgramFileVersion().toUtf8().constData());
            return 0;
        }
    }
    FailWritesPastTheFileSizeLimit();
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
