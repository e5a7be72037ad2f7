/*
 * Tests the application object: how it splits the program's path, the printer settings it keeps,
 * its icon, and a whole run of the main dialog. The tests use the one CKarvelloApp::Instance(), so
 * a test that changes its state has to put it back.
 */
#include "DialogTemplates.h"
#include "KarvelloApp.h"
#include "KarvelloDlg.h"
#include "UiTestSupport.h"

#include <QDir>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <gtest/gtest.h>

TEST(AppTest, ModuleDirIsTheExecutablesFolderWithoutTrailingSeparator)
{
    const struct
    {
        const char* pszExe;
        bool bOk;
        const char* pszDir;
    } arrCases[] = {
        {"/opt/karvello/bin/Karvello", true, "/opt/karvello/bin"},
        {"/home/user/tools report/Karvello", true, "/home/user/tools report"},
        {"/Karvello", true, ""},
        {"Karvello", false, ""},
    };
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.pszExe);
        // A marker, to show that a path without a separator fails and leaves the output alone.
        // "/Karvello" succeeds with an empty folder, because the separator itself is cut off.
        QString strDir = QStringLiteral("unchanged");
        EXPECT_EQ(CKarvelloApp::SplitModuleDir(QString::fromUtf8(c.pszExe), &strDir), c.bOk);
        EXPECT_EQ(strDir, c.bOk ? QString::fromUtf8(c.pszDir) : QStringLiteral("unchanged"));
    }
}

TEST(AppTest, PrinterSettingsArePortraitA4AndSharedByTheRun)
{
    CKarvelloApp* pApp = CKarvelloApp::Instance();
    ASSERT_NE(pApp, nullptr);
    QPrinter* pPrinter = pApp->GetPrinterSettings();
    ASSERT_NE(pPrinter, nullptr);
    EXPECT_EQ(pPrinter->pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(pPrinter->pageLayout().pageSize().id(), QPageSize::A4);

    // A choice made in a print dialog stays for the next one of the run.
    pPrinter->setPageOrientation(QPageLayout::Landscape);
    EXPECT_EQ(pApp->GetPrinterSettings(), pPrinter);
    EXPECT_EQ(pApp->GetPrinterSettings()->pageLayout().orientation(), QPageLayout::Landscape);
    // The printer outlives this test, so portrait is restored for those that run after it.
    pPrinter->setPageOrientation(QPageLayout::Portrait);
}

TEST(AppTest, ApplicationIconHasTheDrawnSizes)
{
    const QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().size(), 6);
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
}

TEST(AppTest, StartApplicationRunsTheMainDialogUntilExitAndStoresNothing)
{
    CKarvelloApp* pApp = CKarvelloApp::Instance();
    const QString strExeDir = QCoreApplication::applicationDirPath();
    const QStringList arrBefore = QDir(strExeDir).entryList(QDir::Files);

    QString strShown;
    // Queued before StartApplication, which stays in the dialog until this click on Cancel ends
    // it.
    OnNextModal(
        [&](QWidget* pModal)
        {
            strShown = pModal->windowTitle();
            QTest::mouseClick(::Button(pModal, DialogId::Cancel), Qt::LeftButton);
        });
    // False is the expected result even of a normal run.
    EXPECT_FALSE(pApp->StartApplication());
    EXPECT_EQ(strShown, QStringLiteral("Karvello"));
    EXPECT_EQ(pApp->m_strModuleDir, strExeDir);
    EXPECT_FALSE(pApp->m_strModuleDir.endsWith(u'/'));
    // Comparing the folder's file names before and after shows that the run left no new file
    // beside the program.
    EXPECT_EQ(QDir(strExeDir).entryList(QDir::Files), arrBefore);
}
