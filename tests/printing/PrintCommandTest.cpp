// The print button's command: its checks, its messages and what it leaves in the state.
#include "PrintCommand.h"
#include "FakePrintBackend.h"
#include "PrintTestSupport.h"
#include "ReportState.h"
#include "StringTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace
{
// Runs the print command on real files in a temporary folder, with a fake back end and a message
// sink that record what the command does. A test writes its input with Write, points m_state at
// it, calls Run and then reads the recorded calls, page texts and messages. The same state serves
// every Run within one test, so leftovers from an earlier print can show up. GoogleTest builds a
// new fixture per test, so nothing carries over between tests.
class PrintCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_state.CreateReportFonts();
        // Only the path is set here. The file exists once a test writes "CompanyInfo.cix", which
        // lands on this same path.
        m_state.m_strCompanyInfoFile = m_dir.filePath(QStringLiteral("CompanyInfo.cix"));
    }

    // Truncates, so a second call with the same name replaces the content. The QFile closes on
    // return, so the data is on disk before the command reads it.
    QString Write(const QString& strName, const QByteArray& data)
    {
        const QString strPath = m_dir.filePath(strName);
        QFile file(strPath);
        // EXPECT rather than ASSERT, because the fatal form cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        return strPath;
    }

    void Run() { RunPrintCommand(m_state, m_backend, m_messages); }

    bool Printed() const { return m_backend.m_arrCalls.contains(QStringLiteral("EndDoc")); }

    // Joins the texts of all pages. A contains() on the result matches a whole text item, not part
    // of one.
    QStringList AllTexts() const
    {
        QStringList arr;
        for (const QStringList& arrPage : m_backend.m_arrPageTexts)
            arr += arrPage;
        return arr;
    }

    QTemporaryDir m_dir;
    CReportState m_state;
    CFakePrintBackend m_backend;
    CRecordingMessageSink m_messages;
};

// The refusals: one message each, nothing reaches the print system.
struct SRefusalCase
{
    const char* pszName;
    const char* pszFileContent; // null: the file is not created
    const char* pszPath;        // relative to the test folder; "" keeps the field empty
    int nMessage;
    // Whether m_pDiagDoc is set after the refusal; only the empty field is refused before that.
    bool bDocumentMade;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SRefusalCase.
void PrintTo(const SRefusalCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class PrintCommandRefusalTest : public PrintCommandTest, public ::testing::WithParamInterface<SRefusalCase>
{
};

TEST_P(PrintCommandRefusalTest, ShowsItsMessageAndPrintsNothing)
{
    const SRefusalCase& c = GetParam();
    m_state.m_docCompanyInfo.m_strName = QStringLiteral("before");
    if (*c.pszPath)
    {
        m_state.m_strDiagFile = c.pszFileContent ? Write(QString::fromUtf8(c.pszPath), c.pszFileContent)
                                                 : m_dir.filePath(QString::fromUtf8(c.pszPath));
        // A blank name must reach the command as it is: joined to the folder, "   " would become a
        // path inside it.
        if (QString::fromUtf8(c.pszPath).trimmed().isEmpty())
            m_state.m_strDiagFile = QString::fromUtf8(c.pszPath);
    }
    // Present in each case, so a name still reading "before" cannot be due to a missing file.
    Write(QStringLiteral("CompanyInfo.cix"), "<CompanyInfo><Name>after</Name></CompanyInfo>");
    Run();
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{c.nMessage});
    EXPECT_TRUE(m_backend.m_arrCalls.isEmpty());
    EXPECT_EQ(m_state.m_pDiagDoc != nullptr, c.bDocumentMade);
    // The company file is only read once the diagnosis checks passed.
    EXPECT_EQ(m_state.m_docCompanyInfo.m_strName, QStringLiteral("before"));
}

// Spaces count as a file name and fail at opening, unlike the empty field. Text that is not XML is
// reported as having no diagnosis, while a Diagnosis ahead of any System counts as a failed open.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintCommandRefusalTest,
    ::testing::Values(
        SRefusalCase{"EmptyField", nullptr, "", StringId::MsgNoDiagFile, false},
        SRefusalCase{"OnlySpaces", nullptr, "   ", StringId::MsgDiagOpenFailed, true},
        SRefusalCase{"MissingFile", nullptr, "missing.xml", StringId::MsgDiagOpenFailed, true},
        SRefusalCase{"DiagnosisBeforeAnySystem", "<Report><Diagnosis no=\"1\"/></Report>", "orphan.xml",
                     StringId::MsgDiagOpenFailed, true},
        SRefusalCase{"NotXml", "this is not XML at all", "text.xml", StringId::MsgNoDiagnosis, true},
        SRefusalCase{"NoDiagnosisElements", "<Report><CreationDate>2020-1-1T0:0:0</CreationDate></Report>",
                     "empty.xml", StringId::MsgNoDiagnosis, true},
        SRefusalCase{"SystemsWithoutDiagnosis", "<Report><System name=\"A\"/><System name=\"B\"/></Report>",
                     "nodiag.xml", StringId::MsgNoDiagnosis, true}));

TEST_F(PrintCommandTest, OneDiagnosisWithoutFaultCodesPrints)
{
    m_state.m_strDiagFile =
        Write(QStringLiteral("one.xml"),
              "<Report><System name=\"Engine\"><Diagnosis no=\"1\" count=\"0\"/></System></Report>");
    Run();
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
    EXPECT_TRUE(Printed());
    // The job name takes the file name without its extension: "one.xml" gives "one".
    EXPECT_TRUE(m_backend.m_arrCalls.contains(QStringLiteral("StartDoc:診断レポート one")));
}

TEST_F(PrintCommandTest, MissingCompanyFilePrintsAnEmptyCompanyBlockSilently)
{
    // A name from an earlier load, which must be gone after the print although there is no file to
    // replace it.
    m_state.m_docCompanyInfo.m_strName = QStringLiteral("stale");
    m_state.m_strDiagFile = Write(QStringLiteral("r.xml"), MakeDiagnosisXml(1, 2));
    Run();
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
    EXPECT_TRUE(Printed());
    EXPECT_TRUE(m_state.m_docCompanyInfo.m_strName.isEmpty());
    EXPECT_EQ(m_state.m_docCompanyInfo.m_strFilePath, m_state.m_strCompanyInfoFile);
}

TEST_F(PrintCommandTest, EachPrintReadsBothFilesAfresh)
{
    m_state.m_strDiagFile = Write(QStringLiteral("r.xml"), MakeDiagnosisXml(1, 2, QStringLiteral("A")));
    Write(QStringLiteral("CompanyInfo.cix"), "<CompanyInfo><Name>First Garage</Name></CompanyInfo>");
    m_state.m_strCustomerName = QStringLiteral("山田");
    Run();
    EXPECT_TRUE(AllTexts().contains(QStringLiteral("A0001")));
    EXPECT_TRUE(AllTexts().contains(QStringLiteral("First Garage")));
    // Label and name are expected as one text item.
    EXPECT_TRUE(AllTexts().contains(LoadString(StringId::LabelCustomerName) + QStringLiteral("山田")));

    Write(QStringLiteral("r.xml"), MakeDiagnosisXml(1, 2, QStringLiteral("B")));
    Write(QStringLiteral("CompanyInfo.cix"), "<CompanyInfo><Name>Second Garage</Name></CompanyInfo>");
    // Drops the first print's texts, so the check that A0001 is absent looks at the second print
    // alone.
    m_backend.m_arrPageTexts.clear();
    Run();
    EXPECT_TRUE(AllTexts().contains(QStringLiteral("B0001")));
    EXPECT_FALSE(AllTexts().contains(QStringLiteral("A0001")));
    EXPECT_TRUE(AllTexts().contains(QStringLiteral("Second Garage")));
}

TEST_F(PrintCommandTest, FailedJobAfterThePassedChecksTellsTheUser)
{
    m_state.m_strDiagFile = Write(QStringLiteral("r.xml"), MakeDiagnosisXml(1, 2));
    // Zero instead of a job number makes the job fail. The diagnosis file is valid, so the message
    // comes from printing and not from the checks.
    m_backend.m_nStartDocResult = 0;
    Run();
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgPrintFailed});
}
} // namespace
