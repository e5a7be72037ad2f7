/*
 * Drives the company information dialog with keys and mouse clicks, then checks what it leaves on
 * disk. Each test has a temporary folder of its own: Open shows a dialog on a path there, Type
 * fills its fields and Fields reads them back. What was saved is checked by loading the file into
 * a CXmlDocCompanyInfo or by opening another dialog on it, so a value has to travel to disk and
 * back. The order of s_arrFields ties the typed lists and the lists read back together. Dialogs
 * made by Open report to the recording sink m_messages instead of stopping the test with a box.
 */
#include "UiTestSupport.h"

#include "DialogTemplates.h"
#include "EditCompanyInfoDlg.h"
#include "StringTable.h"
#include "XmlDocCompanyInfo.h"

#include <QDir>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "FileBytes.h"

namespace
{
// The order matters: Type and Fields pair position i here with text i of their lists, and
// m_arrValues follows it. Tests also use bare positions, such as 0 for the name and 7 for the
// tester.
const int s_arrFields[] = {CompanyDlgId::CompanyName, CompanyDlgId::Person, CompanyDlgId::ZipCode,
                           CompanyDlgId::Address,     CompanyDlgId::Tel,    CompanyDlgId::Fax,
                           CompanyDlgId::EMail,       CompanyDlgId::Tester};
} // namespace

class CompanyDialogTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Opens the dialog on the file as the main dialog does.
    std::unique_ptr<CEditCompanyInfoDlg> Open(const QString& strFile)
    {
        auto pDlg = std::make_unique<CEditCompanyInfoDlg>(strFile);
        // The dialog gets a pointer to the fixture's sink. The dialogs are locals of the test
        // bodies, so they are gone before m_messages is.
        pDlg->SetMessageSink(&m_messages);
        pDlg->show();
        // Keyboard focus needs an active window. EXPECT is used because ASSERT returns without a
        // value and does not compile in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(pDlg.get()));
        return pDlg;
    }
    static QStringList Fields(const QWidget* pDlg)
    {
        QStringList arrTexts;
        for (int nId : s_arrFields)
            arrTexts.append(Edit(pDlg, nId)->text());
        return arrTexts;
    }
    // Replaces the text of the fields in place, without key events. The list may be shorter than
    // s_arrFields but not longer, as its index is used for both.
    static void Type(QWidget* pDlg, const QStringList& arrTexts)
    {
        for (qsizetype i = 0; i < arrTexts.size(); ++i)
            Edit(pDlg, s_arrFields[i])->setText(arrTexts[i]);
    }
    // Only names the path. Nothing is there until a test writes it or a dialog saves, which the
    // first-use test relies on.
    QString File() const { return m_dir.filePath(QStringLiteral("CompanyInfo.cix")); }

    QTemporaryDir m_dir;
    CRecordingMessageSink m_messages;
    // In the order of s_arrFields. The address holds characters that XML must escape, and the fax
    // is empty, so both cases go through each save and load that uses this list.
    const QStringList m_arrValues{
        QStringLiteral("有限会社 カーベロ整備"), QStringLiteral("佐藤"),         QStringLiteral("123-4567"),
        QStringLiteral("東京都 <&> 1-2-3"),      QStringLiteral("03-1234-5678"), QString(),
        QStringLiteral("info@example.jp"),       QStringLiteral("Tester X")};
};

TEST_F(CompanyDialogTest, FirstUseShowsEmptyFieldsAndOkCreatesTheFile)
{
    auto pDlg = Open(File());
    EXPECT_EQ(Fields(pDlg.get()), QStringList(8, QString()));
    // Nothing has set the focus here, so this is the dialog's own choice of first field.
    EXPECT_EQ(QApplication::focusWidget(), Edit(pDlg.get(), CompanyDlgId::CompanyName));

    Type(pDlg.get(), m_arrValues);
    QTest::mouseClick(Button(pDlg.get(), DialogId::Ok), Qt::LeftButton);
    EXPECT_EQ(pDlg->result(), QDialog::Accepted);
    EXPECT_FALSE(pDlg->isVisible());

    // Loaded without a dialog, so that a mistake made alike in the dialog's reading and writing
    // cannot hide itself.
    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = File();
    ASSERT_TRUE(doc.Load());
    EXPECT_EQ((QStringList{doc.m_strName, doc.m_strPerson, doc.m_strZipCode, doc.m_strAddress, doc.m_strTel,
                           doc.m_strFax, doc.m_strEMail, doc.m_strTester}),
              m_arrValues);
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());

    // Each opening reads the file again.
    EXPECT_EQ(Fields(Open(File()).get()), m_arrValues);
}

TEST_F(CompanyDialogTest, EnterInAnyFieldSavesAndCloses)
{
    // The passes share one file. The text holds the control's id, so a pass cannot succeed on what
    // an earlier pass saved.
    for (int nField : s_arrFields)
    {
        auto pDlg = Open(File());
        Edit(pDlg.get(), nField)->setText(QStringLiteral("field %1").arg(nField));
        QTest::keyClick(Edit(pDlg.get(), nField), Qt::Key_Return);
        EXPECT_EQ(pDlg->result(), QDialog::Accepted) << nField;
        // The second dialog is a temporary that lives to the end of the full expression, long
        // enough for Fields to read it.
        EXPECT_TRUE(Fields(Open(File()).get()).contains(QStringLiteral("field %1").arg(nField)));
    }
}

TEST_F(CompanyDialogTest, EnterPressesTheFocusedButtonAndOkFromTheFields)
{
    const struct
    {
        const char* pszCase;
        // With {Cancel, Fax} the focus passes through the cancel button and ends in a field. Enter
        // must then accept, so cancel may not stay the default button once it has lost the focus.
        QList<int> arrFocusPath; // controls focused in turn before Enter
        QDialog::DialogCode eResult;
    } arrCases[] = {
        {"on cancel", {DialogId::Cancel}, QDialog::Rejected},
        {"on OK", {DialogId::Ok}, QDialog::Accepted},
        {"back in a field after cancel", {DialogId::Cancel, CompanyDlgId::Fax}, QDialog::Accepted},
    };
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.pszCase);
        // Each pass starts without a file. Otherwise the one saved by the "on OK" case would still
        // be there, and its existence would say nothing about the next case.
        QFile::remove(File());
        auto pDlg = Open(File());
        for (int nId : c.arrFocusPath)
            pDlg->GetDlgItem(nId)->setFocus();
        // Sent to whatever holds the focus, so the path walked above decides which control sees
        // Enter.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(pDlg->result(), c.eResult);
        EXPECT_EQ(QFile::exists(File()), c.eResult == QDialog::Accepted);
    }
}

TEST_F(CompanyDialogTest, CancelEscapeAndCloseBoxWriteNothing)
{
    {
        auto pDlg = Open(File());
        Type(pDlg.get(), m_arrValues);
        QTest::mouseClick(Button(pDlg.get(), DialogId::Ok), Qt::LeftButton);
    }
    // The bytes are compared, not the values, so rewriting the file with the same values in
    // another form would also be noticed.
    const QByteArray stored = ReadAll(File());

    const std::function<void(CEditCompanyInfoDlg*)> arrCloses[] = {
        [](CEditCompanyInfoDlg* p) { QTest::mouseClick(Button(p, DialogId::Cancel), Qt::LeftButton); },
        [](CEditCompanyInfoDlg* p) { QTest::keyClick(Edit(p, CompanyDlgId::Tel), Qt::Key_Escape); },
        [](CEditCompanyInfoDlg* p) { p->close(); },
    };
    for (const auto& fnClose : arrCloses)
    {
        auto pDlg = Open(File());
        // Differs from the stored values in each field, so a save by mistake would change the
        // file.
        Type(pDlg.get(), QStringList(8, QStringLiteral("edited")));
        fnClose(pDlg.get());
        EXPECT_FALSE(pDlg->isVisible());
        EXPECT_EQ(pDlg->result(), QDialog::Rejected);
        EXPECT_EQ(ReadAll(File()), stored);
    }
    EXPECT_EQ(Fields(Open(File()).get()), m_arrValues);
}

TEST_F(CompanyDialogTest, FailedSaveIsToldAndKeepsTheDialogOpenWithTheTypedValues)
{
    // A folder that cannot be written to: the file's place does not exist.
    const QString strFile = m_dir.filePath(QStringLiteral("missing folder/CompanyInfo.cix"));
    auto pDlg = Open(strFile);
    Type(pDlg.get(), m_arrValues);
    QTest::mouseClick(Button(pDlg.get(), DialogId::Ok), Qt::LeftButton);
    // Comparing the whole list also checks that the failure is told once, not twice.
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgCompanySaveFailed});
    EXPECT_TRUE(pDlg->isVisible());
    EXPECT_EQ(Fields(pDlg.get()), m_arrValues);

    // Once the folder is there, OK again saves what was typed.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("missing folder")));
    // The same dialog is used again without typing, so the values saved now are those it kept
    // through the failure.
    QTest::mouseClick(Button(pDlg.get(), DialogId::Ok), Qt::LeftButton);
    EXPECT_FALSE(pDlg->isVisible());
    EXPECT_EQ(Fields(Open(strFile).get()), m_arrValues);
}

TEST_F(CompanyDialogTest, ShowsWhatAnUnreadableFileLeavesAndChangesMadeOutside)
{
    // Well-formed XML with another root element: nothing of it may reach the fields.
    WriteFile(File(), "<VehicleInfo><CustomerName>x</CustomerName></VehicleInfo>");
    EXPECT_EQ(Fields(Open(File()).get()), QStringList(8, QString()));

    // Gives the first and the last field only, which checks both ends of the order in s_arrFields.
    WriteFile(File(), "<CompanyInfo><Name>外で変更</Name><Tester>T2</Tester></CompanyInfo>");
    const QStringList arrFields = Fields(Open(File()).get());
    EXPECT_EQ(arrFields[0], QStringLiteral("外で変更"));
    EXPECT_EQ(arrFields[7], QStringLiteral("T2"));
}

TEST_F(CompanyDialogTest, CopiesToAndFromTheDocumentInFieldOrder)
{
    // Never shown: the copying works on the controls of a dialog that is not on the screen.
    CEditCompanyInfoDlg dlg(File());
    CXmlDocCompanyInfo docIn;
    docIn.m_strName = m_arrValues[0];
    docIn.m_strPerson = m_arrValues[1];
    docIn.m_strZipCode = m_arrValues[2];
    docIn.m_strAddress = m_arrValues[3];
    docIn.m_strTel = m_arrValues[4];
    docIn.m_strFax = m_arrValues[5];
    docIn.m_strEMail = m_arrValues[6];
    docIn.m_strTester = m_arrValues[7];
    dlg.CopyFromDocument(docIn);
    EXPECT_EQ(Fields(&dlg), m_arrValues);

    Edit(&dlg, CompanyDlgId::Fax)->setText(QStringLiteral("03-9999"));
    CXmlDocCompanyInfo docOut;
    // docOut starts empty, so its address can only come from the dialog. The copy also brings the
    // dialog's own m_strFax up to date with the edited control.
    dlg.CopyToDocument(docOut);
    EXPECT_EQ(docOut.m_strFax, QStringLiteral("03-9999"));
    EXPECT_EQ(docOut.m_strAddress, m_arrValues[3]);
    EXPECT_EQ(dlg.m_strFax, QStringLiteral("03-9999"));
}

// An installed program's dialog reads the site-wide default and saves to the user's own
// file, making its folders; where they cannot be made, the save fails as any other.
TEST_F(CompanyDialogTest, ReadsOneFileAndSavesTheUsersOwnMakingItsFolder)
{
    const QByteArray site = "<CompanyInfo><Name>既定の整備</Name></CompanyInfo>";
    WriteFile(File(), site);
    const QString strUser = m_dir.filePath(QStringLiteral("config/karvello/CompanyInfo.cix"));
    // File() is an ordinary file, so no folder can be made below it and the save has to fail.
    const QString strBlocked = File() + QStringLiteral("/karvello/CompanyInfo.cix"); // below a file

    {
        // The first path is the one read, the second the one saved to.
        auto pDlg = std::make_unique<CEditCompanyInfoDlg>(SCompanyInfoFiles{File(), strBlocked, true});
        pDlg->SetMessageSink(&m_messages);
        pDlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pDlg.get()));
        QTest::mouseClick(Button(pDlg.get(), DialogId::Ok), Qt::LeftButton);
        EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgCompanySaveFailed});
        EXPECT_TRUE(pDlg->isVisible());
    }

    auto pDlg = std::make_unique<CEditCompanyInfoDlg>(SCompanyInfoFiles{File(), strUser, true});
    pDlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pDlg.get()));
    EXPECT_EQ(Fields(pDlg.get()).first(), QStringLiteral("既定の整備"));
    Edit(pDlg.get(), CompanyDlgId::Person)->setText(QStringLiteral("佐藤"));
    QTest::mouseClick(Button(pDlg.get(), DialogId::Ok), Qt::LeftButton);
    EXPECT_EQ(pDlg->result(), QDialog::Accepted);

    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = strUser;
    ASSERT_TRUE(doc.Load());
    // The name was not typed: it came from the site-wide file and was saved to the user's file
    // together with the typed person.
    EXPECT_EQ(doc.m_strName, QStringLiteral("既定の整備"));
    EXPECT_EQ(doc.m_strPerson, QStringLiteral("佐藤"));
    // The site-wide file must keep its bytes, as the save went to the other path.
    EXPECT_EQ(ReadAll(File()), site);
}

// A company file damaged half-way shows what was read; OK saves over it, keeping the old
// bytes beside it first.
TEST_F(CompanyDialogTest, SavingOverADamagedFileKeepsItsOldBytes)
{
    // A UTF-8 character cannot begin with the byte 0x93, so reading stops within Tel. Name stands
    // before that point and is kept; Fax stands after it. The root element is not closed either.
    const QByteArray damaged = "<CompanyInfo>\n<Name>前半</Name>\n<Tel>\x93\x8c</Tel>\n<Fax>後半</Fax>\n";
    WriteFile(File(), damaged);
    auto pDlg = Open(File());
    EXPECT_EQ(Edit(pDlg.get(), CompanyDlgId::CompanyName)->text(), QStringLiteral("前半"));
    QTest::keyClicks(Edit(pDlg.get(), CompanyDlgId::Person), QStringLiteral("Sato"));
    QTest::keyClick(Edit(pDlg.get(), CompanyDlgId::Person), Qt::Key_Return);
    EXPECT_EQ(pDlg->result(), QDialog::Accepted);

    EXPECT_EQ(ReadAll(File() + QStringLiteral(".damaged")), damaged);
    // The file opened now is the newly saved one, with the name that was rescued and the person
    // typed since.
    const QStringList arrFields = Fields(Open(File()).get());
    EXPECT_EQ(arrFields[0], QStringLiteral("前半"));
    EXPECT_EQ(arrFields[1], QStringLiteral("Sato"));
}

// OK after another seat (or karvello-report set) changed the file since the dialog read
// it asks before writing over; いいえ (the default: Enter, or Escape) keeps the dialog open
// with what was typed and the file as the other one saved it, はい saves.
TEST_F(CompanyDialogTest, OkAsksBeforeWritingOverAChangeMadeOutside)
{
    WriteFile(File(), "<CompanyInfo><Name>元</Name><Tel>1</Tel></CompanyInfo>");
    auto pDlg = std::make_unique<CEditCompanyInfoDlg>(File());
    pDlg->show(); // the application's own message boxes
    ASSERT_TRUE(QTest::qWaitForWindowActive(pDlg.get()));
    QLineEdit* pPerson = Edit(pDlg.get(), CompanyDlgId::Person);
    QTest::keyClicks(pPerson, QStringLiteral("Sato"));

    const QByteArray outside = "<CompanyInfo><Name>別の席</Name><Tel>2</Tel></CompanyInfo>";
    WriteFile(File(), outside);
    QStringList arrAsked;
    for (const Qt::Key eAnswer : {Qt::Key_Return, Qt::Key_Escape})
    {
        // Set up before the key is sent: the message box runs its own event loop, so the key click
        // below does not return until the box has been answered.
        OnNextModal(
            [&arrAsked, eAnswer](QWidget* pModal)
            {
                auto* pBox = qobject_cast<QMessageBox*>(pModal);
                // Any other modal window is closed so that its loop ends. The question is then
                // absent from arrAsked and the test fails instead of hanging.
                if (!pBox)
                {
                    pModal->close();
                    return;
                }
                arrAsked.append(pBox->text());
                QTest::keyClick(pBox, eAnswer);
            });
        QTest::keyClick(pPerson, Qt::Key_Return);
        EXPECT_TRUE(pDlg->isVisible());
        EXPECT_EQ(ReadAll(File()), outside);
        EXPECT_EQ(pPerson->text(), QStringLiteral("Sato"));
    }
    // One question for each of the two answers: after a refusal the dialog must ask again.
    EXPECT_EQ(arrAsked, QStringList(2, LoadString(StringId::MsgCompanyChangedOnDisk)));

    // はい: Tab to it, then Space.
    OnNextModal(
        [](QWidget* pModal)
        {
            auto* pBox = qobject_cast<QMessageBox*>(pModal);
            if (!pBox)
            {
                pModal->close();
                return;
            }
            (void)QTest::qWaitForWindowActive(pBox);
            // The box itself takes the key when none of its children has the focus.
            const auto focused = [pBox] { return pBox->focusWidget() ? pBox->focusWidget() : pBox; };
            // At most four tabs, so a Yes button that Tab never reaches ends in a failed check and
            // not in an endless loop.
            for (int i = 0; i < 4 && focused() != pBox->button(QMessageBox::Yes); ++i)
                QTest::keyClick(focused(), Qt::Key_Tab);
            QTest::keyClick(focused(), Qt::Key_Space);
        });
    QTest::keyClick(pPerson, Qt::Key_Return);
    EXPECT_EQ(pDlg->result(), QDialog::Accepted);
    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = File();
    ASSERT_TRUE(doc.Load());
    // The dialog writes its own values as a whole. The name is the one it read at first, not the
    // one saved from outside; nothing is merged.
    EXPECT_EQ(doc.m_strName, QStringLiteral("元"));
    EXPECT_EQ(doc.m_strPerson, QStringLiteral("Sato"));

    // Unchanged since it was read: no question.
    pDlg = Open(File());
    // This dialog reports to m_messages, unlike the one before it, so the empty list below speaks
    // for this last save.
    QTest::keyClick(Edit(pDlg.get(), CompanyDlgId::Tel), Qt::Key_Return);
    EXPECT_EQ(pDlg->result(), QDialog::Accepted);
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}
