#include "DialogBuilder.h"
#include "KarvelloApp.h"
#include "ReportFonts.h"

int main(int argc, char** argv)
{
    CKarvelloApp app(argc, argv);
    InstallDialogFontSubstitutions();
    InstallReportFontSubstitutions();
    app.StartApplication();
    return 0;
}
