#include "DialogPrinterChooser.h"
#include "FileChooser.h"
#include "UiTestSupport.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace
{
// Every text a person sees in pWindow: captions, labels, buttons, group and tab titles,
// the current entry of each box, tooltips, and the headers and cells of its lists. With
// bAll also those of controls that another printer would show (two-sided printing).
QStringList VisibleTexts(QWidget* pWindow, bool bAll = false)
{
    QStringList arrTexts = {pWindow->windowTitle()};
    for (QWidget* pWidget : pWindow->findChildren<QWidget*>())
    {
        if (!bAll && !pWidget->isVisibleTo(pWindow))
            continue;
        arrTexts.append(pWidget->toolTip());
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
            arrTexts.append(pLabel->text());
        else if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
            arrTexts.append(pButton->text());
        else if (auto* pBox = qobject_cast<QGroupBox*>(pWidget))
            arrTexts.append(pBox->title());
        else if (auto* pCombo = qobject_cast<QComboBox*>(pWidget))
            arrTexts.append(pCombo->currentText());
        else if (auto* pTabs = qobject_cast<QTabWidget*>(pWidget))
        {
            for (int i = 0; i < pTabs->count(); ++i)
                arrTexts.append(pTabs->tabText(i));
        }
        else if (auto* pHeader = qobject_cast<QHeaderView*>(pWidget))
        {
            for (int i = 0; i < pHeader->count(); ++i)
                if (!pHeader->isSectionHidden(i))
                    arrTexts.append(pHeader->model()->headerData(i, pHeader->orientation()).toString());
        }
        else if (auto* pView = qobject_cast<QAbstractItemView*>(pWidget))
        {
            const QAbstractItemModel* pModel = pView->model();
            auto* pTree = qobject_cast<QTreeView*>(pView);
            for (int nRow = 0; pModel && nRow < pModel->rowCount(pView->rootIndex()); ++nRow)
                for (int nCol = 0; nCol < pModel->columnCount(pView->rootIndex()); ++nCol)
                    if (!pTree || !pTree->isColumnHidden(nCol))
                        arrTexts.append(pModel->index(nRow, nCol, pView->rootIndex()).data().toString());
        }
    }
    arrTexts.removeAll(QString());
    return arrTexts;
}

// The words in English: ASCII-only words that are neither a file's name (or path), a
// number (or a size such as A4) nor a unit or a name that is the same in Japanese.
QStringList EnglishWords(const QStringList& arrTexts, const QStringList& arrFileNames)
{
    static const QStringList s_arrSame = {
        QStringLiteral("OK"), QStringLiteral("PDF"), QStringLiteral("PNG"), QStringLiteral("XML"),
        QStringLiteral("mm"), QStringLiteral("in"),  QStringLiteral("pt"),  QStringLiteral("pc"),
        QStringLiteral("DD"), QStringLiteral("CC"),  QStringLiteral("KB"),  QStringLiteral("MB"),
        QStringLiteral("GB"),
    };
    static const QRegularExpression s_reWord(QStringLiteral("[A-Za-z0-9]+"));
    QStringList arrEnglish;
    for (QString strText : arrTexts)
    {
        // A mnemonic is the letter of a key, "名前(&N):".
        strText.remove(QRegularExpression(QStringLiteral("\\(&[A-Za-z]\\)")));
        strText.remove(u'&');
        if (strText.startsWith(u'/') || arrFileNames.contains(strText))
            continue;
        for (const auto& match : s_reWord.globalMatch(strText))
        {
            const QString strWord = match.captured();
            if (strWord.contains(QRegularExpression(QStringLiteral("[0-9]"))) || s_arrSame.contains(strWord))
                continue;
            arrEnglish.append(strWord + QStringLiteral(" in \"") + strText + u'"');
        }
    }
    return arrEnglish;
}
} // namespace

// The file chooser in its detailed list: the kinds, sizes and dates of a folder and of the
// files the program deals in.
TEST(QtTextsTest, FileChooserSaysNothingInEnglish)
{
    QTemporaryDir dir;
    QStringList arrNames = {QStringLiteral("sub")};
    ASSERT_TRUE(QDir(dir.path()).mkdir(arrNames.first()));
    for (const char* pszName : {"result.xml", "logo.png", "report.pdf", "car.vix"})
    {
        arrNames.append(QString::fromLatin1(pszName));
        WriteFile(dir.filePath(arrNames.last()), QByteArray(406, 'x'));
    }
    arrNames.append(QDir::home().dirName());

    SFileChooserRequest request;
    request.eMode = SFileChooserRequest::kOpen;
    request.strFilter = QStringLiteral("診断XMLファイル (*.xml)|*.xml||");
    request.strDefaultExt = QStringLiteral("xml");
    request.strInitialFolder = dir.path();
    QStringList arrTexts;
    OnNextModal(
        [&](QWidget* pModal)
        {
            auto* pDetail = pModal->findChild<QToolButton*>(QStringLiteral("detailModeButton"));
            auto* pTree = pModal->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (pDetail && pTree)
            {
                QTest::mouseClick(pDetail, Qt::LeftButton);
                // Every name listed, and the file system model has looked at the files.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&]
                    {
                        const QModelIndex root = pTree->rootIndex();
                        return pTree->model()->rowCount(root) == 5 &&
                               !pTree->model()->index(4, 1, root).data().toString().isEmpty();
                    }));
                arrTexts = VisibleTexts(pModal);
            }
            QTest::keyClick(pModal, Qt::Key_Escape);
        });
    request.strFilter = QStringLiteral("すべてのファイル (*)|*||");
    CDialogFileChooser chooser(nullptr);
    QString strPath;
    EXPECT_FALSE(chooser.ChooseFile(request, &strPath));
    ASSERT_FALSE(arrTexts.isEmpty());
    EXPECT_EQ(EnglishWords(arrTexts, arrNames).join(u'|'), QString()) << arrTexts.join(u'|').toStdString();
    // The kinds come from the shared MIME database in Japanese; sizes as Japanese says them.
    EXPECT_TRUE(arrTexts.contains(QStringLiteral("フォルダ"))) << arrTexts.join(u'|').toStdString();
    EXPECT_TRUE(arrTexts.contains(QLocale(QLocale::Japanese).formattedDataSize(406)));
}

#ifndef Q_OS_WIN
// On Windows the print dialog is the system's own, in the system's language.
//
// The print dialog with its options open, and its printer's properties.
TEST(QtTextsTest, PrintDialogSaysNothingInEnglish)
{
    QPrinter printer(QPrinter::HighResolution);
    QStringList arrTexts;
    QStringList arrProperties;
    OnNextModal(
        [&](QWidget* pModal)
        {
            auto* pDialog = qobject_cast<QPrintDialog*>(pModal);
            if (!pDialog)
            {
                pModal->close();
                return;
            }
            for (auto* pButton : pDialog->findChildren<QPushButton*>())
            {
                if (pButton->objectName() == QStringLiteral("properties"))
                {
                    // Its own modal window, looked at once it is up.
                    QTimer::singleShot(0,
                                       [&]
                                       {
                                           QWidget* pProperties = QApplication::activeModalWidget();
                                           if (pProperties && pProperties != pDialog)
                                           {
                                               arrProperties = VisibleTexts(pProperties);
                                               pProperties->close();
                                           }
                                       });
                    pButton->click();
                }
            }
            for (auto* pButton : pDialog->findChildren<QPushButton*>())
                if (pButton->text().startsWith(QStringLiteral("オプション")))
                    pButton->click();
            QApplication::processEvents();
            arrTexts = VisibleTexts(pDialog, true);
            pDialog->reject();
        });
    CDialogPrinterChooser chooser(&printer, nullptr);
    SPrinterChoice choice;
    EXPECT_FALSE(chooser.Choose(&choice));
    ASSERT_FALSE(arrTexts.isEmpty());
    ASSERT_FALSE(arrProperties.isEmpty());
    // The options are open: the page range and two-sided printing are seen.
    EXPECT_TRUE(arrTexts.contains(QStringLiteral("両面印刷"))) << arrTexts.join(u'|').toStdString();
    EXPECT_EQ(EnglishWords(arrTexts, {}).join(u'|'), QString()) << arrTexts.join(u'|').toStdString();
    EXPECT_EQ(EnglishWords(arrProperties, {}).join(u'|'), QString())
        << arrProperties.join(u'|').toStdString();
}
#endif
