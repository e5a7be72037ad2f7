#include "UiTestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace
{
SFileChooserRequest SaveVehicleRequest(const QString& strFolder, const QString& strName)
{
    SFileChooserRequest request;
    request.eMode = SFileChooserRequest::kSave;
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
    WriteFile(dir.filePath(QStringLiteral("car.vix")), "old");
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
                        if (!bReplace)
                            QTimer::singleShot(0, pDlg, &QDialog::reject);
                    });
                static_cast<QDialog*>(pDlg)->accept();
            });
        QString strPath;
        const bool bChosen =
            chooser.ChooseFile(SaveVehicleRequest(dir.path() + u'/', QStringLiteral("car")), &strPath);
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
    for (const char* pszName : {"my.car.vix", "a.VIX", "notes"})
        WriteFile(dir.filePath(QString::fromUtf8(pszName)), "old");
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
        CQuestionAnswerer answerer;
        OnNextModal([&](QWidget* pModal) { TypeFileNameAndAccept(pModal, QString::fromUtf8(c.pszTyped)); });
        SFileChooserRequest request = SaveVehicleRequest(dir.path() + u'/', QString());
        request.eMode = c.eMode;
        QString strPath;
        EXPECT_TRUE(chooser.ChooseFile(request, &strPath));
        EXPECT_EQ(strPath.toStdString(), dir.filePath(QString::fromUtf8(c.pszChosen)).toStdString());
        EXPECT_EQ(answerer.m_arrAsked.size(), c.bAsked ? 1 : 0);
        if (c.bAsked && !answerer.m_arrAsked.isEmpty())
        {
            EXPECT_TRUE(answerer.m_arrAsked.first().contains(QString::fromUtf8(c.pszChosen)))
                << answerer.m_arrAsked.first().toStdString();
        }
    }
    // Nothing was written by choosing, and no file without the extension appeared.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("my.car"))));
}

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
