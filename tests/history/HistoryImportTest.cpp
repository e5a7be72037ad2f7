// history import and list as seats run them: two importers of the same files at once, a
// server that goes away in the middle, a store this user may only read.
#include "HistoryStore.h"
#include "HistoryTestSupport.h"
#include "ToolRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Runs the import as separate processes of the report tool, all pointed by their environment at
// the store under test, and checks the outcome twice: by the summary each process prints and by
// Counts(), which reads the store from this process.
class HistoryImportTest : public CHistoryDatabaseTest
{
protected:
    void SetUp() override
    {
        CHistoryDatabaseTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("KARVELLO_HISTORY"), m_strAddress);
        // The data and config folders move under m_dir too, so the tool does not pick up those of
        // the user running the tests.
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    }

    // n diagnosis files of their own, named relative to ScanFolder(): a Windows command
    // line holds 32767 characters, which thousands of absolute paths would pass.
    QString ScanFolder() const { return m_dir.filePath(QStringLiteral("scans")); }
    // Three files give scan-0.xml, scan-1.xml and scan-2.xml. The index goes into the XML because
    // Counts() tells scans apart by their SHA-256. The bare names returned resolve only with
    // ScanFolder() as working directory, which StartImport() sets.
    QStringList WriteScans(int nFiles)
    {
        const QString strFolder = ScanFolder();
        QDir().mkpath(strFolder);
        QStringList arrFiles;
        for (int i = 0; i < nFiles; ++i)
        {
            const QString strPath = strFolder + QStringLiteral("/scan-%1.xml").arg(i);
            QFile file(strPath);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(MakeDiagnosisXml(QString::number(i)));
            arrFiles.append(QFileInfo(strPath).fileName());
        }
        return arrFiles;
    }

    // Returns as soon as the process runs, so that several can run side by side; the caller keeps
    // the QProcess alive and waits for it. A failed ASSERT leaves only this helper, not the
    // calling test.
    void StartImport(QProcess& process, const QStringList& arrFiles)
    {
        process.setProcessEnvironment(m_env);
        process.setWorkingDirectory(ScanFolder());
        process.start(ReportToolPath(),
                      QStringList{QStringLiteral("history"), QStringLiteral("import")} + arrFiles);
        ASSERT_TRUE(process.waitForStarted());
    }

    // Events and scans stored, counted by the database itself.
    std::pair<int, int> Counts()
    {
        // A store that cannot be opened or listed gives {-1, -1}, which no expected count equals
        // and which differs from an empty store's {0, 0}.
        CHistoryStore store;
        if (!store.Open(ParseHistoryAddress(m_strAddress, false)))
            return {-1, -1};
        QList<SHistoryRow> arrRows;
        SHistoryQuery query;
        // Must stay above the largest number of files a test imports (20000), or a list cut short
        // would pass for missing events.
        query.nLimit = 1000000;
        if (!store.List(query, &arrRows))
            return {-1, -1};
        // Rows are events, the set holds distinct scans: one scan recorded twice would give {2,
        // 1}.
        QSet<QString> setScans;
        for (const SHistoryRow& row : arrRows)
            setScans.insert(row.strSha256);
        return {static_cast<int>(arrRows.size()), static_cast<int>(setScans.size())};
    }

    QProcessEnvironment m_env;
};

// "imported 12, already there 3, failed 0" gives 12. Output without a summary gives -1, so a run
// that printed none is not taken for one that imported nothing.
int ImportedOf(const QByteArray& output)
{
    static const QRegularExpression kSummary(
        QStringLiteral("imported (\\d+), already there (\\d+), failed (\\d+)"));
    const QRegularExpressionMatch match = kSummary.match(QString::fromUtf8(output));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

TEST_P(HistoryImportTest, TwoSeatsImportingTheSameFilesAtOnceStoreEachOnce)
{
    const int nFiles = 1500;
    const QStringList arrFiles = WriteScans(nFiles);
    {
        CHistoryStore store; // made first, so that both seats meet a database that is there
        ASSERT_TRUE(store.Open(ParseHistoryAddress(m_strAddress, false))) << store.LastError().toStdString();
    }
    // Both are started before either is waited for; otherwise the second would only meet a
    // finished import.
    QProcess seats[2];
    for (QProcess& seat : seats)
        StartImport(seat, arrFiles);
    // How the files fall between the seats varies from run to run, 900 and 600 for instance, so
    // only the sum is checked.
    int nImported = 0;
    for (QProcess& seat : seats)
    {
        ASSERT_TRUE(seat.waitForFinished(240000));
        EXPECT_EQ(seat.exitCode(), 0) << seat.readAllStandardError().toStdString();
        nImported += ImportedOf(seat.readAllStandardOutput());
    }
    EXPECT_EQ(nImported, nFiles) << "each file imported by one seat, found there by the other";
    EXPECT_EQ(Counts(), std::make_pair(nFiles, nFiles)) << "one import event per scan";

    // Once more, all there already.
    QProcess again;
    StartImport(again, arrFiles);
    ASSERT_TRUE(again.waitForFinished(240000));
    EXPECT_EQ(ImportedOf(again.readAllStandardOutput()), 0);
    EXPECT_EQ(Counts(), std::make_pair(nFiles, nFiles));
}

// The parameter also becomes the end of the test name, where gtest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Databases, HistoryImportTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& caseInfo) { return std::string(caseInfo.param); });

// Takes over the helpers only: the base's TEST_P cases stay with their own suite and do not run
// again here.
class HistoryServerAwayTest : public HistoryImportTest
{
protected:
    // Imports many files; once the first batch is stored the server goes away for nAwayMs.
    void ImportWithServerAway(int nAwayMs)
    {
        const QStringList arrFiles = WriteScans(m_nFiles);
        QProcess process;
        StartImport(process, arrFiles);
        QElapsedTimer timer;
        timer.start();
        // 0 means nothing stored yet and -1 a store that could not be read just then; both keep
        // the loop polling, for at most a minute. Counts() needs the server itself, so it is asked
        // before the pause and not again until after the resume.
        while (Counts().first <= 0 && process.state() == QProcess::Running && timer.elapsed() < 60000)
            QThread::msleep(20);
        ASSERT_EQ(process.state(), QProcess::Running) << "the import ended before the server went away";
        ASSERT_TRUE(ControlPostgres("pause"));
        ASSERT_EQ(process.state(), QProcess::Running) << "the import ended while the server stopped";
        QThread::msleep(static_cast<unsigned long>(nAwayMs));
        ASSERT_TRUE(ControlPostgres("resume"));
        ASSERT_TRUE(process.waitForFinished(240000));
        // Kept in members because the process ends with this function. If an ASSERT above returns
        // early, m_nExit is still -1 and fails the exit code check of either test.
        m_nExit = process.exitCode();
        m_strOut = QString::fromUtf8(process.readAllStandardOutput());
        m_strErr = QString::fromUtf8(process.readAllStandardError());
        EXPECT_FALSE(m_strErr.contains(QStringLiteral("QPSQL"))) << "Qt's warnings on the terminal";
    }

    // Large enough that most of the import is still to come when its first batch shows up in the
    // store.
    const int m_nFiles = 20000;
    int m_nExit = -1;
    QString m_strOut;
    QString m_strErr;
};

TEST_P(HistoryServerAwayTest, ServerBackWithinTheWaitGetsEveryFile)
{
    ImportWithServerAway(3000);
    EXPECT_EQ(m_nExit, 0) << m_strErr.toStdString();
    EXPECT_EQ(ImportedOf(m_strOut.toUtf8()), m_nFiles);
    // A batch lost in the pause would leave fewer than 20000 events, one stored again after it
    // would leave more.
    EXPECT_EQ(Counts(), std::make_pair(m_nFiles, m_nFiles));
}

TEST_P(HistoryServerAwayTest, ServerAwayPastTheWaitIsSaidOnceWithTheCount)
{
    ImportWithServerAway(12000);
    EXPECT_EQ(m_nExit, 1);
    // How far the import got is not fixed, so the store's own count is the measure: with 4500
    // stored, the summary must say 4500 imported and the error output must name 15500.
    const int nStored = Counts().first;
    ASSERT_GT(nStored, 0);
    ASSERT_LT(nStored, m_nFiles);
    EXPECT_EQ(ImportedOf(m_strOut.toUtf8()), nStored);
    EXPECT_EQ(m_strErr.count(QStringLiteral("could not be stored")), 1) << m_strErr.toStdString();
    EXPECT_TRUE(m_strErr.contains(QString::number(m_nFiles - nStored))) << m_strErr.toStdString();
    // Thousands of files fail here, so a message for each would show at once.
    EXPECT_LE(m_strErr.count(u'\n'), 2) << m_strErr.toStdString();
}

// Only a database with a server can be paused, so SQLite has no case here.
INSTANTIATE_TEST_SUITE_P(Databases, HistoryServerAwayTest, ::testing::Values("postgresql"),
                         [](const auto& caseInfo) { return std::string(caseInfo.param); });

#ifndef _WIN32 // modes and another user (runuser)
// A store in a folder this user may only read (another user's, a shared one mounted
// read-only) is listed as it stands.
TEST(HistoryReadOnlyTest, StoreThatCannotBeWrittenIsListed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFolder = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(strFolder));
    const QString strFile = strFolder + QStringLiteral("/history.sqlite");
    {
        CHistoryStore store;
        ASSERT_TRUE(store.Open(ParseHistoryAddress(strFile, false))) << store.LastError().toStdString();
        for (const char* pszPlate : {"品川 300 あ 12-34", "練馬 500 い 56-78"})
            ASSERT_TRUE(store.Record(
                MakeIssueFor(MakeDiagnosisXml(QString::fromUtf8(pszPlate)), QString::fromUtf8(pszPlate))));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(strFile).constData(), 0444), 0);
    // Without write permission on the folder, no journal or other side file can be created next to
    // the database. It is given back at the end so that QTemporaryDir can remove the contents.
    ASSERT_EQ(::chmod(QFile::encodeName(strFolder).constData(), 0555), 0);
    // Root writes anything: the list is then run as a user who owns nothing here.
    QString strProgram = ReportToolPath();
    // The digits alone must find "12-34" across its hyphen and leave out "56-78".
    QStringList arrArgs{QStringLiteral("history"), QStringLiteral("list"), QStringLiteral("--plate"),
                        QStringLiteral("1234")};
    if (::geteuid() == 0)
    {
        // QTemporaryDir makes its folder for the owner alone; the other user has to pass through
        // it to reach the store.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        // The tool's path goes in before strProgram is overwritten, giving "runuser -u nobody --
        // tool history list --plate 1234". The "--" keeps runuser from reading --plate as an
        // option of its own.
        arrArgs.prepend(strProgram);
        arrArgs = QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} + arrArgs;
        strProgram = QStringLiteral("runuser");
    }
    SProcessPlace place;
    place.env.insert(QStringLiteral("KARVELLO_HISTORY"), strFile);
    place.env.insert(QStringLiteral("XDG_DATA_HOME"), strFolder);
    place.env.insert(QStringLiteral("XDG_CONFIG_HOME"), strFolder);
    // A working directory that the other user can enter as well.
    place.strWorkDir = QStringLiteral("/");
    const SProcessResult result = RunProcess(strProgram, arrArgs, 60000, place);
    EXPECT_EQ(result.nExit, 0) << result.strErr.toStdString();
    EXPECT_TRUE(result.strOut.contains(QStringLiteral("品川 300 あ 12-34"))) << result.strOut.toStdString();
    EXPECT_FALSE(result.strOut.contains(QStringLiteral("練馬")));
    EXPECT_FALSE(result.strErr.contains(QStringLiteral("readonly"))) << result.strErr.toStdString();
    // Exactly one file: listing must leave nothing beside the database.
    EXPECT_TRUE(QDir(strFolder).entryList(QDir::Files) == QStringList{QStringLiteral("history.sqlite")});
    ::chmod(QFile::encodeName(strFolder).constData(), 0755);
}
#endif

} // namespace
