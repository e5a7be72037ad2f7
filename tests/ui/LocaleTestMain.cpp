#include "DialogBuilder.h"
#include "KarvelloApp.h"

#include <cstdio>

#include <gtest/gtest.h>

// Qt's own dialogs as the program shows them in a session with the C locale, as on many
// workshop machines and in containers, and with no printer but the PDF file: what they say
// then depends on nothing but Qt, its translations and the program's own.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "LANGUAGE"})
        qunsetenv(pszName);
    qputenv("LANG", "C.UTF-8");
    qputenv("CUPS_SERVER", "/nonexistent/karvello-no-cups.sock");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CKarvelloApp app(argc, argv);
    InstallDialogFontSubstitutions();
    if (!app.LoadQtTranslations())
    {
        std::fprintf(stderr, "Qt's Japanese translation (qt6-translations-l10n) is not installed\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
