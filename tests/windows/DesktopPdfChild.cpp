// The desktop program as far as its PDFs go: started as Karvello starts, it saves the
// sample report as a PDF the way its preview's PDF command does.
//   karvello_desktop_pdf_child PDF
// Prints the page count and the Qt platform it drew on.

#include "DialogBuilder.h"
#include "KarvelloApp.h"
#include "PrintCommand.h"
#include "ReportFonts.h"
#include "ReportOutput.h"
#include "ReportState.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    CKarvelloApp app(argc, argv);
    InstallDialogFontSubstitutions();
    InstallReportFontSubstitutions();
    CReportState state;
    state.m_strDiagFile = QStringLiteral(KARVELLO_EXAMPLES_DIR "/sample-diagnosis.xml");
    if (LoadDiagnosisForPrint(state) != 0)
        return 3;
    state.CreateReportFonts();
    const int nPages = SaveReportPdf(state.MakeJob(), QCoreApplication::arguments().at(1));
    std::printf("%d\n%s\n", nPages, QGuiApplication::platformName().toUtf8().constData());
    return nPages > 0 ? 0 : 4;
}
