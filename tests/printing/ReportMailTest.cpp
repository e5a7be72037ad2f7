/*
 * Checks the mailer that writes a report as a PDF for a mail program: where the files go, who may
 * enter their folders, when they vanish, and which subject, file name and arguments a mail gets.
 * The fixture loads a sample diagnosis and the fonts before each test, and the tests turn that
 * state into print jobs or change its fields directly.
 */
#include "ReportMail.h"
#include "PrintCommand.h"
#include "ReportState.h"
#include "StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "GuiApplication.h"

#include <memory>

#include <sys/stat.h>

namespace
{
// Gives the nine permission bits, or 0 when the path cannot be read, so a missing folder fails the
// comparison with 0700 too.
unsigned Mode(const QString& strPath)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(strPath).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class ReportMailer : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
    void SetUp() override
    {
        m_state.m_strDiagFile = QStringLiteral(KARVELLO_EXAMPLES_DIR "/sample-diagnosis.xml");
        ASSERT_EQ(LoadDiagnosisForPrint(m_state), 0);
        m_state.CreateReportFonts();
    }
    CReportState m_state;
};
} // namespace

// Every mail gets a PDF of its own, in folders only the user may enter, which go with the
// mailer (when the program ends) unless they are kept for a mail program that outlives it.
TEST_F(ReportMailer, WritesEachPdfApartAndRemovesThemAtTheEndWithInstalledFonts)
{
    // Declared outside the block because the path is still needed once the mailer is gone.
    QString strFolder;
    QString strFirst, strSecond;
    {
        CReportMailer mailer;
        ASSERT_EQ(mailer.WritePdf(m_state.MakeJob(), &strFirst), 3);
        ASSERT_EQ(mailer.WritePdf(m_state.MakeJob(), &strSecond), 3);
        strFolder = mailer.FolderPath();
        EXPECT_EQ(QFileInfo(strFirst).fileName(), QStringLiteral("sample-diagnosis.pdf"));
        EXPECT_EQ(QFileInfo(strSecond).fileName(), QStringLiteral("sample-diagnosis.pdf"));
        // Both PDFs carry the same name, so separate folders are what keeps the second from
        // overwriting the first.
        EXPECT_NE(QFileInfo(strFirst).absolutePath(), QFileInfo(strSecond).absolutePath());
        EXPECT_EQ(Mode(strFolder), 0700u);
        EXPECT_EQ(Mode(QFileInfo(strFirst).absolutePath()), 0700u);
        QFile file(strFirst);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith("%PDF"));

        // A PDF no mail program took goes; nothing outside the mailer's folder does.
        QTemporaryDir other;
        const QString strOther = other.filePath(QStringLiteral("x.pdf"));
        // The temporary QFile closes at the end of the statement and leaves an empty file behind.
        QFile(strOther).open(QIODevice::WriteOnly);
        mailer.Discard(strOther);
        EXPECT_TRUE(QFile::exists(strOther));
        mailer.Discard(strFirst);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(strFirst).absolutePath()));
        EXPECT_TRUE(QFile::exists(strSecond));
    }
    EXPECT_FALSE(QFileInfo::exists(strFolder));

    auto pKept = std::make_unique<CReportMailer>();
    ASSERT_EQ(pKept->WritePdf(m_state.MakeJob(), &strFirst), 3);
    pKept->KeepFiles();
    // The path has to be read before reset() destroys the mailer.
    strFolder = pKept->FolderPath();
    pKept.reset();
    EXPECT_TRUE(QFile::exists(strFirst));
    // Kept files outlive their mailer, so the test removes them itself.
    QDir(strFolder).removeRecursively();
}

TEST_F(ReportMailer, SubjectAndNameFollowTheReport)
{
    EXPECT_EQ(CReportMailer::MailSubject(m_state.MakeInput()), LoadString(StringId::ReportTitle));
    m_state.m_strCustomerName = QStringLiteral("山田 太郎");
    EXPECT_EQ(CReportMailer::MailSubject(m_state.MakeInput()),
              QStringLiteral("【愛車診断レポート】 山田 太郎"));
    // Just the last suffix is replaced, whatever its case; the dots of the date stay.
    m_state.m_strDiagFile = QStringLiteral("/x/2024.11.08 scan.XML");
    EXPECT_EQ(CReportMailer::ProposedFileName(m_state.m_strDiagFile), QStringLiteral("2024.11.08 scan.pdf"));
    m_state.m_strDiagFile.clear();
    EXPECT_EQ(CReportMailer::ProposedFileName(m_state.m_strDiagFile),
              LoadString(StringId::DocumentName) + ".pdf");
    EXPECT_EQ(CReportMailer::MailArguments(QStringLiteral("s"), QStringLiteral("/t/a.pdf")),
              (QStringList{"--subject", "s", "--attach", "/t/a.pdf"}));
    // An address starting with a dash could be taken for an option on a command line.
    for (const char* pszBad : {"", "  ", "-x", "--utf8"})
        EXPECT_FALSE(CReportMailer::IsUsableAddress(QString::fromUtf8(pszBad))) << pszBad;
    EXPECT_TRUE(CReportMailer::IsUsableAddress(QStringLiteral("kunde@example.jp")));
}
