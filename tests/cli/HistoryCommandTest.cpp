// The history commands of karvello-report, each run in a home of its own.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "PdfFiles.h"
#include "StringTable.h"
#include "ToolRun.h"

namespace
{
// Gives each test a temporary home with an empty history, so a test neither reads nor changes the
// history of the user running it. The runs within one test share that home: what one run records,
// the next one finds, so their order matters.
class HistoryCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps GoogleTest from running the test body, so no command runs
        // without its folders.
        ASSERT_TRUE(m_dir.isValid());
        m_place.env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        m_place.env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        m_place.env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_dir.filePath(QStringLiteral("site")));
        // A value inherited from the session must not reach the runs. Without it the store is
        // data/karvello/history.sqlite under m_dir, the path the test with the damaged store
        // relies on.
        m_place.env.remove(QStringLiteral("KARVELLO_HISTORY"));
        m_place.strWorkDir = m_dir.path();
    }

    SProcessResult Run(const QStringList& arrArgs) { return RunTool(arrArgs, m_place); }

    // Takes exit status 0 for granted, so a test that expects the listing to fail calls Run
    // itself. The check is an EXPECT because GoogleTest's ASSERT macros need a function returning
    // void; output that is not JSON comes back as an empty array.
    QJsonArray List(const QStringList& arrFilter = {})
    {
        const SProcessResult result =
            Run(QStringList{QStringLiteral("history"), QStringLiteral("list"), QStringLiteral("--json")} +
                arrFilter);
        EXPECT_EQ(result.nExit, 0) << result.strErr.toStdString();
        return QJsonDocument::fromJson(result.strOut.toUtf8()).array();
    }

    // The file is closed, and so fully written, when the function returns; the tool can read it
    // straight away.
    QString Write(const char* pszName, const QByteArray& data)
    {
        const QString strPath = m_dir.filePath(QString::fromUtf8(pszName));
        QFile file(strPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return strPath;
    }

    QTemporaryDir m_dir;
    SProcessPlace m_place;
};

TEST_F(HistoryCommandTest, ImportListShowGiveTheFilesBackExactly)
{
    // A Diagnosis outside any System makes this file fail. It stands last in the import, and the
    // two scans before it are kept all the same; only the exit status and the count tell of the
    // failure.
    const QString strFailing = Write("broken.xml", "<Report><Diagnosis/></Report>");
    SProcessResult result = Run({QStringLiteral("history"), QStringLiteral("import"),
                                 Example("compare-before.xml"), Example("compare-after.xml"), strFailing,
                                 QStringLiteral("--vehicle"), Example("sample-vehicle.vix")});
    EXPECT_EQ(result.nExit, 1);
    EXPECT_EQ(result.strOut, QStringLiteral("imported 2, already there 0, failed 1\n"));
    EXPECT_TRUE(result.strErr.contains(strFailing)) << result.strErr.toStdString();
    // Importing a file the history already has adds no row and is no error: it is counted as
    // already there and the status is 0.
    result = Run({QStringLiteral("history"), QStringLiteral("import"), Example("compare-after.xml")});
    EXPECT_EQ(result.nExit, 0);
    EXPECT_EQ(result.strOut, QStringLiteral("imported 0, already there 1, failed 0\n"));

    const QJsonArray arrRows = List();
    ASSERT_EQ(arrRows.size(), 2);
    // The after scan was both imported last and diagnosed last, so it comes first whichever of the
    // two the list is sorted by.
    const QJsonObject newest = arrRows[0].toObject();
    const QStringList arrKeys{"id",    "issuedAt", "diagnosisDate", "vin",     "plate",    "customer",
                              "maker", "vehicle",  "codes",         "systems", "issuedAs", "pending"};
    for (const QString& strKey : arrKeys)
        EXPECT_TRUE(newest.contains(strKey)) << strKey.toStdString();
    // With each key found above, equal numbers mean there is no further key: a new one in the
    // listing has to be added to arrKeys too.
    EXPECT_EQ(newest.keys().size(), arrKeys.size());
    EXPECT_EQ(newest[QStringLiteral("diagnosisDate")].toString(), QStringLiteral("2024-11-08T16:02:11"));
    EXPECT_FALSE(newest[QStringLiteral("pending")].toBool());
    // The plate comes with the --vehicle file of the import.
    EXPECT_FALSE(newest[QStringLiteral("plate")].toString().isEmpty());
    EXPECT_GT(newest[QStringLiteral("id")].toInteger(),
              arrRows[1].toObject()[QStringLiteral("id")].toInteger());

    for (int i = 0; i < 2; ++i)
    {
        const QString strId = QString::number(arrRows[i].toObject()[QStringLiteral("id")].toInteger());
        // QProcess is used directly to get the raw bytes of stdout. RunTool hands back text, which
        // could hide a change in encoding; the history has to return the file byte for byte.
        QProcess process;
        process.setProcessEnvironment(m_place.env);
        process.start(ReportToolPath(),
                      {QStringLiteral("history"), QStringLiteral("show"), strId, QStringLiteral("--xml")});
        ASSERT_TRUE(process.waitForFinished(60000));
        // Row 0 is the after scan and row 1 the before scan, the reverse of the order they were
        // imported in.
        QFile original(Example(i == 0 ? "compare-after.xml" : "compare-before.xml"));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(process.readAllStandardOutput(), original.readAll());
    }
    const QString strPdf = m_dir.filePath(QStringLiteral("shown.pdf"));
    // No --vehicle is given here, so the plate found in the PDF can only come from what the
    // history stored with the scan.
    result = Run({QStringLiteral("history"), QStringLiteral("show"),
                  QString::number(newest[QStringLiteral("id")].toInteger()), QStringLiteral("-o"), strPdf});
    EXPECT_EQ(result.nExit, 0) << result.strErr.toStdString();
    const QString strText = PdfText(strPdf);
    EXPECT_TRUE(strText.contains(newest[QStringLiteral("plate")].toString())) << strText.toStdString();
    // An output that cannot be written is told with the system's reason.
    const QString strNoFolder = m_dir.filePath(QStringLiteral("no folder/shown.pdf"));
    // The folder was never made, so opening the output fails with ENOENT. The expected wording is
    // taken from the C library instead of being typed in.
    result =
        Run({QStringLiteral("history"), QStringLiteral("show"),
             QString::number(newest[QStringLiteral("id")].toInteger()), QStringLiteral("-o"), strNoFolder});
    EXPECT_EQ(result.nExit, 1);
    EXPECT_TRUE(result.strErr.contains(strNoFolder + QStringLiteral(": ") +
                                       QString::fromLocal8Bit(std::strerror(ENOENT))))
        << result.strErr.toStdString();

    // Only two scans were stored, and neither has this number. A well-formed number that is not
    // found gives status 1, unlike the x of the usage test, which gives 2.
    result = Run(
        {QStringLiteral("history"), QStringLiteral("show"), QStringLiteral("999"), QStringLiteral("--xml")});
    EXPECT_EQ(result.nExit, 1);
    EXPECT_TRUE(result.strErr.contains(LoadString(StringId::MsgHistoryNotFound)));
}

TEST_F(HistoryCommandTest, UsageErrorsExitTwo)
{
    // In order: no subcommand, an unknown one, show without --xml or -o, an id that is not a
    // number, import without files, a limit of 0, and --previous with two files instead of one.
    // The history is empty, so show 1 also proves that usage is checked before the scan is looked
    // up; otherwise the status would be 1.
    const QStringList arrCases[] = {
        {QStringLiteral("history")},
        {QStringLiteral("history"), QStringLiteral("frobnicate")},
        {QStringLiteral("history"), QStringLiteral("show"), QStringLiteral("1")},
        {QStringLiteral("history"), QStringLiteral("show"), QStringLiteral("x"), QStringLiteral("--xml")},
        {QStringLiteral("history"), QStringLiteral("import")},
        {QStringLiteral("history"), QStringLiteral("list"), QStringLiteral("--limit"), QStringLiteral("0")},
        {QStringLiteral("compare"), QStringLiteral("--previous"), QStringLiteral("a.xml"),
         QStringLiteral("b.xml")},
    };
    for (const QStringList& arrArgs : arrCases)
        EXPECT_EQ(Run(arrArgs).nExit, 2) << arrArgs.join(u' ').toStdString();
}

TEST_F(HistoryCommandTest, CompareWithPreviousTakesTheNewestEarlierScanOfTheVehicle)
{
    // Nothing recorded yet: an error, not a comparison with nothing.
    SProcessResult result = Run({QStringLiteral("compare"), QStringLiteral("--previous"),
                                 Example("compare-after.xml"), QStringLiteral("--json")});
    EXPECT_EQ(result.nExit, 1);
    EXPECT_TRUE(result.strErr.contains(LoadString(StringId::MsgHistoryNoPrevious)))
        << result.strErr.toStdString();

    // The before scan, and one of the same vehicle diagnosed later, which is not "previous".
    QFile before(Example("compare-before.xml"));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The copy differs in its date, now 24 December and so after the compare-after scan of 8
    // November, and in an XML comment. Its codes are those of the before scan.
    QByteArray later = before.readAll();
    later.replace("2024-11-01T09:15:40", "2024-12-24T09:00:00");
    later.replace("</Report>", "<!-- later --></Report>");
    const QString strLater = Write("later.xml", later);
    // The later scan is imported last and is the newest in the history. A choice by import order,
    // or by newest date alone, would take it and fail the date check below.
    result =
        Run({QStringLiteral("history"), QStringLiteral("import"), Example("compare-before.xml"), strLater});
    ASSERT_EQ(result.nExit, 0) << result.strErr.toStdString();

    result = Run({QStringLiteral("compare"), QStringLiteral("--previous"), Example("compare-after.xml"),
                  QStringLiteral("--json")});
    ASSERT_EQ(result.nExit, 0) << result.strErr.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(result.strOut.toUtf8()).object();
    // Of 1 November and 24 December only the first lies before 8 November, so the November scan is
    // the one to be chosen.
    EXPECT_EQ(json[QStringLiteral("before")].toObject()[QStringLiteral("creationDate")].toString(),
              QStringLiteral("2024-11-01T09:15:40"));
    const SProcessResult plain = Run({QStringLiteral("compare"), Example("compare-before.xml"),
                                      Example("compare-after.xml"), QStringLiteral("--json")});
    // Finding the before file in the history must change nothing in the output: it equals,
    // character by character, that of naming both files.
    EXPECT_EQ(result.strOut, plain.strOut);
}

TEST_F(HistoryCommandTest, RenderRecordsOnlyWhenAsked)
{
    const QString strPdf = m_dir.filePath(QStringLiteral("out.pdf"));
    SProcessResult result =
        Run({QStringLiteral("render"), Example("compare-after.xml"), QStringLiteral("-o"), strPdf});
    ASSERT_EQ(result.nExit, 0) << result.strErr.toStdString();
    // The PDF was written, yet without --record the history stays empty; listing an empty history
    // still ends with status 0.
    EXPECT_EQ(List().size(), 0);
    result = Run({QStringLiteral("render"), Example("compare-after.xml"), QStringLiteral("-o"), strPdf,
                  QStringLiteral("--record"), QStringLiteral("--vehicle"), Example("sample-vehicle.vix")});
    ASSERT_EQ(result.nExit, 0) << result.strErr.toStdString();
    const QJsonArray arrRows = List();
    ASSERT_EQ(arrRows.size(), 1);
    // issuedAs joins the way of issue and the output path as given on the command line.
    EXPECT_EQ(arrRows[0].toObject()[QStringLiteral("issuedAs")].toString(), QStringLiteral("pdf:") + strPdf);
}

// With neither the store nor the outbox to be written, the PDF stands and the lost record
// is said.
TEST_F(HistoryCommandTest, RecordThatCannotBeKeptAnywhereIsSaid)
{
    const QString strBlocked = Write("blocked", "a file, not a folder");
    // The data folder is a plain file here, so no folder can be made below it. Unlike withdrawn
    // permissions, this stops an administrator's account as well.
    m_place.env.insert(QStringLiteral("XDG_DATA_HOME"), strBlocked);
    const QString strPdf = m_dir.filePath(QStringLiteral("out.pdf"));
    const SProcessResult result = Run({QStringLiteral("render"), Example("compare-after.xml"),
                                       QStringLiteral("-o"), strPdf, QStringLiteral("--record")});
    // The PDF is what the command was asked for, so a record that is lost gives a message on
    // stderr but leaves the status at 0.
    EXPECT_EQ(result.nExit, 0) << result.strErr.toStdString();
    EXPECT_EQ(PdfPages(strPdf), 1);
    EXPECT_TRUE(result.strErr.contains(QStringLiteral("render: ") + LoadString(StringId::MsgHistoryNotKept)))
        << result.strErr.toStdString();
}

// Goes through three stages that build on each other: a record made while the store is damaged, a
// listing that shows it as pending, and a listing after the damage is gone, which finds it stored.
TEST_F(HistoryCommandTest, StoreAwayLeavesRecordsPendingAndTheNextCommandSendsThem)
{
    // The history file is damaged: render --record still writes its PDF, the record waits.
    const QString strFolder = m_dir.filePath(QStringLiteral("data/karvello"));
    ASSERT_TRUE(QDir().mkpath(strFolder));
    const QString strDb = strFolder + QStringLiteral("/history.sqlite");
    {
        QFile file(strDb);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // An SQLite database starts with a fixed header text, so a file of nothing but x is
        // refused as no database. The enclosing braces close the file before the tool runs.
        file.write(QByteArray(4096, 'x'));
    }
    const QString strPdf = m_dir.filePath(QStringLiteral("out.pdf"));
    SProcessResult result = Run({QStringLiteral("render"), Example("compare-after.xml"), QStringLiteral("-o"),
                                 strPdf, QStringLiteral("--record")});
    EXPECT_EQ(result.nExit, 0) << result.strErr.toStdString();
    EXPECT_TRUE(QFile::exists(strPdf));

    // Run is called instead of List because status 1 is expected. The listing fails and names the
    // store's file, but still prints the waiting record as JSON on stdout.
    result = Run({QStringLiteral("history"), QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(result.nExit, 1) << "the store cannot be read";
    EXPECT_TRUE(result.strErr.contains(strDb)) << result.strErr.toStdString();
    const QJsonArray arrPending = QJsonDocument::fromJson(result.strOut.toUtf8()).array();
    ASSERT_EQ(arrPending.size(), 1);
    EXPECT_TRUE(arrPending[0].toObject()[QStringLiteral("pending")].toBool());
    // A waiting record has no id yet, so the key is there with null; readers of the listing must
    // allow for that.
    EXPECT_TRUE(arrPending[0].toObject()[QStringLiteral("id")].isNull());

    // Mended (here: moved aside): the next history command sends the record, once.
    ASSERT_TRUE(QFile::rename(strDb, strDb + QStringLiteral(".damaged")));
    // The first round sends the waiting record to a new store. The second shows that it is not
    // sent again: there is still one row, and it is not pending.
    for (int nRun = 0; nRun < 2; ++nRun)
    {
        const QJsonArray arrRows = List();
        ASSERT_EQ(arrRows.size(), 1);
        EXPECT_FALSE(arrRows[0].toObject()[QStringLiteral("pending")].toBool());
    }
}
} // namespace
