#include "DialogBuilder.h"
#include "KarvelloApp.h"
#include "ReportFonts.h"
#include "Version.h"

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
    CKarvelloApp app(argc, argv);
    InstallDialogFontSubstitutions();
    InstallReportFontSubstitutions();
    app.StartApplication();
    return 0;
}
