/*
 * Drives the report dialog through its print button and checks the outcome in three places: the
 * message ids caught by the fixture's sink, the call list of the fake print backend and the texts
 * drawn on its pages. A test first writes the diagnosis file, and the company file where it
 * matters, then fills the edits and clicks. Where a modal window is expected, its answer is
 * registered with OnNextModal before the click that opens it. Table-driven tests share one dialog
 * and one backend between cases, so recorded state has to be cleared where a later check depends
 * on it.
 */
#include "UiTestSupport.h"

#include "DialogTemplates.h"
#include "FakePrintBackend.h"
#include "ScopedEnv.h"
#include "StoppedDiagnosis.h"
#include "StringTable.h"
#include "TooLongReport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// The XML declaration follows the opening parenthesis directly, because XML allows nothing before
// it, not even a line break. P0100 is the text that a test looks for on the printed page.
const QByteArray kOneDiagnosis = R"(<?xml version="1.0" encoding="UTF-8"?>
<Report>
  <CreationDate>2024-05-06T07:08:09</CreationDate>
  <System name="エンジン">
    <Diagnosis no="1" count="1">
      <DTC no="1" type="current"><Code>P0100</Code><Description>吸入空気量センサ回路</Description></DTC>
    </Diagnosis>
  </System>
</Report>
)";
// Well-formed, with two systems but no Diagnosis element, so the refusal is about missing content
// and not about a file that cannot be read.
const QByteArray kNoDiagnosis = R"(<Report><System name="A"/><System name="B"/></Report>)";
} // namespace

class PrintButtonTest : public CReportDialogFixture
{
};

TEST_F(PrintButtonTest, RefusalsShowTheirMessageAndPrintNothing)
{
    WriteFile(ModulePath(QStringLiteral("none.xml")), kNoDiagnosis);
    // Three spaces count as a path that fails to open, not as an empty one, so the first two cases
    // expect different messages.
    const struct
    {
        const char* pszCase;
        QString strDiagFile;
        int nMessage;
    } arrCases[] = {
        {"empty path", QString(), StringId::MsgNoDiagFile},
        {"only spaces", QStringLiteral("   "), StringId::MsgDiagOpenFailed},
        {"missing file", ModulePath(QStringLiteral("missing.xml")), StringId::MsgDiagOpenFailed},
        {"no diagnosis", ModulePath(QStringLiteral("none.xml")), StringId::MsgNoDiagnosis},
    };
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.pszCase);
        // The dialog and its sink live through the whole loop; without this the second case would
        // still see the first one's message.
        m_messages.m_arrMessages.clear();
        Edit(MainDlgId::DiagFile)->setText(c.strDiagFile);
        Click(MainDlgId::PrintReport);
        EXPECT_EQ(m_messages.m_arrMessages, QList<int>{c.nMessage});
        // The call list is not cleared between cases, so it must stay empty over the whole loop.
        EXPECT_TRUE(m_backend.m_arrCalls.isEmpty());
        EXPECT_EQ(Edit(MainDlgId::DiagFile)->text(), c.strDiagFile);
    }
}

TEST_F(PrintButtonTest, PrintsWhatTheFieldsShowWithTheCompanyFileBesideTheProgram)
{
    const QString strDiag = ModulePath(QStringLiteral("result.xml"));
    WriteFile(strDiag, kOneDiagnosis);
    // Written before the click, since the print is expected to pick up this name and tester.
    WriteFile(ModulePath(QStringLiteral("CompanyInfo.cix")),
              "<CompanyInfo><Name>カーベロ整備</Name><Tester>KT-1</Tester></CompanyInfo>");
    // Typed, never read into the members until the button is pressed.
    Edit(MainDlgId::CustomerName)->setText(QStringLiteral("山田 太郎"));
    Edit(MainDlgId::ChassisNumber)->setText(QStringLiteral("ABC-1234567"));
    Edit(MainDlgId::DiagFile)->setText(strDiag);

    Click(MainDlgId::PrintReport);
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
    EXPECT_TRUE(m_backend.m_arrCalls.contains(QStringLiteral("EndDoc")));
    EXPECT_TRUE(m_backend.IsDeviceReleased());
    // Must stop the test here, as first() may not be called on an empty list.
    ASSERT_FALSE(m_backend.m_arrPageTexts.isEmpty());
    // The line break keeps two neighbouring texts from matching together as one.
    const QString strPage = m_backend.m_arrPageTexts.first().join(u'\n');
    // The first two come from the edits, the next two from the company file and the code from the
    // diagnosis file.
    for (const char* psz : {"山田 太郎", "ABC-1234567", "カーベロ整備", "KT-1", "P0100"})
        EXPECT_TRUE(strPage.contains(QString::fromUtf8(psz))) << psz;
    EXPECT_EQ(m_pDlg->m_docCompanyInfo.m_strName, QStringLiteral("カーベロ整備"));

    // The fields stay as typed.
    EXPECT_EQ(Edit(MainDlgId::CustomerName)->text(), QStringLiteral("山田 太郎"));
}

// The clerk is told, in the program's own message box, before the print dialog; キャンセル
// (Escape, or Tab to it and Space) ends the command as cancelling the print dialog does,
// OK (Enter) prints what was read. A file read to its end asks nothing.
TEST_F(PrintButtonTest, FileThatStopsHalfWayIsToldBeforeThePrintDialog)
{
    // Without a sink the dialog raises a real QMessageBox, whose buttons, icon and focus can then
    // be checked.
    m_pDlg->SetMessageSink(nullptr);
    const QString strStopped = ModulePath(QStringLiteral("stopped.xml"));
    const QString strWhole = ModulePath(QStringLiteral("whole.xml"));
    WriteFile(strStopped, kStoppedDiagnosis);
    WriteFile(strWhole, kOneDiagnosis);
    // Returns a deferred key press. The focus widget is looked up when the press is sent, so in
    // the Tab case Space goes to the button that Tab has just reached.
    const auto Key = [](int nKey)
    { return [nKey] { QTest::keyClick(QApplication::focusWidget(), Qt::Key(nKey)); }; };
    const struct
    {
        const char* pszCase;
        QString strFile;
        std::vector<std::function<void()>> arrKeys; // empty: no box may come
        bool bPrinted;
    } arrCases[] = {
        {"Escape", strStopped, {Key(Qt::Key_Escape)}, false},
        {"Tab to キャンセル, Space", strStopped, {Key(Qt::Key_Tab), Key(Qt::Key_Space)}, false},
        {"Enter on OK", strStopped, {Key(Qt::Key_Return)}, true},
        {"whole file", strWhole, {}, true},
    };
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.pszCase);
        m_backend.m_arrCalls.clear();
        m_backend.m_arrPageTexts.clear();
        Edit(MainDlgId::DiagFile)->setText(c.strFile);
        QStringList arrBoxes;
        // Registered before the click because the box has to be answered while the print command
        // is waiting for it. An ASSERT in here leaves only this lambda, not the test.
        OnNextModal(
            [&](QWidget* pModal)
            {
                auto* pBox = qobject_cast<QMessageBox*>(pModal);
                ASSERT_NE(pBox, nullptr);
                arrBoxes.append(pBox->text());
                EXPECT_EQ(pBox->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
                EXPECT_EQ(pBox->icon(), QMessageBox::Warning);
                // The keys are sent to the application's focus widget, which may be null until the
                // box is active and has taken the focus.
                ASSERT_TRUE(QTest::qWaitForWindowActive(pBox));
                ASSERT_TRUE(
                    QTest::qWaitFor([pBox] { return pBox->isAncestorOf(QApplication::focusWidget()); }));
                // Focus starting on OK is what lets Return confirm and a single Tab reach the
                // cancel button.
                EXPECT_EQ(QApplication::focusWidget(), pBox->button(QMessageBox::Ok));
                for (const auto& fnKey : c.arrKeys)
                    fnKey();
                // A box still open would keep the command waiting, so the failure is recorded and
                // the box closed.
                if (pBox->isVisible())
                {
                    ADD_FAILURE() << "the keys left the box open";
                    pBox->reject();
                }
            });
        Click(MainDlgId::PrintReport);
        QApplication::processEvents();
        // Comparing the whole list also catches a second box with the same text.
        if (c.arrKeys.empty())
            EXPECT_TRUE(arrBoxes.isEmpty());
        else
            EXPECT_EQ(arrBoxes, QStringList{StoppedDiagnosisNote()});
        EXPECT_EQ(m_backend.m_arrCalls.contains(QStringLiteral("EndDoc")), c.bPrinted);
        EXPECT_EQ(m_backend.m_arrCalls.isEmpty(), !c.bPrinted); // not even the print dialog
        // After OK, the part read before the stop must really be on the page.
        if (c.bPrinted && c.strFile == strStopped)
        {
            ASSERT_FALSE(m_backend.m_arrPageTexts.isEmpty());
            EXPECT_TRUE(m_backend.m_arrPageTexts.first().join(u'\n').contains(QStringLiteral("ブレーキ")));
        }
    }
}

TEST_F(PrintButtonTest, PrintJobRefusalsReachTheMessageBox)
{
    const QString strDiag = ModulePath(QStringLiteral("result.xml"));
    WriteFile(strDiag, kOneDiagnosis);
    Edit(MainDlgId::DiagFile)->setText(strDiag);
    m_backend.m_arrPrinters = {{QStringLiteral("NoBitmaps"), false}, {QStringLiteral("Good"), true}};
    m_backend.m_strCurrentPrinter = QStringLiteral("NoBitmaps");
    // The first dialog is confirmed with NoBitmaps still current, which brings the message; the
    // second step cancels, so the command ends without a finished document.
    m_backend.m_arrDialogSteps = {{SFakeDialogStep::kConfirm, QString()},
                                  {SFakeDialogStep::kCancel, QString()}};
    Click(MainDlgId::PrintReport);
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgSelectOtherPrinter});
    EXPECT_FALSE(m_backend.m_arrCalls.contains(QStringLiteral("EndDoc")));
}

#ifndef Q_OS_WIN
// A folder's mode and XDG_CONFIG_HOME are the Linux places; the Windows ones (Program Files,
// the Known Folders) have their own tests.
//
// An installed program, whose folder the user cannot write: the print takes the site-wide
// default beside the program until the company dialog saves the user's own file, and from
// then on that one; the default stays as the administrator left it.
TEST_F(PrintButtonTest, InstalledProgramPrintsTheUsersOwnCompanyFileOnceSaved)
{
    QTemporaryDir dirHome;
    ASSERT_TRUE(dirHome.isValid());
    const CScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dirHome.filePath(QStringLiteral("config"))));
    const QString strUserFile = dirHome.filePath(QStringLiteral("config/karvello/CompanyInfo.cix"));
    const QString strSiteFile = ModulePath(QStringLiteral("CompanyInfo.cix"));
    const QByteArray site = "<CompanyInfo><Name>既定の整備</Name></CompanyInfo>";
    // Has to be written before the folder loses its write permission below.
    WriteFile(strSiteFile, site);
    const QString strDiag = dirHome.filePath(QStringLiteral("result.xml"));
    WriteFile(strDiag, kOneDiagnosis);
    // The destructor runs even when an ASSERT leaves the test early, and before the fixture's own
    // members, such as m_dirModule, are destroyed.
    const struct SReadOnly
    {
        QByteArray dir;
        ~SReadOnly() { ::chmod(dir.constData(), 0700); } // so that the folder can be removed
    } readOnly{QFile::encodeName(m_dirModule.path())};
    // 0555 leaves reading and entering the folder allowed, so the default company file can still
    // be read, but no file can be created there.
    ASSERT_EQ(::chmod(readOnly.dir.constData(), 0555), 0);
    Edit(MainDlgId::DiagFile)->setText(strDiag);

    // Clearing first keeps an earlier page from passing for a new one. If nothing was printed,
    // value(0) gives an empty list and the result is an empty string.
    const auto PrintedPage = [this]
    {
        m_backend.m_arrPageTexts.clear();
        Click(MainDlgId::PrintReport);
        return m_backend.m_arrPageTexts.value(0).join(u'\n');
    };
    EXPECT_TRUE(PrintedPage().contains(QStringLiteral("既定の整備")));

    QString strShown;
    OnNextModal(
        [&](QWidget* pModal)
        {
            // Read before the next line overwrites it: the dialog must open with the site-wide
            // name while the user has no file yet.
            strShown = ::Edit(pModal, CompanyDlgId::CompanyName)->text();
            ::Edit(pModal, CompanyDlgId::CompanyName)->setText(QStringLiteral("自分の整備"));
            QTest::mouseClick(::Button(pModal, DialogId::Ok), Qt::LeftButton);
        });
    Click(MainDlgId::CompanyInfo);
    EXPECT_EQ(strShown, QStringLiteral("既定の整備"));
    EXPECT_TRUE(QFileInfo::exists(strUserFile));
    // The dialog now points at the user's file, which the second print below relies on.
    EXPECT_EQ(m_pDlg->m_strCompanyInfoFile, strUserFile);
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());

    const QString strPage = PrintedPage();
    EXPECT_TRUE(strPage.contains(QStringLiteral("自分の整備")));
    EXPECT_FALSE(strPage.contains(QStringLiteral("既定の整備")));
    // Compared byte for byte, so even a rewrite with the same meaning would fail.
    QFile fileSite(strSiteFile);
    ASSERT_TRUE(fileSite.open(QIODevice::ReadOnly));
    EXPECT_EQ(fileSite.readAll(), site);
}
#endif

// A report longer than a page number can name is refused whole: its message, a job
// aborted before its first page, rather than a report that silently lacks its last rows.
TEST_F(PrintButtonTest, ReportOfTooManyPagesIsRefusedWithItsMessage)
{
    const QString strDiag = ModulePath(QStringLiteral("long.xml"));
    // 65536 is one more than the largest unsigned 16-bit number, 65535.
    WriteFile(strDiag, MakeManyCodesXml(65535)); // 65536 pages
    WriteFile(ModulePath(QStringLiteral("CompanyInfo.cix")), MakePageFillingCompanyXml());
    Edit(MainDlgId::DiagFile)->setText(strDiag);

    Click(MainDlgId::PrintReport);
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgTooManyPages});
    // The wording is pinned as well, since the id alone would not show a changed text.
    EXPECT_EQ(LoadString(StringId::MsgTooManyPages),
              QStringLiteral("レポートのページ数が多すぎるため印刷できません。"));
    // The exact order matters: the refusal comes after the print dialog and StartDoc, so the open
    // job has to be aborted and then the device released. No page call may appear in between. The
    // job title ends in the file's name without its extension, here "long" from long.xml.
    EXPECT_EQ(m_backend.m_arrCalls,
              (QStringList{QStringLiteral("CountPrinters"), QStringLiteral("Dialog:Fake"),
                           QStringLiteral("StartDoc:診断レポート long"), QStringLiteral("AbortDoc"),
                           QStringLiteral("ReleaseDevice")}));
    EXPECT_TRUE(m_backend.IsDeviceReleased());
}
