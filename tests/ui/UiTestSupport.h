#pragma once

#include "DialogTemplates.h"
#include "FakePrintBackend.h"
#include "FileBytes.h"
#include "FileChooser.h"
#include "KarvelloApp.h"
#include "KarvelloDlg.h"
#include "PreviewDlg.h"
#include "RecordingMessageSink.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

// Answers the file choosers from a queue and keeps what each was asked.
class CFakeFileChooser : public CFileChooser
{
public:
    struct SAnswer
    {
        bool bConfirm;
        QString strPath;
    };
    bool ChooseFile(const SFileChooserRequest& request, QString* pstrPath) override
    {
        m_arrRequests.append(request);
        if (m_arrAnswers.isEmpty())
            return false;
        const SAnswer answer = m_arrAnswers.takeFirst();
        if (answer.bConfirm)
            *pstrPath = answer.strPath;
        return answer.bConfirm;
    }
    void Confirm(const QString& strPath) { m_arrAnswers.append({true, strPath}); }
    void Cancel() { m_arrAnswers.append({false, QString()}); }

    QList<SAnswer> m_arrAnswers;
    QList<SFileChooserRequest> m_arrRequests;
};

inline QLineEdit* Edit(const QWidget* pDlg, int nId)
{
    return pDlg->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(nId));
}

inline QPushButton* Button(const QWidget* pDlg, int nId)
{
    return pDlg->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(nId));
}

// Runs fn on the modal dialog that the next statement opens, once it is up.
inline void OnNextModal(std::function<void(QWidget*)> fn)
{
    QTimer::singleShot(0,
                       [fn]
                       {
                           QWidget* pModal = QApplication::activeModalWidget();
                           if (pModal)
                               fn(pModal);
                       });
}

// While it lives, answers every message box that asks a question with Yes and keeps its
// text: for dialogs that may or may not ask before they act.
class CQuestionAnswerer
{
public:
    CQuestionAnswerer()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this]
                         {
                             auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                             if (pBox && pBox->button(QMessageBox::Yes))
                             {
                                 m_arrAsked.append(pBox->text());
                                 pBox->button(QMessageBox::Yes)->click();
                             }
                         });
        m_timer.start();
    }
    QStringList m_arrAsked;

private:
    QTimer m_timer;
};

// Walks pWindow with Tab from its focused control once round, and says where the next
// stop does not stand to the right of the last one in its row, or in a lower row (rows are
// told apart by the controls' vertical middles); empty when the screen reads in Tab order.
inline QString TabReadingOrderFault(QWidget* pWindow)
{
    QWidget* pFirst = QApplication::focusWidget();
    if (!pFirst || pFirst->window() != pWindow)
        return QStringLiteral("no focus in the window");
    const auto Rect = [pWindow](QWidget* pWidget)
    { return QRect(pWidget->mapTo(pWindow, QPoint(0, 0)), pWidget->size()); };
    const auto Name = [](QWidget* pWidget)
    {
        const QString strText = pWidget->property("text").toString();
        return pWidget->objectName() + (strText.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(strText));
    };
    QWidget* pLast = pFirst;
    for (int i = 0; i < 100; ++i)
    {
        QTest::keyClick(pLast, Qt::Key_Tab);
        QWidget* pNext = QApplication::focusWidget();
        if (!pNext || pNext == pFirst)
            return QString();
        const QRect a = Rect(pLast);
        const QRect b = Rect(pNext);
        const bool bSameRow = b.center().y() >= a.top() && b.center().y() <= a.bottom();
        if (bSameRow ? b.left() < a.right() : b.top() < a.bottom())
            return QStringLiteral("%1 at %2,%3 comes after %4 at %5,%6")
                .arg(Name(pNext))
                .arg(b.x())
                .arg(b.y())
                .arg(Name(pLast))
                .arg(a.x())
                .arg(a.y());
        pLast = pNext;
    }
    return QStringLiteral("Tab never came back to the first stop");
}

// Types a name into the open file dialog's name field and presses its accept button.
inline void TypeFileNameAndAccept(QWidget* pModal, const QString& strName)
{
    auto* pDlg = qobject_cast<QDialog*>(pModal);
    ASSERT_NE(pDlg, nullptr);
    auto* pName = pDlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(pName, nullptr);
    pName->setText(strName);
    pDlg->accept();
}

// Types a name into the open file dialog's name box with the keyboard, over whatever it
// proposed, and presses Enter there, as a person does.
inline void TypeFileNameAndPressEnter(QWidget* pModal, const QString& strName)
{
    auto* pName = pModal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(pName, nullptr);
    // The name box has the keyboard focus while the user types, as on a desktop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pModal));
    QTest::mouseClick(pName, Qt::LeftButton);
    if (!pName->hasFocus())
    {
        // The first window of a run may take a moment to pass on its focus.
        pModal->activateWindow();
        pName->setFocus();
    }
    ASSERT_TRUE(QTest::qWaitFor([pName] { return pName->hasFocus(); }));
    QTest::keyClick(pName, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pName, strName);
    QTest::keyClick(pName, Qt::Key_Return);
}

// A main dialog shown in its own program folder, with fake services.
class CMainDialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dirModule.isValid());
        CKarvelloApp::Instance()->m_strModuleDir = m_dirModule.path();
        m_pDlg = std::make_unique<CKarvelloDlg>();
        m_pDlg->SetMessageSink(&m_messages);
        m_pDlg->SetFileChooser(&m_chooser);
        m_pDlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pDlg.get()));
    }
    void TearDown() override { m_pDlg.reset(); }

    QString ModulePath(const QString& strName) const { return m_dirModule.filePath(strName); }
    QLineEdit* Edit(int nId) const { return ::Edit(m_pDlg.get(), nId); }
    QPushButton* Button(int nId) const { return ::Button(m_pDlg.get(), nId); }
    void Click(int nId) { QTest::mouseClick(Button(nId), Qt::LeftButton); }

    QTemporaryDir m_dirModule;
    CRecordingMessageSink m_messages;
    CFakeFileChooser m_chooser;
    std::unique_ptr<CKarvelloDlg> m_pDlg;
};

// The main dialog with a fake printer, for the commands that issue a report.
class CReportDialogFixture : public CMainDialogFixture
{
protected:
    void SetUp() override
    {
        CMainDialogFixture::SetUp();
        m_pDlg->SetPrintBackend(&m_backend);
    }

    // A report to issue: the diagnosis file strName (m_strDiag) and the company file in
    // the program folder, and a customer's name.
    void PrepareReport(const QString& strName, const QByteArray& diagnosis, const QByteArray& company)
    {
        m_strDiag = ModulePath(strName);
        WriteFile(m_strDiag, diagnosis);
        WriteFile(ModulePath(QStringLiteral("CompanyInfo.cix")), company);
        Edit(MainDlgId::CustomerName)->setText(QStringLiteral("山田 太郎"));
        Edit(MainDlgId::DiagFile)->setText(m_strDiag);
    }

    // Presses プレビュー... and runs fn on the preview once it is up; the preview closes
    // afterwards.
    void WithPreview(const std::function<void(CPreviewDlg*)>& fn)
    {
        bool bSeen = false;
        OnNextModal(
            [&](QWidget* pModal)
            {
                if (auto* pPreview = qobject_cast<CPreviewDlg*>(pModal))
                {
                    bSeen = true;
                    fn(pPreview);
                }
                pModal->close();
            });
        Click(MainDlgId::PreviewReport);
        EXPECT_TRUE(bSeen);
    }

    CFakePrintBackend m_backend;
    QString m_strDiag;
};
