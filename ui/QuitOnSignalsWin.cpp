#include "QuitOnSignals.h"

#include "ReportMail.h"

#include <QGuiApplication>
#include <QSessionManager>

// Windows ends a session with WM_QUERYENDSESSION and WM_ENDSESSION, which Qt turns into
// commitDataRequest; the process is ended soon after, so the program stops there as 終了 does.
// The mailed PDFs go at once: once the answer is given the system may end the process
// before it gets to its normal end, where they would otherwise be removed.
void QuitOnTerminationSignals(QCoreApplication* pApp)
{
    auto* pGuiApp = qobject_cast<QGuiApplication*>(pApp);
    if (!pGuiApp)
        return;
    pGuiApp->setQuitOnLastWindowClosed(true);
    QObject::connect(
        pGuiApp, &QGuiApplication::commitDataRequest, pGuiApp,
        [](QSessionManager&)
        {
            CReportMailer::Instance().RemoveFiles();
            QCoreApplication::exit(0);
        },
        Qt::DirectConnection);
}
