#include "DialogBuilder.h"
#include "KarvelloApp.h"
#include "ReportFonts.h"

#include <gtest/gtest.h>

// The widget tests run inside the program's own application object, so the dialogs
// find it as they do in the program.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CKarvelloApp app(argc, argv);
    InstallDialogFontSubstitutions();
    InstallReportFontSubstitutions();
    return RUN_ALL_TESTS();
}
