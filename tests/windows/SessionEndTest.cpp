// The desktop program's end on Windows: at log-off and shut-down (WM_QUERYENDSESSION, then
// WM_ENDSESSION) and at a normal end the mailed PDFs are removed.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include "GuiApplication.h"

#include <windows.h>

namespace
{
// Each test gets a child process of its own, known by the two lines it prints: SetUp reads the
// window handle and the PDF path from them, and the tests then act on the child only through
// window messages.
class SessionEnd : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
    // Starts the program on the Windows platform and waits for its mailed PDF and window.
    void SetUp() override
    {
        // The platform is set for the child alone, whatever the test's own environment names,
        // because the messages need a real Windows window handle.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("windows"));
        m_child.setProcessEnvironment(env);
        // Errors go straight to the test's own error output, which leaves only the two expected
        // lines to read.
        m_child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_child.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/karvello_session_end_child.exe"), {});
        ASSERT_TRUE(m_child.waitForStarted(60000));
        // One limit of 60 seconds for both lines together. Each wait below lasts a second at most,
        // so the limit and a child that ended early are noticed soon.
        QDeadlineTimer deadline(60000);
        QStringList arrLines;
        while (arrLines.size() < 2 && !deadline.hasExpired() && m_child.state() == QProcess::Running)
        {
            if (m_child.canReadLine())
                arrLines.append(QString::fromUtf8(m_child.readLine()).trimmed());
            else
                m_child.waitForReadyRead(1000);
        }
        ASSERT_EQ(arrLines.size(), 2) << "the program wrote no PDF";
        // The handle arrives as a decimal number. Window handles hold across processes, so this
        // one can be used here.
        m_hWindow = reinterpret_cast<HWND>(static_cast<quintptr>(arrLines[0].toULongLong()));
        m_strPdf = arrLines[1];
        ASSERT_TRUE(::IsWindow(m_hWindow)) << "the program shows no window";
        ASSERT_TRUE(QFile::exists(m_strPdf)) << m_strPdf.toStdString();
    }
    void TearDown() override
    {
        // Still running only when a test stopped before the child's end.
        if (m_child.state() != QProcess::NotRunning)
        {
            m_child.kill();
            m_child.waitForFinished(10000);
        }
    }
    // The child returns 0 only when its event loop ended with 0, so a crash or another exit code
    // fails here.
    void ExpectEnded()
    {
        ASSERT_TRUE(m_child.waitForFinished(30000));
        EXPECT_EQ(m_child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_child.exitCode(), 0);
    }
    // The PDF, its folder of one mail and the mailer's private folder.
    void ExpectPdfsGone()
    {
        EXPECT_FALSE(QFile::exists(m_strPdf));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(m_strPdf).absolutePath()));
        // Two levels up from the file: for a/b/c.pdf the line above checks a/b and this one a.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(QFileInfo(m_strPdf).absolutePath()).absolutePath()));
    }

    QProcess m_child;
    QString m_strPdf;
    HWND m_hWindow = nullptr;
};
} // namespace

TEST_F(SessionEnd, LogOffRemovesTheMailedPdfsBeforeItsAnswer)
{
    // Starts as 0, so the TRUE expected below can only come from the window. The call returns
    // after the window has handled the message, which means the removal must already be done by
    // then.
    DWORD_PTR nAnswer = 0;
    ASSERT_NE(::SendMessageTimeoutW(m_hWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                    30000, &nAnswer),
              0);
    EXPECT_EQ(nAnswer, DWORD_PTR(TRUE));
    // From here on the system may end the process at any moment.
    ExpectPdfsGone();
    ::SendMessageTimeoutW(m_hWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000,
                          &nAnswer);
    ExpectEnded();
}

// Here the files are looked for only after the process has ended, unlike at log-off.
TEST_F(SessionEnd, ShutDownEndsTheProgramAsItsCloseDoes)
{
    DWORD_PTR nAnswer = 0;
    ASSERT_NE(::SendMessageTimeoutW(m_hWindow, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 30000, &nAnswer),
              0);
    ::SendMessageTimeoutW(m_hWindow, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 30000, &nAnswer);
    ExpectEnded();
    ExpectPdfsGone();
}

TEST_F(SessionEnd, NormalEndRemovesTheMailedPdfs)
{
    // Posted, not sent: success only means the message was queued, and ExpectEnded waits for its
    // effect.
    ASSERT_TRUE(::PostMessageW(m_hWindow, WM_CLOSE, 0, 0));
    ExpectEnded();
    ExpectPdfsGone();
}
