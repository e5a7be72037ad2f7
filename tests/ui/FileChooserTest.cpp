#include "UiTestSupport.h"

#include <QDir>
#include <QFileDialog>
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
