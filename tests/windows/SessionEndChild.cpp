// A desktop program as far as its end goes: it ends on the session's end as Karvello does,
// after mailing one PDF. Prints its window's handle and the PDF's path, then runs until it is ended.

#include "PrintCommand.h"
#include "QuitOnSignals.h"
#include "ReportMail.h"
#include "ReportState.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QuitOnTerminationSignals(&app);
    CReportState state;
    state.m_strDiagFile = QStringLiteral(KARVELLO_EXAMPLES_DIR "/sample-diagnosis.xml");
    if (LoadDiagnosisForPrint(state) != 0)
        return 2;
    state.CreateReportFonts();
    QString strPdf;
    if (CReportMailer::Instance().WritePdf(state.MakeJob(), &strPdf) <= 0)
        return 2;
    QWidget window;
    window.setWindowTitle(QStringLiteral("karvello-session-end"));
    window.show();
    // Its window, for the session's messages, and the PDF.
    std::printf("%llu\n%s\n", static_cast<unsigned long long>(window.winId()), strPdf.toUtf8().constData());
    std::fflush(stdout);
    return app.exec() == 0 ? 0 : 3;
}
