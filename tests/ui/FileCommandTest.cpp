/*
 * Presses the main window's file buttons and checks the edit fields, the remembered vehicle file,
 * the messages shown and the files on disk. Most tests answer the choosers through m_chooser,
 * which needs its answer queued before the click and keeps the request it was given. Two tests
 * take that chooser out and drive the real file dialog with handlers queued by OnNextModal. The
 * path remembered in m_strVehicleInfoFile links the steps: a successful open or save sets it,
 * Clear empties it, and the next save takes its proposed name and folder from it. Saved files are
 * read back with CXmlDocVehicleInfo and not through the window.
 */
#include "UiTestSupport.h"

#include "DialogTemplates.h"
#include "StringTable.h"
#include "XmlDocVehicleInfo.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{
// Holds five of the six vehicle fields. There is no VehicleModel element, which lets a test see
// that opening empties a field the file lacks. The spelling VehicleChasisNumber belongs to the
// file format as read here: its value is expected in the chassis field. The XML declaration
// follows the opening parenthesis directly, because nothing may stand before it.
const QByteArray kVehicleFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<VehicleInfo>
  <CustomerName>山田 太郎</CustomerName>
  <VehicleMaker>メーカーA</VehicleMaker>
  <VehicleName>車種B</VehicleName>
  <VehicleRegistrationNumber>品川 300 あ 12-34</VehicleRegistrationNumber>
  <VehicleChasisNumber>ABC-1234567</VehicleChasisNumber>
</VehicleInfo>
)";
} // namespace

// Adds a temporary folder and access to the six vehicle fields as one list. The window itself,
// m_chooser and m_messages come from CMainDialogFixture.
class FileCommandTest : public CMainDialogFixture
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without a usable
    // folder.
    void SetUp() override
    {
        CMainDialogFixture::SetUp();
        ASSERT_TRUE(m_dirFiles.isValid());
    }
    // Fills the fields by position, starting with the customer name. A shorter list leaves the
    // remaining fields as they are, so {"typed name"} touches just the first. More than six texts
    // would run past the end of kVehicleEdits.
    void TypeVehicle(const QStringList& arrTexts)
    {
        for (qsizetype i = 0; i < arrTexts.size(); ++i)
            Edit(kVehicleEdits[i])->setText(arrTexts[i]);
    }
    // Returns six texts in the order of kVehicleEdits, so the result can be compared with a list
    // written in that order.
    QStringList VehicleTexts() const
    {
        QStringList arrTexts;
        for (int nId : kVehicleEdits)
            arrTexts.append(Edit(nId)->text());
        return arrTexts;
    }
    QString FilePath(const QString& strName) const { return m_dirFiles.filePath(strName); }

    // The order is what ties the plain text lists in the tests to the fields: customer, maker,
    // name, registration, chassis, model. Moving an entry changes the meaning of those lists.
    static constexpr int kVehicleEdits[] = {MainDlgId::CustomerName,  MainDlgId::VehicleMaker,
                                            MainDlgId::VehicleName,   MainDlgId::RegistrationNumber,
                                            MainDlgId::ChassisNumber, MainDlgId::VehicleModel};
    // gtest makes a new fixture object for each test, so no test sees files left by another.
    QTemporaryDir m_dirFiles;
};

TEST_F(FileCommandTest, BrowseSetsTheDiagnosisPathOnlyWhenConfirmed)
{
    TypeVehicle({QStringLiteral("typed name")});
    Edit(MainDlgId::DiagFile)->setText(QStringLiteral("typed.xml"));

    // The refused choice comes first, while the field still holds the typed path; the confirmed
    // one then has to replace that same text.
    m_chooser.Cancel();
    Click(MainDlgId::BrowseDiagFile);
    EXPECT_EQ(Edit(MainDlgId::DiagFile)->text(), QStringLiteral("typed.xml"));

    m_chooser.Confirm(FilePath(QStringLiteral("result.xml")));
    Click(MainDlgId::BrowseDiagFile);
    EXPECT_EQ(Edit(MainDlgId::DiagFile)->text(), FilePath(QStringLiteral("result.xml")));
    // Browsing may change the diagnosis path but not the vehicle fields.
    EXPECT_EQ(Edit(MainDlgId::CustomerName)->text(), QStringLiteral("typed name"));

    // The cancelled request is recorded as well, which makes two. The ASSERT also guards the index
    // used next.
    ASSERT_EQ(m_chooser.m_arrRequests.size(), 2);
    const SFileChooserRequest& request = m_chooser.m_arrRequests[0];
    EXPECT_EQ(request.eMode, SFileChooserRequest::kOpen);
    EXPECT_EQ(request.strFilter, QStringLiteral("診断XMLファイル (*.xml)|*.xml||"));
    EXPECT_EQ(request.strDefaultExt, QStringLiteral("xml"));
    EXPECT_TRUE(request.strInitialName.isEmpty());
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

TEST_F(FileCommandTest, ClearEmptiesTheVehicleFieldsAndKeepsTheDiagnosisPath)
{
    WriteFile(FilePath(QStringLiteral("car.vix")), kVehicleFile);
    m_chooser.Confirm(FilePath(QStringLiteral("car.vix")));
    Click(MainDlgId::OpenVehicleInfo);
    // The leading space would show up a field that is trimmed or rewritten when the vehicle fields
    // are cleared.
    Edit(MainDlgId::DiagFile)->setText(QStringLiteral(" typed by hand.xml"));

    Click(MainDlgId::ClearVehicleInfo);
    // Six entries, since the model field is cleared along with the five that the file filled. Qt
    // treats a null QString as equal to the empty text of an edit field.
    EXPECT_EQ(VehicleTexts(), QStringList(6, QString()));
    EXPECT_EQ(Edit(MainDlgId::DiagFile)->text(), QStringLiteral(" typed by hand.xml"));
    EXPECT_TRUE(m_pDlg->m_strVehicleInfoFile.isEmpty());

    // The next Save proposes no name and no folder.
    m_chooser.Cancel();
    // Save is pressed just to make the window state its proposal. The chooser answers with a
    // cancel, so nothing is written.
    Click(MainDlgId::SaveVehicleInfo);
    EXPECT_TRUE(m_chooser.m_arrRequests.last().strInitialName.isEmpty());
    EXPECT_TRUE(m_chooser.m_arrRequests.last().strInitialFolder.isEmpty());
}

TEST_F(FileCommandTest, OpenReplacesAllSixFieldsAndKeepsTheTypedDiagnosisPath)
{
    const QString strPath = FilePath(QStringLiteral("car.vix"));
    WriteFile(strPath, kVehicleFile);
    // Every field starts with a text of its own. The sixth must end up empty, because the file has
    // no model: opening replaces the whole set and does not merge with what was typed.
    TypeVehicle({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                 QStringLiteral("e"), QStringLiteral("f, which the file lacks")});
    Edit(MainDlgId::DiagFile)->setText(QStringLiteral("by hand.xml"));

    m_chooser.Confirm(strPath);
    Click(MainDlgId::OpenVehicleInfo);
    EXPECT_EQ(VehicleTexts(),
              (QStringList{QStringLiteral("山田 太郎"), QStringLiteral("メーカーA"), QStringLiteral("車種B"),
                           QStringLiteral("品川 300 あ 12-34"), QStringLiteral("ABC-1234567"), QString()}));
    EXPECT_EQ(Edit(MainDlgId::DiagFile)->text(), QStringLiteral("by hand.xml"));
    // This remembered path is what a later save builds its proposal from.
    EXPECT_EQ(m_pDlg->m_strVehicleInfoFile, strPath);
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());

    const SFileChooserRequest& request = m_chooser.m_arrRequests[0];
    EXPECT_EQ(request.eMode, SFileChooserRequest::kOpen);
    EXPECT_EQ(request.strFilter, QStringLiteral("車両情報ファイル (*.vix)|*.vix||"));
    EXPECT_EQ(request.strDefaultExt, QStringLiteral("vix"));
}

TEST_F(FileCommandTest, FailedOrCancelledOpenChangesNothing)
{
    const QString strGood = FilePath(QStringLiteral("good.vix"));
    WriteFile(strGood, kVehicleFile);
    m_chooser.Confirm(strGood);
    Click(MainDlgId::OpenVehicleInfo);
    // Typed after the open, so the fields now differ from good.vix. Were the file loaded again by
    // a failed open, 車種B would come back and the comparison with arrBefore would fail.
    Edit(MainDlgId::VehicleName)->setText(QStringLiteral("typed after open"));
    const QStringList arrBefore = VehicleTexts();

    const QString strWrongRoot = FilePath(QStringLiteral("company.vix"));
    WriteFile(strWrongRoot, "<CompanyInfo><Name>x</Name></CompanyInfo>");
    // Three ways to fail, each of them told with a message, and a cancel, which stays silent. The
    // path for missing.vix names a file that is never made.
    const struct
    {
        const char* pszCase;
        bool bConfirm;
        QString strPath;
        bool bMessage;
    } arrCases[] = {
        {"missing file", true, FilePath(QStringLiteral("missing.vix")), true},
        {"not a vehicle file", true, strWrongRoot, true},
        {"not XML", true, FilePath(QStringLiteral("garbage.vix")), true},
        {"cancelled", false, QString(), false},
    };
    // The length is given because the data starts with a zero byte; built from the pointer alone,
    // the array would end there and be empty. The ten bytes are the two control bytes and the
    // eight characters behind them.
    WriteFile(FilePath(QStringLiteral("garbage.vix")), QByteArray("\x00\x01 not xml", 10));
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.pszCase);
        // Messages pile up over the rounds, so they are cleared to let each case be compared with
        // exactly one message or none.
        m_messages.m_arrMessages.clear();
        // The answer is queued directly, because the table decides whether it is a confirmation or
        // a cancel.
        m_chooser.m_arrAnswers.append({c.bConfirm, c.strPath});
        Click(MainDlgId::OpenVehicleInfo);
        // Two empty QLists must not be compared: Qt 6.4 hands memcmp a null pointer then.
        if (c.bMessage)
        {
            EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgVehicleOpenFailed});
        }
        else
        {
            EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
        }
        EXPECT_EQ(VehicleTexts(), arrBefore);
        // A failed open must not move the remembered file to the path that failed, or the next
        // save would propose that one.
        EXPECT_EQ(m_pDlg->m_strVehicleInfoFile, strGood);
    }

    // The next Save still proposes the file opened before.
    m_chooser.Cancel();
    Click(MainDlgId::SaveVehicleInfo);
    EXPECT_EQ(m_chooser.m_arrRequests.last().strInitialName, QStringLiteral("good"));
}

TEST_F(FileCommandTest, SaveBeforeAnyOpenProposesNothingAndWritesTheTypedFields)
{
    // The empty entries show that blank fields can be saved, and the spaces around 車 show that the
    // text is written untrimmed.
    TypeVehicle({QStringLiteral("顧客"), QString(), QStringLiteral(" 車 "), QString(), QString(),
                 QStringLiteral("型式")});
    const QString strPath = FilePath(QStringLiteral("new.vix"));
    m_chooser.Confirm(strPath);
    Click(MainDlgId::SaveVehicleInfo);

    const SFileChooserRequest& request = m_chooser.m_arrRequests[0];
    EXPECT_EQ(request.eMode, SFileChooserRequest::kSave);
    EXPECT_EQ(request.strFilter, QStringLiteral("車両情報ファイル (*.vix)|*.vix||"));
    EXPECT_EQ(request.strDefaultExt, QStringLiteral("vix"));
    EXPECT_TRUE(request.strInitialName.isEmpty());
    EXPECT_TRUE(request.strInitialFolder.isEmpty());

    // Reading the file from disk shows what was really written, whatever the window displays.
    CXmlDocVehicleInfo doc(strPath);
    ASSERT_TRUE(doc.Load());
    EXPECT_EQ(doc.m_strCustomerName, QStringLiteral("顧客"));
    EXPECT_EQ(doc.m_strVehicleName, QStringLiteral(" 車 "));
    EXPECT_EQ(doc.m_strVehicleModel, QStringLiteral("型式"));
    EXPECT_TRUE(doc.m_strVehicleMaker.isEmpty());
    // A save remembers its path just as an open does.
    EXPECT_EQ(m_pDlg->m_strVehicleInfoFile, strPath);
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

// Open on a file damaged half-way takes what was read; Save over it keeps the old bytes
// beside it first.
TEST_F(FileCommandTest, SaveOverADamagedFileKeepsItsOldBytes)
{
    const QString strPath = FilePath(QStringLiteral("damaged.vix"));
    // The customer name stands before the CDATA section and still reaches the window, as the check
    // after the open shows. The bytes are kept in a variable because the copy is compared with
    // them later.
    const QByteArray damaged =
        "<VehicleInfo>\n<CustomerName>顧客</CustomerName>\n<VehicleModel><![CDATA[型式]]>"
        "</VehicleModel>\n</VehicleInfo>\n";
    WriteFile(strPath, damaged);
    m_chooser.Confirm(strPath);
    Click(MainDlgId::OpenVehicleInfo);
    EXPECT_EQ(Edit(MainDlgId::CustomerName)->text(), QStringLiteral("顧客"));
    // Saving goes to the very path that was opened. It is this overwriting that calls for the
    // copy.
    m_chooser.Confirm(strPath);
    Click(MainDlgId::SaveVehicleInfo);

    // The copy's name is the full file name with ".damaged" behind it, here damaged.vix.damaged,
    // so it lies in the same folder.
    QFile copy(strPath + QStringLiteral(".damaged"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    CXmlDocVehicleInfo doc(strPath);
    ASSERT_TRUE(doc.Load());
    EXPECT_EQ(doc.m_strCustomerName, QStringLiteral("顧客"));
    // The new file can be read through to its end, so saving has replaced the damaged content and
    // not added to it.
    EXPECT_TRUE(doc.m_readEnd.bReachedEnd);
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

TEST_F(FileCommandTest, SaveAfterOpenProposesTheOpenedNameInItsFolder)
{
    QDir(m_dirFiles.path()).mkdir(QStringLiteral("sub.dir"));
    // Both the folder and the name contain extra dots. The proposal has to drop just the last
    // ending: "my.car", neither "my" nor "my.car.vix", and the dot in sub.dir must not count.
    const QString strPath = FilePath(QStringLiteral("sub.dir/my.car.vix"));
    WriteFile(strPath, kVehicleFile);
    m_chooser.Confirm(strPath);
    Click(MainDlgId::OpenVehicleInfo);
    Edit(MainDlgId::VehicleModel)->setText(QStringLiteral("added"));

    m_chooser.Confirm(strPath);
    Click(MainDlgId::SaveVehicleInfo);
    const SFileChooserRequest& request = m_chooser.m_arrRequests.last();
    EXPECT_EQ(request.strInitialName, QStringLiteral("my.car"));
    // The folder is proposed with its trailing slash.
    EXPECT_EQ(request.strInitialFolder, FilePath(QStringLiteral("sub.dir/")));

    CXmlDocVehicleInfo doc(strPath);
    ASSERT_TRUE(doc.Load());
    // Saving writes the fields that were loaded together with the one edited since, so the name
    // from the opened file is still there.
    EXPECT_EQ(doc.m_strCustomerName, QStringLiteral("山田 太郎"));
    EXPECT_EQ(doc.m_strVehicleModel, QStringLiteral("added"));
}

// Through the real file chooser: a dotted vehicle file is opened by its name typed without
// ".vix", and saving the proposal replaces that file, after the question, twice running.
TEST_F(FileCommandTest, DottedVehicleFileIsReplacedThroughTheRealChooser)
{
    const QString strPath = FilePath(QStringLiteral("my.car.vix"));
    WriteFile(strPath, kVehicleFile);
    // Without a chooser of the test's own the window falls back on the real file dialog, which is
    // what the handlers below expect to meet.
    m_pDlg->SetFileChooser(nullptr);
    // Lives through both saves, so its list has to be emptied before each of them to keep the
    // count at one.
    CQuestionAnswerer answerer;

    OnNextModal(
        [&](QWidget* pModal)
        {
            // Nothing has been opened yet, so there is no remembered folder to start in, and the
            // dialog has to be pointed at the test's folder.
            qobject_cast<QFileDialog*>(pModal)->setDirectory(m_dirFiles.path());
            TypeFileNameAndAccept(pModal, QStringLiteral("my.car"));
        });
    Click(MainDlgId::OpenVehicleInfo);
    ASSERT_EQ(m_pDlg->m_strVehicleInfoFile, strPath);
    EXPECT_EQ(Edit(MainDlgId::CustomerName)->text(), QStringLiteral("山田 太郎"));

    // The second round starts from the path the first save remembered. It would show a name that
    // grows or shrinks with each save, such as my.car.vix.vix.
    for (const QString& strModel : {QStringLiteral("first"), QStringLiteral("second")})
    {
        SCOPED_TRACE(strModel.toStdString());
        Edit(MainDlgId::VehicleModel)->setText(strModel);
        QString strProposed;
        QString strFolder;
        OnNextModal(
            [&](QWidget* pModal)
            {
                auto* pDlg = qobject_cast<QFileDialog*>(pModal);
                ASSERT_NE(pDlg, nullptr);
                strFolder = pDlg->directory().absolutePath();
                strProposed = pDlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                // Nothing is typed here: accepting takes the proposal "my.car" as it stands, and
                // the chooser has to add the extension before it looks for an existing file.
                static_cast<QDialog*>(pDlg)->accept();
            });
        answerer.m_arrAsked.clear();
        Click(MainDlgId::SaveVehicleInfo);
        EXPECT_EQ(strProposed, QStringLiteral("my.car"));
        EXPECT_EQ(strFolder, m_dirFiles.path());
        ASSERT_EQ(answerer.m_arrAsked.size(), 1);
        EXPECT_TRUE(answerer.m_arrAsked.first().contains(QStringLiteral("my.car.vix")));
        EXPECT_EQ(m_pDlg->m_strVehicleInfoFile, strPath);
        CXmlDocVehicleInfo doc(strPath);
        ASSERT_TRUE(doc.Load());
        EXPECT_EQ(doc.m_strVehicleModel, strModel);
    }
    // A stray my.car without the extension, or a second copy beside the file, would make this list
    // longer.
    EXPECT_EQ(QDir(m_dirFiles.path()).entryList(QDir::Files), QStringList{QStringLiteral("my.car.vix")});
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

// 保存... and 開く... through the real chooser, the name typed and Enter pressed in its name
// box: the file written and read is the one with the extension.
TEST_F(FileCommandTest, NamesTypedWithTheKeyboardGetTheVehicleExtension)
{
    m_pDlg->SetFileChooser(nullptr);
    WriteFile(FilePath(QStringLiteral("car.vix")), kVehicleFile);
    const struct
    {
        const char* pszTyped;
        const char* pszWritten;
        bool bAsked;
    } kCases[] = {
        {"plain", "plain.vix", false},
        {"my.car", "my.car.vix", false},
        {"a.VIX", "a.VIX", false},
        {"car", "car.vix", true},
    };
    // From the second round on, the window remembers the file saved before and proposes its name,
    // so the typed text also has to take the place of that proposal.
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pszTyped);
        // The typed name is saved as the customer name too. Each file thus carries its own mark,
        // which the open at the end uses to tell which file was read.
        TypeVehicle({QString::fromUtf8(c.pszTyped)});
        CQuestionAnswerer answerer;
        OnNextModal(
            [&](QWidget* pModal)
            {
                QTimer::singleShot(5000, pModal, &QWidget::close); // should Enter not accept
                // Sets the folder in each round, since the first dialog has no remembered file to
                // take it from.
                qobject_cast<QFileDialog*>(pModal)->setDirectory(m_dirFiles.path());
                TypeFileNameAndPressEnter(pModal, QString::fromUtf8(c.pszTyped));
            });
        Click(MainDlgId::SaveVehicleInfo);
        const QString strWritten = FilePath(QString::fromUtf8(c.pszWritten));
        EXPECT_EQ(m_pDlg->m_strVehicleInfoFile, strWritten);
        // A file written under another name, for example my.car without .vix, would make this load
        // fail.
        CXmlDocVehicleInfo doc(strWritten);
        ASSERT_TRUE(doc.Load());
        EXPECT_EQ(doc.m_strCustomerName, QString::fromUtf8(c.pszTyped));
        ASSERT_EQ(answerer.m_arrAsked.size(), c.bAsked ? 1 : 0);
        if (c.bAsked)
        {
            EXPECT_TRUE(answerer.m_arrAsked.first().contains(QString::fromUtf8(c.pszWritten)));
        }
    }
    // Four files for four cases, because the last case replaces the car.vix made at the start.
    // entryList() sorts by name, and the expected list is written in that order.
    EXPECT_EQ(QDir(m_dirFiles.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("a.VIX"), QStringLiteral("car.vix"), QStringLiteral("my.car.vix"),
                           QStringLiteral("plain.vix")}));

    // Opened by the name without its extension.
    Click(MainDlgId::ClearVehicleInfo);
    OnNextModal(
        [&](QWidget* pModal)
        {
            QTimer::singleShot(5000, pModal, &QWidget::close);
            qobject_cast<QFileDialog*>(pModal)->setDirectory(m_dirFiles.path());
            TypeFileNameAndPressEnter(pModal, QStringLiteral("my.car"));
        });
    Click(MainDlgId::OpenVehicleInfo);
    EXPECT_EQ(m_pDlg->m_strVehicleInfoFile, FilePath(QStringLiteral("my.car.vix")));
    // The text in the field is the mark saved in my.car.vix, which shows that this file was read
    // and not one of the other three.
    EXPECT_EQ(Edit(MainDlgId::CustomerName)->text(), QStringLiteral("my.car"));
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

// A save that fails shows one message and leaves fields and remembered file as they were, so the
// user can try again and is still offered the old name.
TEST_F(FileCommandTest, FailedSaveIsToldAndKeepsTheRememberedFile)
{
    const QString strGood = FilePath(QStringLiteral("good.vix"));
    WriteFile(strGood, kVehicleFile);
    m_chooser.Confirm(strGood);
    Click(MainDlgId::OpenVehicleInfo);

    // The parent folder does not exist, so the file cannot be created there.
    m_chooser.Confirm(FilePath(QStringLiteral("no such folder/car.vix")));
    Click(MainDlgId::SaveVehicleInfo);
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgVehicleSaveFailed});
    EXPECT_EQ(m_pDlg->m_strVehicleInfoFile, strGood);
    EXPECT_EQ(Edit(MainDlgId::CustomerName)->text(), QStringLiteral("山田 太郎"));

    m_chooser.Cancel();
    Click(MainDlgId::SaveVehicleInfo);
    EXPECT_EQ(m_chooser.m_arrRequests.last().strInitialName, QStringLiteral("good"));
    // Still the one message from the failed save: cancelling adds none.
    EXPECT_EQ(m_messages.m_arrMessages.size(), 1);
}

// Opening the company window must leave unsaved text in the main window alone, whether it is
// closed with OK or with Cancel.
TEST_F(FileCommandTest, TypedTextSurvivesTheCompanyDialog)
{
    for (bool bOk : {true, false})
    {
        SCOPED_TRACE(bOk ? "OK" : "cancel");
        TypeVehicle({QStringLiteral("typed"), QStringLiteral("not saved")});
        Edit(MainDlgId::DiagFile)->setText(QStringLiteral("diag.xml"));
        QString strCaption;
        OnNextModal(
            [&](QWidget* pModal)
            {
                strCaption = pModal->windowTitle();
                // The leading :: picks the free function that takes a window. Without it the name
                // would find the fixture's own Button, which looks in the main window.
                QTest::mouseClick(::Button(pModal, bOk ? DialogId::Ok : DialogId::Cancel), Qt::LeftButton);
            });
        Click(MainDlgId::CompanyInfo);
        EXPECT_EQ(strCaption, QStringLiteral("自社情報"));
        EXPECT_EQ(Edit(MainDlgId::CustomerName)->text(), QStringLiteral("typed"));
        EXPECT_EQ(Edit(MainDlgId::VehicleMaker)->text(), QStringLiteral("not saved"));
        EXPECT_EQ(Edit(MainDlgId::DiagFile)->text(), QStringLiteral("diag.xml"));
        // Holds after both answers. OK comes first, so a file it left is still there in the Cancel
        // round.
        EXPECT_EQ(QFileInfo::exists(ModulePath(QStringLiteral("CompanyInfo.cix"))), true);
    }
}
