#include "UiTestSupport.h"

#include "DialogTemplates.h"
#include "EditCompanyInfoDlg.h"
#include "FakePrintBackend.h"
#include "PreviewDlg.h"
#include "StringTable.h"
#include "XmlDocCompanyInfo.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProcess>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "MailStandIn.h"
#include "PdfFiles.h"
#include "ScopedEnv.h"

namespace
{
// The dialog's controls are found by object name, "ctl" followed by the control's number. A label
// that is not found counts as showing no picture.
bool ShowsPicture(const QWidget* pDlg)
{
    const auto* pPreview = pDlg->findChild<QLabel*>(QStringLiteral("ctl%1").arg(CompanyDlgId::LogoPreview));
    return pPreview && !pPreview->pixmap().isNull();
}
} // namespace

class CompanyLogoDialogTest : public ::testing::Test
{
protected:
    // The image is twice the stored width limit, so a logo kept at its original size is noticed:
    // 2048 x 1024 has to come back as 1024 x 512.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QImage image(2048, 1024, QImage::Format_RGB32);
        image.fill(qRgb(20, 60, 160));
        ASSERT_TRUE(image.save(m_dir.filePath(QStringLiteral("logo.jpg")), "JPEG"));
    }

    // The message sink and the file chooser are set before the dialog is shown, so that no real
    // box can block the test. The wait for activation matters because QApplication::focusWidget()
    // is null while no window of the program is active, and the key presses are sent to it.
    std::unique_ptr<CEditCompanyInfoDlg> Open()
    {
        auto pDlg = std::make_unique<CEditCompanyInfoDlg>(File());
        pDlg->SetMessageSink(&m_messages);
        pDlg->SetFileChooser(&m_chooser);
        pDlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(pDlg.get()));
        return pDlg;
    }
    // Loads a fresh document from the disk, so the checks see what was written and not what a
    // dialog still holds in memory.
    std::unique_ptr<CXmlDocCompanyInfo> Saved() const
    {
        auto pDoc = std::make_unique<CXmlDocCompanyInfo>();
        pDoc->m_strFilePath = File();
        pDoc->Load();
        return pDoc;
    }
    // Tab from the last field: OK, Cancel, then the logo's controls.
    static void TabFromTester(CEditCompanyInfoDlg* pDlg, int nTabs)
    {
        // Starting from a fixed field makes the count independent of where the focus was: 1 ends
        // on OK, 2 on Cancel, 3 on ロゴ... and 4 on ロゴ削除. Each Tab goes to the widget that has the
        // focus at that moment.
        pDlg->GetDlgItem(CompanyDlgId::Tester)->setFocus();
        for (int i = 0; i < nTabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QString File() const { return m_dir.filePath(QStringLiteral("CompanyInfo.cix")); }

    QTemporaryDir m_dir;
    CRecordingMessageSink m_messages;
    CFakeFileChooser m_chooser;
};

// By the keyboard alone: after the fields and OK and Cancel, Tab reaches ロゴ..., whose
// image shows in the dialog and is stored at most 1024 wide; then ロゴ削除 removes it.
TEST_F(CompanyLogoDialogTest, KeyboardChoosesShowsSavesAndRemovesTheLogo)
{
    m_chooser.Confirm(m_dir.filePath(QStringLiteral("logo.jpg")));
    {
        auto pDlg = Open();
        EXPECT_FALSE(ShowsPicture(pDlg.get()));
        TabFromTester(pDlg.get(), 3);
        ASSERT_EQ(QApplication::focusWidget(), pDlg->GetDlgItem(CompanyDlgId::ChooseLogo));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_EQ(m_chooser.m_arrRequests.size(), 1);
        EXPECT_EQ(m_chooser.m_arrRequests[0].eMode, SFileChooserRequest::kOpen);
        EXPECT_EQ(ConvertFileFilter(m_chooser.m_arrRequests[0].strFilter),
                  QStringList{QStringLiteral("画像ファイル (*.png *.jpg *.jpeg)")});
        EXPECT_TRUE(ShowsPicture(pDlg.get()));
        QTest::mouseClick(pDlg->GetDlgItem(CompanyDlgId::CompanyName), Qt::LeftButton);
        QTest::keyClicks(pDlg->GetDlgItem(CompanyDlgId::CompanyName), QStringLiteral("Sakura"));
        QTest::keyClick(pDlg->GetDlgItem(CompanyDlgId::CompanyName), Qt::Key_Return);
        EXPECT_EQ(pDlg->result(), QDialog::Accepted);
    }
    auto pSaved = Saved();
    EXPECT_EQ(pSaved->m_strName, QStringLiteral("Sakura"));
    ASSERT_TRUE(pSaved->HasLogo());
    // Both sides are halved, so the proportions are kept: 2048 to 1024 and 1024 to 512.
    EXPECT_EQ(pSaved->LogoSize(), QSize(1024, 512));

    // Opened again it shows; Escape keeps it; ロゴ削除 and Enter on OK remove it.
    {
        auto pDlg = Open();
        EXPECT_TRUE(ShowsPicture(pDlg.get()));
        TabFromTester(pDlg.get(), 4);
        ASSERT_EQ(QApplication::focusWidget(), pDlg->GetDlgItem(CompanyDlgId::RemoveLogo));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_FALSE(ShowsPicture(pDlg.get()));
        // The picture is already gone from the dialog here, but not from the file; Escape must
        // drop that pending removal.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(pDlg->result(), QDialog::Rejected);
    }
    EXPECT_TRUE(Saved()->HasLogo());
    {
        auto pDlg = Open();
        TabFromTester(pDlg.get(), 4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Counts from the tester field again, since the focus was left on the logo's controls; one
        // Tab reaches OK.
        TabFromTester(pDlg.get(), 1);
        ASSERT_EQ(QApplication::focusWidget(), pDlg->GetDlgItem(DialogId::Ok));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(pDlg->result(), QDialog::Accepted);
    }
    pSaved = Saved();
    EXPECT_FALSE(pSaved->HasLogo());
    // Looks at the raw bytes, so that an empty logo element left behind would fail as well.
    EXPECT_FALSE(ReadAll(File()).contains("Logo"));
    EXPECT_EQ(pSaved->m_strName, QStringLiteral("Sakura"));
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

// A file that is no image is told; the logo shown stays; cancelling the chooser changes
// nothing.
TEST_F(CompanyLogoDialogTest, UnreadableImageIsToldAndKeepsTheLogo)
{
    const QString strBad = m_dir.filePath(QStringLiteral("bad.png"));
    WriteFile(strBad, "not a picture");
    // Three answers for the three clicks below, taken in this order: a good image, a broken one,
    // then a cancel.
    m_chooser.Confirm(m_dir.filePath(QStringLiteral("logo.jpg")));
    m_chooser.Confirm(strBad);
    m_chooser.Cancel();
    auto pDlg = Open();
    auto* pChoose = pDlg->GetDlgItem(CompanyDlgId::ChooseLogo);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(pChoose, Qt::LeftButton);
    // Exactly one message for three clicks: the good image and the cancel must say nothing.
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgImageOpenFailed});
    EXPECT_EQ(LoadString(StringId::MsgImageOpenFailed),
              QStringLiteral("画像ファイルのオープンに失敗しました。"));
    EXPECT_TRUE(ShowsPicture(pDlg.get()));
    QTest::mouseClick(pDlg->GetDlgItem(CompanyDlgId::Tester), Qt::LeftButton);
    QTest::keyClick(pDlg->GetDlgItem(CompanyDlgId::Tester), Qt::Key_Return);
    // Accepting after the two fruitless choices still stores the first image, scaled down.
    EXPECT_EQ(Saved()->LogoSize(), QSize(1024, 512));
}

#ifndef Q_OS_WIN
// The mail program here is the desktop's xdg-email, a stand-in on PATH; Windows hands the
// PDF to its mail program another way.
class MailButtonTest : public CReportDialogFixture
{
protected:
    // The 80 codes run from P1000 to P1079, enough to fill more than one page, so the tests can
    // tell a whole report from its first page.
    void SetUp() override
    {
        CReportDialogFixture::SetUp();
        QByteArray xml = "<Report><CreationDate>2024-05-06T07:08:09</CreationDate><System name=\"エンジン\">"
                         "<Diagnosis>";
        for (int i = 0; i < 80; ++i)
            xml += QStringLiteral("<DTC><Code>P%1</Code><Description>説明 %1</Description></DTC>")
                       .arg(1000 + i)
                       .toUtf8();
        xml += "</Diagnosis></System></Report>";
        PrepareReport(QStringLiteral("検査結果.xml"), xml,
                      "<CompanyInfo><Name>カーベロ整備</Name></CompanyInfo>");
    }

    static QPushButton* MailButton(CPreviewDlg* pPreview)
    {
        return pPreview->findChild<QPushButton*>(QStringLiteral("previewMail"));
    }
};

// メール... writes the PDF that PDF保存... would, named as it proposes, and hands it to the
// mail program with the title and the customer as the subject and no recipient; the file
// stays after the mail program returned.
TEST_F(MailButtonTest, HandsThePreviewsPdfToTheMailProgram)
{
    // Without any printer, mailing must still work, as it needs only the PDF.
    m_backend.m_arrPrinters.clear();
    const CMailStandIn mail;
    const CScopedEnv path("PATH", mail.Path());
    int nPages = 0;
    QString strAttachment;
    // The preview is used only within the callback; what later checks need, such as the page
    // count, is copied out. An ASSERT in there leaves the callback, not the test.
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            nPages = pPreview->PageCount();
            auto* pButton = MailButton(pPreview);
            ASSERT_TRUE(pButton);
            EXPECT_EQ(pButton->text(), QStringLiteral("メール..."));
            QTest::mouseClick(pButton, Qt::LeftButton);
            // The process pointer turns null once the mail program has ended, so its record is
            // complete when the preview closes.
            QTRY_VERIFY_WITH_TIMEOUT(pPreview->MailProcess() == nullptr, 20000);
        });
    ASSERT_TRUE(mail.WasRun());
    const QStringList arrArgs = mail.Args();
    // The entries are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(arrArgs.size(), 4) << arrArgs.join(u'|').toStdString();
    EXPECT_EQ(arrArgs[0], QStringLiteral("--subject"));
    EXPECT_EQ(arrArgs[1], QStringLiteral("【愛車診断レポート】 山田 太郎"));
    EXPECT_EQ(arrArgs[2], QStringLiteral("--attach"));
    strAttachment = arrArgs[3];
    EXPECT_EQ(QFileInfo(strAttachment).fileName(), QStringLiteral("検査結果.pdf"));
    EXPECT_TRUE(QFileInfo::exists(strAttachment));
    struct stat st
    {
    };
    // The report names a customer, so the folder that holds it must be open to its owner alone;
    // the mask strips the file type bits from the mode.
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(strAttachment).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_GE(nPages, 2);
    EXPECT_EQ(PdfPages(mail.Attached()), nPages);
    const QString strText = PdfText(mail.Attached());
    EXPECT_TRUE(strText.contains(QStringLiteral("山田 太郎")));
    // P1079 is the last code (1000 + 79), so finding it shows that the end of the report was
    // attached too.
    EXPECT_TRUE(strText.contains(QStringLiteral("P1079")));
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

// The mail program outlives the preview that started it: closing the preview does not end
// it, and the file stays for it.
TEST_F(MailButtonTest, ClosingThePreviewLeavesTheMailProgramRunning)
{
    const CMailStandIn mail(0, true);
    const CScopedEnv path("PATH", mail.Path());
    // A QPointer turns null when the process object is deleted, so it can be checked after the
    // preview is gone, where a plain pointer would dangle.
    QPointer<QProcess> pProcess;
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            QTest::mouseClick(MailButton(pPreview), Qt::LeftButton);
            pProcess = pPreview->MailProcess();
            ASSERT_TRUE(pProcess);
        });
    EXPECT_TRUE(pProcess && pProcess->state() != QProcess::NotRunning);
    // The preview is closed; only now does the mail program take the file.
    ASSERT_TRUE(mail.Release());
    // First the file is taken, then the process object must go away by itself, with no preview
    // left to delete it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mail.Attached()), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(pProcess.isNull(), 20000);
    EXPECT_GE(PdfPages(mail.Attached()), 2);
    EXPECT_TRUE(QFileInfo::exists(mail.Args().value(3)));
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

// A missing mail program and one that fails are both told; the PDF can still be saved.
TEST_F(MailButtonTest, FailureIsToldAndThePdfCanStillBeSaved)
{
    const CMailStandIn failing(1);
    const QTemporaryDir empty;
    // The first round finds a mail program that exits with 1; the second has only an empty folder
    // on PATH, so there is none to start.
    for (const QByteArray& path : {failing.Path(), QFile::encodeName(empty.path())})
    {
        SCOPED_TRACE(path.toStdString());
        // Both rounds share the fixture, so the messages and the saved PDF of the first are
        // cleared; otherwise they could satisfy the checks of the second.
        m_messages.m_arrMessages.clear();
        const QString strSaved = ModulePath(QStringLiteral("saved.pdf"));
        QFile::remove(strSaved);
        m_chooser.Confirm(strSaved);
        {
            const CScopedEnv env("PATH", path);
            WithPreview(
                [&](CPreviewDlg* pPreview)
                {
                    QTest::mouseClick(MailButton(pPreview), Qt::LeftButton);
                    // A program that fails is known only after it has run, so the message is
                    // waited for; saving comes after it, in the same preview.
                    QTRY_COMPARE_WITH_TIMEOUT(m_messages.m_arrMessages, QList<int>{StringId::MsgMailFailed},
                                              20000);
                    QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewSavePdf")),
                                      Qt::LeftButton);
                });
        }
        EXPECT_GE(PdfPages(strSaved), 2);
        EXPECT_EQ(LoadString(StringId::MsgMailFailed),
                  QStringLiteral("メールソフトを起動できませんでした。"));
        // Still the one message, so saving the PDF afterwards raised none of its own.
        EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgMailFailed});
    }
    const QStringList arrArgs = failing.Args();
    ASSERT_EQ(arrArgs.size(), 4);
    EXPECT_FALSE(QFileInfo::exists(arrArgs[3])); // no mail program took it
}

// With a comparison in the preview, the comparison is what goes.
TEST_F(MailButtonTest, ComparisonIsMailedWhileShown)
{
    // Z9999 occurs only in this earlier report, so finding it in the mailed PDF shows that the
    // comparison was sent and not the plain report.
    const QString strBefore = ModulePath(QStringLiteral("before.xml"));
    WriteFile(strBefore, "<Report><CreationDate>2024-11-01T09:00:00</CreationDate><System name=\"X\">"
                         "<Diagnosis><DTC><Code>Z9999</Code><Description>前回だけ</Description></DTC>"
                         "</Diagnosis></System></Report>");
    // Queued for OnCompare(), which asks the chooser for the earlier report.
    m_chooser.Confirm(strBefore);
    const CMailStandIn mail;
    const CScopedEnv path("PATH", mail.Path());
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            pPreview->OnCompare();
            ASSERT_TRUE(pPreview->IsComparing());
            QTest::mouseClick(MailButton(pPreview), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(pPreview->MailProcess() == nullptr, 20000);
        });
    const QStringList arrArgs = mail.Args();
    ASSERT_EQ(arrArgs.size(), 4);
    // The subject follows the document shown: the comparison's title replaces the report's, while
    // the customer stays.
    EXPECT_EQ(arrArgs[1], QStringLiteral("【修理前後比較レポート】 山田 太郎"));
    const QString strText = PdfText(mail.Attached());
    EXPECT_TRUE(strText.contains(QStringLiteral("【修理前後比較レポート】")));
    EXPECT_TRUE(strText.contains(QStringLiteral("Z9999")));
}
#endif
