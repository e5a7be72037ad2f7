// The mail on Windows: what MAPISendMailW is given, what its answers become, and that the
// preview's hand-over runs beside the event loop, not in it.

#include "MapiMail.h"
#include "MapiMessage.h"
#include "ReportMail.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "GuiApplication.h"

#include <mapi.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
struct SRecordedMail
{
    ULONG_PTR nSession = 1;
    ULONG_PTR nParent = 1;
    ULONG nFlags = 0;
    std::wstring strSubject;
    ULONG nFiles = 0;
    std::wstring strPath;
    std::wstring strName;
    ULONG nPosition = 0;
    ULONG nRecipients = 0;
    bool bRecipientList = false;
    ULONG nRecipientClass = 0;
    std::wstring strRecipientName;
    std::wstring strRecipientAddress;
    std::thread::id thread;
};

SRecordedMail g_mail;
std::atomic<ULONG> g_nAnswer{SUCCESS_SUCCESS};
std::atomic<bool> g_bHold{false};
std::atomic<bool> g_bCalled{false};

std::wstring Text(PCWSTR sz)
{
    return sz ? std::wstring(sz) : std::wstring();
}

ULONG WINAPI RecordingSendMail(ULONG_PTR lhSession, ULONG_PTR ulUIParam, SMapiMessageW* pMessage,
                               ULONG flFlags, ULONG)
{
    g_mail = {};
    g_mail.nSession = lhSession;
    g_mail.nParent = ulUIParam;
    g_mail.nFlags = flFlags;
    g_mail.strSubject = Text(pMessage->lpszSubject);
    g_mail.nFiles = pMessage->nFileCount;
    if (pMessage->nFileCount == 1)
    {
        g_mail.strPath = Text(pMessage->lpFiles[0].lpszPathName);
        g_mail.strName = Text(pMessage->lpFiles[0].lpszFileName);
        g_mail.nPosition = pMessage->lpFiles[0].nPosition;
    }
    g_mail.nRecipients = pMessage->nRecipCount;
    g_mail.bRecipientList = pMessage->lpRecips != nullptr;
    if (pMessage->nRecipCount == 1)
    {
        g_mail.nRecipientClass = pMessage->lpRecips[0].ulRecipClass;
        g_mail.strRecipientName = Text(pMessage->lpRecips[0].lpszName);
        g_mail.strRecipientAddress = Text(pMessage->lpRecips[0].lpszAddress);
    }
    g_mail.thread = std::this_thread::get_id();
    g_bCalled = true;
    // A mail program that keeps the call until the user sends the mail.
    while (g_bHold)
        ::Sleep(5);
    return g_nAnswer;
}

class MapiMail : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strPdf = m_dir.filePath(QStringLiteral("診断 結果.pdf"));
        QFile file(m_strPdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        g_nAnswer = SUCCESS_SUCCESS;
        g_bHold = false;
        g_bCalled = false;
        SetMapiSendMailForTest(RecordingSendMail);
    }
    void TearDown() override { SetMapiSendMailForTest(nullptr); }

    QTemporaryDir m_dir;
    QString m_strPdf;
    const QString m_strSubject = QStringLiteral("故障診断結果報告書 山田 太郎");
};
} // namespace

TEST_F(MapiMail, GivesTheSubjectAndThePdfWithItsDialogAndNoRecipient)
{
    ASSERT_EQ(CReportMailer::RunMailProgram(CReportMailer::MailArguments(m_strSubject, m_strPdf)),
              EMailHandOver::HandedOver);
    EXPECT_EQ(g_mail.nSession, 0u);
    EXPECT_EQ(g_mail.nParent, 0u);
    EXPECT_EQ(g_mail.nFlags, static_cast<ULONG>(MAPI_DIALOG | MAPI_LOGON_UI));
    EXPECT_EQ(g_mail.strSubject, m_strSubject.toStdWString());
    ASSERT_EQ(g_mail.nFiles, 1u);
    EXPECT_EQ(g_mail.strPath, QDir::toNativeSeparators(m_strPdf).toStdWString());
    EXPECT_EQ(g_mail.strName, std::wstring(L"診断 結果.pdf"));
    EXPECT_EQ(g_mail.nPosition, static_cast<ULONG>(-1));
    EXPECT_EQ(g_mail.nRecipients, 0u);
    EXPECT_FALSE(g_mail.bRecipientList);
}

TEST_F(MapiMail, CommandLineRecipientIsTheOneToAddress)
{
    ASSERT_EQ(CReportMailer::RunMailProgram(
                  CReportMailer::MailArguments(m_strSubject, m_strPdf, QStringLiteral("kojo@example.jp"))),
              EMailHandOver::HandedOver);
    ASSERT_EQ(g_mail.nRecipients, 1u);
    EXPECT_EQ(g_mail.nRecipientClass, static_cast<ULONG>(MAPI_TO));
    EXPECT_EQ(g_mail.strRecipientName, std::wstring(L"kojo@example.jp"));
    EXPECT_EQ(g_mail.strRecipientAddress, std::wstring(L"SMTP:kojo@example.jp"));
}

TEST_F(MapiMail, EveryAnswerButSuccessOrTheUsersCancelIsAFailure)
{
    const struct
    {
        ULONG nAnswer;
        EMailHandOver eResult;
    } arrCases[] = {
        {SUCCESS_SUCCESS, EMailHandOver::HandedOver},
        {MAPI_USER_ABORT, EMailHandOver::Cancelled},
        {MAPI_E_FAILURE, EMailHandOver::Failed},
        {MAPI_E_LOGIN_FAILURE, EMailHandOver::Failed},
        {MAPI_E_ATTACHMENT_NOT_FOUND, EMailHandOver::Failed},
        {MAPI_E_NOT_SUPPORTED, EMailHandOver::Failed},
        {0x80004005, EMailHandOver::Failed},
    };
    for (const auto& test : arrCases)
    {
        g_nAnswer = test.nAnswer;
        EXPECT_EQ(CReportMailer::RunMailProgram(CReportMailer::MailArguments(m_strSubject, m_strPdf)),
                  test.eResult)
            << "MAPI answer " << test.nAnswer;
    }
}

// The preview's メール...: the call runs on a thread of its own while the event loop goes
// on, and its end comes as the mail program's would, on the preview's thread.
TEST_F(MapiMail, PreviewsHandOverLeavesTheEventLoopRunningAndTellsItsEnd)
{
    const struct
    {
        ULONG nAnswer;
        int nExitCode;
        bool bPdfKept;
    } arrCases[] = {
        {SUCCESS_SUCCESS, 0, true},
        // Cancelled by the user: nothing to say, and no mail holds the PDF.
        {MAPI_USER_ABORT, 0, false},
        {MAPI_E_FAILURE, 1, true}, // the preview discards it as on Linux
    };
    for (const auto& test : arrCases)
    {
        SCOPED_TRACE(test.nAnswer);
        if (!QFile::exists(m_strPdf))
        {
            QFile file(m_strPdf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        g_nAnswer = test.nAnswer;
        g_bHold = true;
        g_bCalled = false;
        QProcess process;
        QSignalSpy finished(&process, &QProcess::finished);
        ASSERT_TRUE(
            CReportMailer::StartMailProgram(&process, CReportMailer::MailArguments(m_strSubject, m_strPdf)));
        QTRY_VERIFY_WITH_TIMEOUT(g_bCalled, 10000);
        EXPECT_NE(g_mail.thread, std::this_thread::get_id());
        // The mail window is open: timers still fire and nothing is told yet.
        bool bTimerRan = false;
        QTimer::singleShot(0, [&bTimerRan] { bTimerRan = true; });
        QTRY_VERIFY_WITH_TIMEOUT(bTimerRan, 10000);
        EXPECT_EQ(finished.count(), 0);
        g_bHold = false;
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        EXPECT_EQ(finished.at(0).at(0).toInt(), test.nExitCode);
        EXPECT_EQ(finished.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::NormalExit);
        EXPECT_EQ(QFile::exists(m_strPdf), test.bPdfKept);
    }
}

// No mail program: no MAPI library, or one without MAPISendMailW, is the failure the user
// is told, found by the system's loader.
TEST_F(MapiMail, WithoutMapiSendMailTheMailFails)
{
    SetMapiSendMailForTest(nullptr);
    for (const wchar_t* szLibrary : {L"karvello-no-such-mapi.dll", L"kernel32.dll"})
    {
        EXPECT_EQ(LoadMapiSendMail(szLibrary), nullptr);
        SetMapiLibraryForTest(szLibrary);
        EXPECT_EQ(CReportMailer::RunMailProgram(CReportMailer::MailArguments(m_strSubject, m_strPdf)),
                  EMailHandOver::Failed);
    }
    SetMapiLibraryForTest(nullptr);
}

// Wine's own MAPI32.DLL takes the message as it is built (its Simple MAPI drops the
// attachment and hands a mailto: link to winebrowser, which has no mail program to open
// here) and answers success. Left out where the Linux side could open a real mail window.
TEST_F(MapiMail, TheSystemsMapiTakesTheMessage)
{
    if (QFile::exists(QStringLiteral("Z:/usr/bin/xdg-email")) ||
        QFile::exists(QStringLiteral("Z:/usr/bin/xdg-open")))
        GTEST_SKIP() << "the desktop's mail program could open";
    SetMapiSendMailForTest(nullptr);
    ASSERT_NE(LoadMapiSendMail(L"MAPI32.DLL"), nullptr);
    EXPECT_EQ(CReportMailer::RunMailProgram(CReportMailer::MailArguments(m_strSubject, m_strPdf)),
              EMailHandOver::HandedOver);
}
