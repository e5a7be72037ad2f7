/*
 * Checks the path that CDialogFileChooser hands back by letting it open real Qt file dialogs over
 * temporary folders. ChooseFile returns once its dialog has closed, so each test queues a handler
 * with OnNextModal before the call, and that handler plays the user and ends the dialog. What the
 * handler sees goes into captured locals, which the test body compares after ChooseFile has
 * returned. Where a replace question may come up, it is answered either by a second handler queued
 * from inside the first or by a CQuestionAnswerer living for that round. The case tables pair a
 * typed name with the expected file and with whether a question is due.
 */
#include "UiTestSupport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QListView>
#include <QMessageBox>
#include <QTranslator>

#include <gtest/gtest.h>

namespace
{
// Gives the tests one save request with the vehicle filter and extension. Tests that open a file
// change eMode afterwards, and an empty strName means that nothing is proposed and the name has to
// be typed.
SFileChooserRequest SaveVehicleRequest(const QString& strFolder, const QString& strName)
{
    SFileChooserRequest request;
    request.eMode = SFileChooserRequest::kSave;
    // The part before the first bar is the label and the part after it the pattern. The first test
    // expects Qt to show just the label, "車両情報ファイル (*.vix)", as its single name filter.
    request.strFilter = QStringLiteral("車両情報ファイル (*.vix)|*.vix||");
    request.strDefaultExt = QStringLiteral("vix");
    request.strInitialFolder = strFolder;
    request.strInitialName = strName;
    return request;
}
} // namespace

// The real chooser, answered the way a user would.
TEST(DialogFileChooserTest, SaveProposesTheNameInItsFolderAndAsksBeforeReplacing)
{
    QTemporaryDir dir;
    // This file makes the proposal collide: "car" turns into car.vix, which exists. Without it no
    // question would be raised and the nested handler would have nothing to answer.
    WriteFile(dir.filePath(QStringLiteral("car.vix")), "old");
    // One chooser serves both rounds, so the second round also shows that a refused choice leaves
    // nothing behind that disturbs the next one.
    CDialogFileChooser chooser(nullptr);

    for (bool bReplace : {false, true})
    {
        SCOPED_TRACE(bReplace ? "replace" : "keep");
        QString strFolder;
        QStringList arrFilters;
        QString strAsked;
        OnNextModal(
            [&](QWidget* pModal)
            {
                auto* pDlg = qobject_cast<QFileDialog*>(pModal);
                // A failed ASSERT inside a lambda leaves just the lambda. The test body still runs
                // on, so the checks after ChooseFile must cope with values that were never filled
                // in.
                ASSERT_NE(pDlg, nullptr);
                strFolder = pDlg->directory().absolutePath();
                arrFilters = pDlg->nameFilters();
                // The proposal "car" becomes car.vix, which exists: the question comes first.
                OnNextModal(
                    [&](QWidget* pBox)
                    {
                        auto* pQuestion = qobject_cast<QMessageBox*>(pBox);
                        ASSERT_NE(pQuestion, nullptr);
                        strAsked = pQuestion->text();
                        pQuestion->button(bReplace ? QMessageBox::Yes : QMessageBox::No)->click();
                        // After No the file dialog stays open, waiting for another name. The
                        // reject is queued rather than called, so it runs when the question has
                        // closed, and ChooseFile can then return false.
                        if (!bReplace)
                            QTimer::singleShot(0, pDlg, &QDialog::reject);
                    });
                // accept() is what raises the question, so the handler above has to be queued
                // first. QFileDialog declares its accept() protected, hence the cast to QDialog,
                // whose public virtual still reaches the QFileDialog version.
                static_cast<QDialog*>(pDlg)->accept();
            });
        QString strPath;
        const bool bChosen =
            chooser.ChooseFile(SaveVehicleRequest(dir.path() + u'/', QStringLiteral("car")), &strPath);
        // The request names the folder with a trailing slash, while absolutePath() gives it
        // without one, so the comparison is with dir.path() as it stands.
        EXPECT_EQ(strFolder, dir.path());
        EXPECT_EQ(arrFilters, QStringList{QStringLiteral("車両情報ファイル (*.vix)")});
        EXPECT_TRUE(strAsked.contains(QStringLiteral("car.vix")));
        EXPECT_EQ(bChosen, bReplace);
        if (bReplace)
        {
            EXPECT_EQ(strPath, dir.filePath(QStringLiteral("car.vix")));
        }
    }
}

// A chosen name gets the default extension unless it ends with it in any case, and the
// question before replacing is about the file that is then written.
TEST(DialogFileChooserTest, ChosenNameGetsTheDefaultExtension)
{
    QTemporaryDir dir;
    // The first two files make a replace question due. "notes" has no extension and is there to
    // tell the modes apart: opening takes it as it is, saving goes to notes.vix.
    for (const char* pszName : {"my.car.vix", "a.VIX", "notes"})
        WriteFile(dir.filePath(QString::fromUtf8(pszName)), "old");
    // For example, saving "my.car" has the ending "car", not "vix", so it becomes my.car.vix,
    // which exists, and the question is due. Saving "notes" becomes notes.vix, which does not
    // exist, so no question comes although a file called notes is there.
    const struct
    {
        SFileChooserRequest::EMode eMode;
        const char* pszTyped;
        const char* pszChosen;
        bool bAsked;
    } kCases[] = {
        {SFileChooserRequest::kSave, "my.car", "my.car.vix", true},
        {SFileChooserRequest::kSave, "a.VIX", "a.VIX", true},
        {SFileChooserRequest::kSave, "new.name", "new.name.vix", false},
        {SFileChooserRequest::kSave, "plain", "plain.vix", false},
        {SFileChooserRequest::kSave, "notes", "notes.vix", false},
        {SFileChooserRequest::kOpen, "my.car", "my.car.vix", false},
        {SFileChooserRequest::kOpen, "notes", "notes", false},
    };
    CDialogFileChooser chooser(nullptr);
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pszTyped);
        // A new answerer for each case starts with an empty m_arrAsked, so the count below belongs
        // to this case alone.
        CQuestionAnswerer answerer;
        OnNextModal([&](QWidget* pModal) { TypeFileNameAndAccept(pModal, QString::fromUtf8(c.pszTyped)); });
        SFileChooserRequest request = SaveVehicleRequest(dir.path() + u'/', QString());
        request.eMode = c.eMode;
        QString strPath;
        EXPECT_TRUE(chooser.ChooseFile(request, &strPath));
        // Comparing as std::string lets a failure print both paths as readable text.
        EXPECT_EQ(strPath.toStdString(), dir.filePath(QString::fromUtf8(c.pszChosen)).toStdString());
        EXPECT_EQ(answerer.m_arrAsked.size(), c.bAsked ? 1 : 0);
        // The EXPECT above does not stop the test, and first() on an empty list is not allowed, so
        // the list is checked again before it is read.
        if (c.bAsked && !answerer.m_arrAsked.isEmpty())
        {
            EXPECT_TRUE(answerer.m_arrAsked.first().contains(QString::fromUtf8(c.pszChosen)))
                << answerer.m_arrAsked.first().toStdString();
        }
    }
    // Nothing was written by choosing, and no file without the extension appeared.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("my.car"))));
}

// Every way a person accepts the chooser gives the same file: Enter in the name box, the
// Save or Open button, the name typed with its folder, a double-click on a listed file.
// The question before replacing names the file that is then written.
TEST(DialogFileChooserTest, EveryWayOfAcceptingGivesTheSameFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // Both folders hold the same two names. A name resolved against the wrong folder would
    // therefore still find a file, and the full path is what gives the mistake away.
    for (const QString& strFolder : {dir.path(), dir.filePath(QStringLiteral("sub"))})
        for (const char* pszName : {"car.vix", "my.car.vix"})
            WriteFile(QDir(strFolder).filePath(QString::fromUtf8(pszName)), "old");

    // The trace shows these as numbers, from 0 for kEnter to 3 for kDoubleClick, so a new way put
    // in the middle shifts the numbers in the output.
    enum EWay
    {
        kEnter,
        kButton,
        kWithFolder, // the sub folder's full path typed before the name, then Enter
        kDoubleClick,
    };
    // Unlike in the test before, a.VIX does not exist here, so saving it asks nothing. With
    // kWithFolder, "my.car" is typed as the full path of sub/my.car, becomes sub/my.car.vix, and
    // the question is about the file in sub.
    const struct
    {
        SFileChooserRequest::EMode eMode;
        EWay eWay;
        const char* pszTyped; // or the listed file to double-click
        const char* pszChosen;
        bool bAsked;
    } kCases[] = {
        {SFileChooserRequest::kSave, kEnter, "plain", "plain.vix", false},
        {SFileChooserRequest::kSave, kEnter, "new.car", "new.car.vix", false},
        {SFileChooserRequest::kSave, kEnter, "a.VIX", "a.VIX", false},
        {SFileChooserRequest::kSave, kEnter, "car", "car.vix", true},
        {SFileChooserRequest::kSave, kEnter, "my.car", "my.car.vix", true},
        {SFileChooserRequest::kSave, kButton, "plain", "plain.vix", false},
        {SFileChooserRequest::kSave, kButton, "new.car", "new.car.vix", false},
        {SFileChooserRequest::kSave, kButton, "my.car", "my.car.vix", true},
        {SFileChooserRequest::kSave, kWithFolder, "plain", "sub/plain.vix", false},
        {SFileChooserRequest::kSave, kWithFolder, "my.car", "sub/my.car.vix", true},
        {SFileChooserRequest::kSave, kDoubleClick, "car.vix", "car.vix", true},
        {SFileChooserRequest::kOpen, kEnter, "my.car", "my.car.vix", false},
        {SFileChooserRequest::kOpen, kButton, "car", "car.vix", false},
        {SFileChooserRequest::kOpen, kWithFolder, "my.car", "sub/my.car.vix", false},
        {SFileChooserRequest::kOpen, kDoubleClick, "my.car.vix", "my.car.vix", false},
    };
    CDialogFileChooser chooser(nullptr);
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::string(c.eMode == SFileChooserRequest::kSave ? "save " : "open ") +
                     std::to_string(c.eWay) + " " + c.pszTyped);
        CQuestionAnswerer answerer;
        OnNextModal(
            [&](QWidget* pModal)
            {
                auto* pDlg = qobject_cast<QFileDialog*>(pModal);
                ASSERT_NE(pDlg, nullptr);
                // Should a way not accept at all, the chooser closes and the path check fails.
                QTimer::singleShot(5000, pDlg, &QDialog::reject);
                const QString strTyped = QString::fromUtf8(c.pszTyped);
                switch (c.eWay)
                {
                case kEnter:
                    TypeFileNameAndPressEnter(pDlg, strTyped);
                    break;
                case kWithFolder:
                    // filePath() keeps the trailing slash of "sub/", so the typed name can be put
                    // straight behind it to form one absolute path.
                    TypeFileNameAndPressEnter(pDlg, dir.filePath(QStringLiteral("sub/")) + strTyped);
                    break;
                case kButton:
                {
                    // fileNameEdit, buttonBox and listView are object names inside Qt's own file
                    // dialog. A native platform dialog has no such children, and these lookups
                    // would return null.
                    auto* pName = pDlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    ASSERT_NE(pName, nullptr);
                    // Keyboard focus settles only in an active window, so the test waits for that
                    // before it clicks into the name box and types.
                    ASSERT_TRUE(QTest::qWaitForWindowActive(pDlg));
                    QTest::mouseClick(pName, Qt::LeftButton);
                    QTest::keyClicks(pName, strTyped);
                    auto* pButtons = pDlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                    ASSERT_NE(pButtons, nullptr);
                    // The accepting button follows the mode: Qt gives the dialog a Save button for
                    // saving and an Open button for opening, and button() returns null for the
                    // other one.
                    QPushButton* pAccept =
                        pButtons->button(c.eMode == SFileChooserRequest::kSave ? QDialogButtonBox::Save
                                                                               : QDialogButtonBox::Open);
                    ASSERT_NE(pAccept, nullptr);
                    QTest::mouseClick(pAccept, Qt::LeftButton);
                    break;
                }
                case kDoubleClick:
                {
                    auto* pList = pDlg->findChild<QListView*>(QStringLiteral("listView"));
                    ASSERT_NE(pList, nullptr);
                    QModelIndex index;
                    // The folder is read in the background; wait until the file is listed.
                    const bool bListed = QTest::qWaitFor(
                        [&]
                        {
                            // Root and row count are read again on each poll, because the model
                            // goes on filling while the test waits, and an index found earlier may
                            // no longer fit.
                            const QModelIndex root = pList->rootIndex();
                            for (int i = 0; i < pList->model()->rowCount(root); ++i)
                                if (pList->model()->index(i, 0, root).data() == strTyped)
                                    index = pList->model()->index(i, 0, root);
                            return index.isValid();
                        });
                    ASSERT_TRUE(bListed && index.isValid());
                    // visualRect() is given in the viewport's coordinates, so the clicks have to
                    // go to the viewport and not to the list itself.
                    const QPoint pt = pList->visualRect(index).center();
                    // The single click selects the row, as the first half of a real double-click
                    // does, and mouseDClick then activates it.
                    QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, pt);
                    QTest::mouseDClick(pList->viewport(), Qt::LeftButton, {}, pt);
                    break;
                }
                }
            });
        SFileChooserRequest request = SaveVehicleRequest(dir.path() + u'/', QString());
        request.eMode = c.eMode;
        QString strPath;
        EXPECT_TRUE(chooser.ChooseFile(request, &strPath));
        EXPECT_EQ(strPath.toStdString(), dir.filePath(QString::fromUtf8(c.pszChosen)).toStdString());
        // An ASSERT here, since first() below needs the list to hold an entry.
        ASSERT_EQ(answerer.m_arrAsked.size(), c.bAsked ? 1 : 0);
        if (c.bAsked)
        {
            // pszChosen may carry a folder. For "sub/my.car.vix" the text of the question is
            // searched for "my.car.vix" alone.
            EXPECT_TRUE(answerer.m_arrAsked.first().contains(QFileInfo(c.pszChosen).fileName()))
                << answerer.m_arrAsked.first().toStdString();
        }
    }
    // Choosing writes nothing: only the files made above are there.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("car.vix"), QStringLiteral("my.car.vix")}));
}

// Qt's own texts of the chooser (title, labels, buttons, the question before replacing)
// are Japanese like the program's, whatever the session's language.
TEST(DialogFileChooserTest, QtsOwnTextsAreJapanese)
{
    // The program's translations must be in place before the dialog is built, because the dialog
    // takes its texts at that time.
    ASSERT_TRUE(CKarvelloApp::Instance()->LoadQtTranslations());
    // This second translator is never installed. It is used to look up the expected texts,
    // independently of what the program loaded.
    QTranslator japanese;
    ASSERT_TRUE(
        japanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    const QString strSaveAs = japanese.translate("QFileDialog", "Save As");
    // translate() gives an empty string for a text it does not know. Stopping here keeps the title
    // from being compared with nothing.
    ASSERT_FALSE(strSaveAs.isEmpty());

    QTemporaryDir dir;
    QString strTitle;
    QString strCancel;
    OnNextModal(
        [&](QWidget* pModal)
        {
            strTitle = pModal->windowTitle();
            auto* pButtons = pModal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(pButtons, nullptr);
            // The texts are copied while the dialog is open, then Escape cancels it, which is why
            // ChooseFile is expected to return false.
            strCancel = pButtons->button(QDialogButtonBox::Cancel)->text();
            QTest::keyClick(pModal, Qt::Key_Escape);
        });
    CDialogFileChooser chooser(nullptr);
    QString strPath;
    EXPECT_FALSE(chooser.ChooseFile(SaveVehicleRequest(dir.path(), QStringLiteral("car")), &strPath));
    EXPECT_EQ(strTitle, strSaveAs);
    // Rules out that the looked-up text and the title agree merely because both are the English
    // source text.
    EXPECT_NE(strTitle, QStringLiteral("Save As"));
    // Qt takes the texts of standard buttons from the QPlatformTheme context and not from
    // QFileDialog, so the lookup has to name that context.
    EXPECT_EQ(strCancel, japanese.translate("QPlatformTheme", "Cancel"));
}

// A cancelled choice must leave the caller's string alone. strPath starts with a marker text, so
// clearing it or writing a path to it would show, which an empty start value would hide.
TEST(DialogFileChooserTest, CancelledChooserConfirmsNothing)
{
    CDialogFileChooser chooser(nullptr);
    SFileChooserRequest request;
    request.strFilter = QStringLiteral("診断XMLファイル (*.xml)|*.xml||");
    OnNextModal([](QWidget* pModal) { qobject_cast<QDialog*>(pModal)->reject(); });
    QString strPath = QStringLiteral("unchanged");
    EXPECT_FALSE(chooser.ChooseFile(request, &strPath));
    EXPECT_EQ(strPath, QStringLiteral("unchanged"));
}
