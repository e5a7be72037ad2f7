/*
 * Checks the main dialog through its controls: what it holds when new, how text moves between
 * edits and members, and which keys, buttons and close requests end it or start a command. The
 * TEST_F cases work on the fixture's open dialog m_pDlg, with m_messages and m_chooser recording
 * messages and file requests, so an empty list shows that no command got that far. The
 * MainDialogStateTest cases need no open window and look at a freshly constructed dialog or call
 * its static label function.
 */
#include "UiTestSupport.h"

#include "DialogTemplates.h"
#include "KarvelloVersion.h"
#include "StringTable.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
// The order matters: the data exchange test pairs entry i with text i of its own array, so both
// must keep the same length and order.
const int s_arrVehicleEdits[] = {MainDlgId::CustomerName,  MainDlgId::VehicleMaker,
                                 MainDlgId::VehicleName,   MainDlgId::RegistrationNumber,
                                 MainDlgId::ChassisNumber, MainDlgId::VehicleModel};
} // namespace

using MainDialogTest = CMainDialogFixture;

TEST_F(MainDialogTest, StartsEmptyWithFocusInTheCustomerNameAndTheVersionLabel)
{
    for (int nId : s_arrVehicleEdits)
        EXPECT_TRUE(Edit(nId)->text().isEmpty()) << nId;
    EXPECT_TRUE(Edit(MainDlgId::DiagFile)->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), Edit(MainDlgId::CustomerName));
    // The label is found by its object name, "ctl" followed by the control id. The ASSERT below
    // ends the test before a null pointer would be used.
    auto* pVersion = m_pDlg->findChild<QLabel*>(QStringLiteral("ctl%1").arg(MainDlgId::Version));
    ASSERT_NE(pVersion, nullptr);
    // "Ver." and the four parts of this build's version, the last counting the commits.
    EXPECT_EQ(pVersion->text(), QStringLiteral("Ver." KARVELLO_VERSION));
    EXPECT_EQ(m_pDlg->m_strVersion, QStringLiteral("Ver." KARVELLO_VERSION));
    // The build number grows with every commit: five digits still show whole.
    EXPECT_LE(pVersion->fontMetrics().horizontalAdvance(QStringLiteral("Ver.1.0.0.99999")),
              pVersion->contentsRect().width());

    EXPECT_EQ(m_pDlg->m_strCompanyInfoFile, ModulePath(QStringLiteral("CompanyInfo.cix")));
    EXPECT_EQ(m_pDlg->m_pDiagDoc, nullptr);
    EXPECT_TRUE(m_pDlg->m_strVehicleInfoFile.isEmpty());
    EXPECT_FALSE(m_pDlg->m_fontTitle.strFace.isEmpty());
    EXPECT_FALSE(m_pDlg->windowIcon().isNull());
    // The mask holds both hints, so a single one of them set is enough to fail.
    EXPECT_FALSE(m_pDlg->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

TEST(MainDialogStateTest, NewDialogHoldsTheInitialValues)
{
    // Constructed but not opened. The fixture's dialog already shows "Ver." with a version and a
    // company file path, so those values are filled in after construction.
    CKarvelloDlg dlg;
    EXPECT_EQ(dlg.m_strVersion, QStringLiteral("1.0"));
    EXPECT_TRUE(dlg.m_strCustomerName.isEmpty());
    EXPECT_TRUE(dlg.m_strDiagFile.isEmpty());
    EXPECT_TRUE(dlg.m_strCompanyInfoFile.isEmpty());
    EXPECT_TRUE(dlg.m_docCompanyInfo.m_strName.isEmpty());
    EXPECT_EQ(dlg.m_nPrinterDpiX, 0);
    EXPECT_EQ(dlg.m_sizeWindowExt, QSize(0, 0));
    EXPECT_FALSE(dlg.m_hIcon.isNull());
}

TEST(MainDialogStateTest, VersionLabelFallsBackWithoutAFileVersion)
{
    EXPECT_EQ(CKarvelloDlg::VersionLabel(QStringLiteral("1.0.0.0")), QStringLiteral("Ver.1.0.0.0"));
    // An empty version gives the bare "1.0" without the "Ver." prefix, the same text a new dialog
    // starts with.
    EXPECT_EQ(CKarvelloDlg::VersionLabel(QString()), QStringLiteral("1.0"));
}

TEST_F(MainDialogTest, DataExchangeCopiesEveryTextWholeInBothDirections)
{
    // Longer than a line edit would take by default, with spaces and markup-like text.
    const QString strLong = QString(40000, u'車');
    // One text per entry of s_arrVehicleEdits. The outer spaces would show up trimming, the tag
    // and entity would show up markup handling, and 40000 characters exceed QLineEdit's default
    // limit of 32767.
    const QString arrTexts[] = {
        QStringLiteral(" 山田 太郎 "),       QStringLiteral("<b>&amp;"),    strLong,
        QStringLiteral("品川 300 あ 12-34"), QStringLiteral("ABC-1234567"), QStringLiteral("DBA-XYZ")};
    for (size_t i = 0; i < std::size(s_arrVehicleEdits); ++i)
        Edit(s_arrVehicleEdits[i])->setText(arrTexts[i]);
    Edit(MainDlgId::DiagFile)->setText(QStringLiteral("  /tmp/a b.xml"));

    // True reads the controls into the members, false writes the members to the controls.
    m_pDlg->ExchangeData(true);
    EXPECT_EQ(m_pDlg->m_strCustomerName, arrTexts[0]);
    EXPECT_EQ(m_pDlg->m_strVehicleMaker, arrTexts[1]);
    EXPECT_EQ(m_pDlg->m_strVehicleName, strLong);
    EXPECT_EQ(m_pDlg->m_strRegistrationNumber, arrTexts[3]);
    EXPECT_EQ(m_pDlg->m_strChassisNumber, arrTexts[4]);
    EXPECT_EQ(m_pDlg->m_strVehicleModel, arrTexts[5]);
    EXPECT_EQ(m_pDlg->m_strDiagFile, QStringLiteral("  /tmp/a b.xml"));
    EXPECT_EQ(m_pDlg->m_strVersion, QStringLiteral("Ver." KARVELLO_VERSION));

    // Refreshing after reading leaves every control as it was.
    m_pDlg->ExchangeData(false);
    for (size_t i = 0; i < std::size(s_arrVehicleEdits); ++i)
        EXPECT_EQ(Edit(s_arrVehicleEdits[i])->text(), arrTexts[i]);

    // And members reach their own controls.
    m_pDlg->m_strChassisNumber = QStringLiteral("changed");
    m_pDlg->ExchangeData(false);
    // Only the chassis member was changed, so the neighbouring model edit must still hold its old
    // text; a swapped pair of ids would show here.
    EXPECT_EQ(Edit(MainDlgId::ChassisNumber)->text(), QStringLiteral("changed"));
    EXPECT_EQ(Edit(MainDlgId::VehicleModel)->text(), arrTexts[5]);
}

// Enter and Escape, wherever the focus is, neither press a button nor close the dialog.
TEST_F(MainDialogTest, EnterAndEscapeDoNothingAnywhere)
{
    Edit(MainDlgId::CustomerName)->setText(QStringLiteral("typed"));
    // Edits are in the list as well as buttons, because a plain QDialog passes Enter in an edit on
    // to its default button and rejects on Escape.
    int arrFocus[] = {MainDlgId::CustomerName,    MainDlgId::DiagFile,        MainDlgId::ClearVehicleInfo,
                      MainDlgId::OpenVehicleInfo, MainDlgId::SaveVehicleInfo, MainDlgId::BrowseDiagFile,
                      DialogId::Cancel,           MainDlgId::PrintReport,     MainDlgId::CompanyInfo};
    for (int nFocus : arrFocus)
    {
        QWidget* pFocus = m_pDlg->GetDlgItem(nFocus);
        pFocus->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        {
            SCOPED_TRACE(std::to_string(nFocus) + " key " + std::to_string(key));
            QTest::keyClick(pFocus, key);
            EXPECT_TRUE(m_pDlg->isVisible());
        }
    }
    // Pressed buttons would leave traces: printing without a file gives a message, opening asks
    // the chooser, and clearing would empty the name typed above.
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
    EXPECT_TRUE(m_chooser.m_arrRequests.isEmpty());
    EXPECT_EQ(Edit(MainDlgId::CustomerName)->text(), QStringLiteral("typed"));
    // QDialog::Rejected is 0 too, so this rules out an accepted dialog, while the visibility check
    // in the loop rules out a closed one.
    EXPECT_EQ(m_pDlg->result(), 0);
}

TEST_F(MainDialogTest, EnterInAnEditStillReachesTheEdit)
{
    // The dialog ignores Enter, but it must not swallow the key before the line edit has seen it,
    // or returnPressed would be lost.
    QSignalSpy spy(Edit(MainDlgId::VehicleName), &QLineEdit::returnPressed);
    QTest::keyClick(Edit(MainDlgId::VehicleName), Qt::Key_Return);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(MainDialogTest, SpacePressesTheFocusedButton)
{
    Button(MainDlgId::PrintReport)->setFocus();
    QTest::keyClick(Button(MainDlgId::PrintReport), Qt::Key_Space);
    // With no diagnosis file entered, the print command stops at this message, which proves the
    // press without a print job.
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgNoDiagFile});

    Button(MainDlgId::OpenVehicleInfo)->setFocus();
    QTest::keyClick(Button(MainDlgId::OpenVehicleInfo), Qt::Key_Space);
    EXPECT_EQ(m_chooser.m_arrRequests.size(), 1);
}

TEST_F(MainDialogTest, ExitButtonEndsTheDialogWithoutAQuestion)
{
    Edit(MainDlgId::CustomerName)->setText(QStringLiteral("unsaved"));
    Click(DialogId::Cancel);
    EXPECT_FALSE(m_pDlg->isVisible());
    EXPECT_EQ(m_pDlg->result(), QDialog::Rejected);
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

TEST_F(MainDialogTest, CloseBoxEndsTheDialogWithoutAQuestion)
{
    // The close box and Alt+F4 reach the dialog as a close request of the window system.
    EXPECT_TRUE(m_pDlg->close());
    EXPECT_FALSE(m_pDlg->isVisible());
    EXPECT_EQ(m_pDlg->result(), QDialog::Rejected);
}

TEST_F(MainDialogTest, ExecReturnsWhenExitIsPressed)
{
    // The fixture's dialog is already visible; it is hidden so that exec() shows it itself and
    // runs its own event loop.
    m_pDlg->hide();
    // The timer fires only once exec() runs the event loop. A direct click here would come before
    // the loop, and exec() would then wait with nothing to end it.
    QTimer::singleShot(0, [this] { Click(DialogId::Cancel); });
    EXPECT_EQ(m_pDlg->exec(), QDialog::Rejected);
}

TEST_F(MainDialogTest, DisplayDpiComesFromTheScreen)
{
    const QSize sizeDpi = m_pDlg->QueryDisplayDpi();
    // The screen reports a fractional value, so the expected width is rounded to a whole number
    // first.
    EXPECT_EQ(sizeDpi.width(), qRound(m_pDlg->screen()->logicalDotsPerInchX()));
    EXPECT_GT(sizeDpi.height(), 0);
}
