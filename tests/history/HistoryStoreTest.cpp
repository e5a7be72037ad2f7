// The scan history on both databases: what is stored, how it is found, the schema's
// versions, two seats at once, and a store that is away or damaged.
#include "HistoryStore.h"
#ifndef _WIN32
#include "ChildRun.h" // a child process made with fork
#endif
#include "Comparison.h"
#include "FakePrintBackend.h"
#include "FileBytes.h"
#include "HistoryOutbox.h"
#include "HistoryRecorder.h"
#include "HistoryTestSupport.h"
#include "PrintCommand.h"
#include "PrintJob.h"
#include "RecordingMessageSink.h"
#include "ReportState.h"
#include "ScopedEnv.h"
#include "StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/stat.h>

bool CreateHistorySchemaV1ForTest(QSqlDatabase db, bool bPostgres, QString* pError);

namespace
{
QString Sqlite(const QTemporaryDir& dir)
{
    return QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("history.sqlite"));
}

// One test body for both databases.
class HistoryBackendTest : public CHistoryDatabaseTest
{
protected:
    void OpenStore(CHistoryStore& store)
    {
        ASSERT_TRUE(store.Open(ParseHistoryAddress(m_strAddress, false))) << store.LastError().toStdString();
    }

    QList<SHistoryRow> ListAll(CHistoryStore& store, SHistoryQuery query = {})
    {
        query.nLimit = 100000;
        QList<SHistoryRow> arrRows;
        EXPECT_TRUE(store.List(query, &arrRows)) << store.LastError().toStdString();
        return arrRows;
    }
};

TEST_P(HistoryBackendTest, OneCopyPerFileAnEventPerIssueNewestFirstBytesExact)
{
    CHistoryStore store;
    OpenStore(store);
    const QByteArray first = MakeDiagnosisXml(QStringLiteral("a"));
    const QByteArray second = MakeDiagnosisXml(QStringLiteral("b"));
    bool bNew = false;
    ASSERT_TRUE(store.Record(MakeIssueFor(first), &bNew)) << store.LastError().toStdString();
    EXPECT_TRUE(bNew);
    ASSERT_TRUE(store.Record(MakeIssueFor(second), &bNew));
    EXPECT_TRUE(bNew);
    ASSERT_TRUE(store.Record(MakeIssueFor(first), &bNew)) << store.LastError().toStdString();
    EXPECT_FALSE(bNew) << "the same file again is an event, not a second copy";

    const QList<SHistoryRow> arrRows = ListAll(store);
    ASSERT_EQ(arrRows.size(), 3);
    EXPECT_GT(arrRows[0].nId, arrRows[1].nId);
    EXPECT_GT(arrRows[1].nId, arrRows[2].nId);
    EXPECT_EQ(arrRows[0].strSha256, arrRows[2].strSha256);

    SHistoryRow row;
    QByteArray data;
    ASSERT_TRUE(store.Fetch(arrRows[1].nId, &row, &data));
    EXPECT_EQ(data, second);
    EXPECT_FALSE(store.Fetch(arrRows[0].nId + 1000, &row, &data));
    EXPECT_TRUE(store.HasScan(HistorySha256(first)));
    EXPECT_FALSE(store.HasScan(HistorySha256("other")));
}

// The list is newest first by the time of issue: a record that waited in a seat's outbox
// comes in after newer ones, yet stands below them.
TEST_P(HistoryBackendTest, ListIsNewestFirstByTheTimeOfIssue)
{
    CHistoryStore store;
    OpenStore(store);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct
    {
        const char* pszPlate;
        qint64 nSecondsAgo;
    } arrArrivals[] = {{"yesterday", 86400}, {"today", 60}, {"waited", 3600}};
    for (const auto& arrival : arrArrivals)
    {
        SHistoryIssue issue = MakeIssueFor(MakeDiagnosisXml(QString::fromLatin1(arrival.pszPlate)));
        issue.strRegistrationNumber = QString::fromLatin1(arrival.pszPlate);
        issue.issuedAt = now.addSecs(-arrival.nSecondsAgo);
        ASSERT_TRUE(store.Record(issue)) << store.LastError().toStdString();
    }
    QStringList arrPlates;
    for (const SHistoryRow& row : ListAll(store))
        arrPlates.append(row.strRegistrationNumber);
    EXPECT_EQ(arrPlates, (QStringList{"today", "waited", "yesterday"}));
}

TEST_P(HistoryBackendTest, HostileTextInEveryFieldReadsBackExactly)
{
    const QString arrHostile[] = {
        QStringLiteral("O'Brien \"quoted\""),
        QStringLiteral("'; DROP TABLE events; --"),
        QStringLiteral("\x01\x02\t\n\r\x1b[31m\x7f end"),
        QStringLiteral("100% _wild_ !bang \\back\\"),
        QStringLiteral("  spaces around  "),
        QStringLiteral("日本語 🚗 ｶﾅ"),
        QString(),
    };
    CHistoryStore store;
    OpenStore(store);
    int nCase = 0;
    for (const QString& strText : arrHostile)
    {
        SCOPED_TRACE(strText.toStdString());
        SHistoryIssue issue = MakeIssueFor(MakeDiagnosisXml(QString::number(++nCase)));
        for (QString* pField :
             {&issue.strCustomerName, &issue.strVehicleMaker, &issue.strVehicleName,
              &issue.strRegistrationNumber, &issue.strChassisNumber, &issue.strVehicleModel,
              &issue.strCreationDate, &issue.strVIN, &issue.strManufacturer, &issue.strIssuedAs,
              &issue.strTarget, &issue.strFileName, &issue.strLogin, &issue.strHost, &issue.strCompany})
            *pField = strText;
        ASSERT_TRUE(store.Record(issue)) << store.LastError().toStdString();

        SHistoryQuery query;
        query.nLimit = 1;
        QList<SHistoryRow> arrRows;
        ASSERT_TRUE(store.List(query, &arrRows));
        ASSERT_EQ(arrRows.size(), 1);
        SHistoryRow row;
        QByteArray data;
        ASSERT_TRUE(store.Fetch(arrRows[0].nId, &row, &data));
        EXPECT_EQ(data, issue.data);
        for (const QString* pField :
             {&row.strCustomerName, &row.strVehicleMaker, &row.strVehicleName, &row.strRegistrationNumber,
              &row.strChassisNumber, &row.strVehicleModel, &row.strDiagnosisDate, &row.strVIN,
              &row.strManufacturer, &row.strIssuedAs, &row.strTarget, &row.strFileName, &row.strLogin,
              &row.strHost, &row.strCompany})
            EXPECT_EQ(*pField, strText);
        if (!strText.isEmpty())
        {
            // Found by its own text, wildcards taken literally.
            SHistoryQuery byPlate;
            byPlate.strPlate = strText;
            EXPECT_EQ(ListAll(store, byPlate).size(), 1);
        }
    }
    EXPECT_EQ(ListAll(store).size(), static_cast<qsizetype>(std::size(arrHostile)));
}

TEST_P(HistoryBackendTest, SearchFindsPartsOfTheTextIgnoringCase)
{
    CHistoryStore store;
    OpenStore(store);
    struct SVehicle
    {
        const char* pszPlate;
        const char* pszVin;
        const char* pszCustomer;
    };
    const SVehicle arrVehicles[] = {
        {"品川 300 あ 12-34", "JTDKB20U093456789", "Yamada Taro"},
        {"横浜 500 い 56-78", "WVWZZZ1JZXW000001", "Suzuki Hanako"},
        {"Shinagawa 100%", "", "yamada jiro"},
    };
    for (const SVehicle& vehicle : arrVehicles)
    {
        SHistoryIssue issue =
            MakeIssueFor(MakeDiagnosisXml(QString::fromUtf8(vehicle.pszPlate)),
                         QString::fromUtf8(vehicle.pszPlate), QString::fromUtf8(vehicle.pszVin));
        issue.strCustomerName = QString::fromUtf8(vehicle.pszCustomer);
        ASSERT_TRUE(store.Record(issue));
    }
    struct SCase
    {
        const char* pszName;
        SHistoryQuery query;
        int nExpected;
    };
    const auto Query = [](auto fnSet)
    {
        SHistoryQuery query;
        fnSet(query);
        return query;
    };
    const SCase arrCases[] = {
        {"plate part", Query([](SHistoryQuery& q) { q.strPlate = QStringLiteral("12-3"); }), 1},
        {"plate kana", Query([](SHistoryQuery& q) { q.strPlate = QStringLiteral("い"); }), 1},
        {"plate percent literal", Query([](SHistoryQuery& q) { q.strPlate = QStringLiteral("0%"); }), 1},
        {"plate underscore literal", Query([](SHistoryQuery& q) { q.strPlate = QStringLiteral("_"); }), 0},
        {"vin lower case", Query([](SHistoryQuery& q) { q.strVIN = QStringLiteral("jtdkb"); }), 1},
        {"customer any case", Query([](SHistoryQuery& q) { q.strCustomer = QStringLiteral("YAMADA"); }), 2},
        {"maker of the file", Query([](SHistoryQuery& q) { q.strMaker = QStringLiteral("maker"); }), 3},
        {"maker field", Query([](SHistoryQuery& q) { q.strMaker = QStringLiteral("カルヴェロ"); }), 3},
        {"two filters",
         Query(
             [](SHistoryQuery& q)
             {
                 q.strCustomer = QStringLiteral("yamada");
                 q.strPlate = QStringLiteral("品川");
             }),
         1},
        {"any field", Query([](SHistoryQuery& q) { q.strAny = QStringLiteral("wvw"); }), 1},
        {"vehicle identity",
         Query([](SHistoryQuery& q) { q.strVehicleKey = QStringLiteral("jtdkb20u093456789"); }), 1},
        {"chassis when no VIN", Query([](SHistoryQuery& q) { q.strVehicleKey = QStringLiteral("CH-1"); }), 1},
        {"nothing", Query([](SHistoryQuery& q) { q.strPlate = QStringLiteral("大阪"); }), 0},
    };
    for (const SCase& c : arrCases)
        EXPECT_EQ(ListAll(store, c.query).size(), c.nExpected) << c.pszName;
}

// One stored plate against the ways a clerk types it; the outbox's rows are found by the
// same rule as the store's.
TEST_P(HistoryBackendTest, PlateIsFoundHoweverItIsTyped)
{
    CHistoryStore store;
    OpenStore(store);
    const QString strOutbox = m_dir.filePath(QStringLiteral("outbox"));
    const char* const arrPlates[] = {"品川 300 あ 12-34", "練馬300う1234", "横浜 500 い 56ー78"};
    for (const char* pszPlate : arrPlates)
    {
        SHistoryIssue issue = MakeIssueFor(MakeDiagnosisXml(QString::fromUtf8(pszPlate)),
                                           QString::fromUtf8(pszPlate), QStringLiteral("JTDKB20U093456789"));
        issue.strCustomerName = QStringLiteral("ラーメン 太郎");
        ASSERT_TRUE(store.Record(issue)) << store.LastError().toStdString();
        issue.strEventId.clear();
        ASSERT_TRUE(PutInOutbox(strOutbox, issue));
    }
    struct SCase
    {
        const char* pszTyped;
        QString SHistoryQuery::*pPart;
        QStringList arrExpected; // the plates found, newest first
    };
    const QString strShinagawa = QString::fromUtf8(arrPlates[0]);
    const QString strNerima = QString::fromUtf8(arrPlates[1]);
    const QString strYokohama = QString::fromUtf8(arrPlates[2]);
    const SCase arrCases[] = {
        {"１２-３４", &SHistoryQuery::strPlate, {strNerima, strShinagawa}},
        {"1234", &SHistoryQuery::strPlate, {strNerima, strShinagawa}},
        {"12-34", &SHistoryQuery::strPlate, {strNerima, strShinagawa}},
        {"12ー34", &SHistoryQuery::strPlate, {strNerima, strShinagawa}},
        {"12‐34", &SHistoryQuery::strPlate, {strNerima, strShinagawa}},
        {"12−34", &SHistoryQuery::strPlate, {strNerima, strShinagawa}},
        {"１２－３４", &SHistoryQuery::strPlate, {strNerima, strShinagawa}},
        {"品川300", &SHistoryQuery::strPlate, {strShinagawa}},
        {"品川　３００", &SHistoryQuery::strPlate, {strShinagawa}},
        {"300あ", &SHistoryQuery::strPlate, {strShinagawa}},
        {" 300 う ", &SHistoryQuery::strPlate, {strNerima}},
        {"5678", &SHistoryQuery::strPlate, {strYokohama}},
        {"56-78", &SHistoryQuery::strPlate, {strYokohama}},
        {"品川301", &SHistoryQuery::strPlate, {}},
        {"ｊｔｄｋｂ２０", &SHistoryQuery::strVIN, {strYokohama, strNerima, strShinagawa}},
        {"ラーメン太郎", &SHistoryQuery::strCustomer, {strYokohama, strNerima, strShinagawa}},
        // The long-vowel mark is a hyphen only between digits.
        {"ラメン", &SHistoryQuery::strCustomer, {}},
        {"ＭＡＫＥＲ", &SHistoryQuery::strMaker, {strYokohama, strNerima, strShinagawa}},
        {"あ1234", &SHistoryQuery::strAny, {strShinagawa}},
        {"%", &SHistoryQuery::strPlate, {}},
        {"\\", &SHistoryQuery::strPlate, {}},
    };
    for (const SCase& c : arrCases)
    {
        SHistoryQuery query;
        query.*c.pPart = QString::fromUtf8(c.pszTyped);
        QStringList arrStored;
        for (const SHistoryRow& row : ListAll(store, query))
            arrStored.append(row.strRegistrationNumber);
        EXPECT_EQ(arrStored, c.arrExpected) << "stored, typed " << c.pszTyped;
        QStringList arrWaiting;
        for (const SHistoryRow& row : PendingRows(strOutbox, query))
            arrWaiting.append(row.strRegistrationNumber);
        EXPECT_EQ(arrWaiting, c.arrExpected) << "waiting, typed " << c.pszTyped;
    }
    // The vehicle's identity (compare with the previous scan) by the same rule.
    SHistoryQuery query;
    query.strVehicleKey = QStringLiteral("jtdkb20u０９３４５６７８９");
    EXPECT_EQ(ListAll(store, query).size(), 3);
    EXPECT_EQ(PendingRows(strOutbox, query).size(), 3);
    qint64 nPrevious = 0;
    EXPECT_TRUE(store.FindPrevious(QStringLiteral("ＪＴＤＫＢ２０Ｕ０９３４５６７８９"),
                                   QStringLiteral("2030-01-01T00:00:00"), &nPrevious));
}

// A filtered list with a limit is the newest N by the time of issue, whether a record
// reached the store late (from a seat's outbox) or still waits in this one.
TEST_P(HistoryBackendTest, LimitedListIsTheNewestByTheTimeOfIssue)
{
    CHistoryStore store;
    OpenStore(store);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString strOutbox = m_dir.filePath(QStringLiteral("outbox"));
    const auto Issue = [&](int n, qint64 nMinutesAgo)
    {
        SHistoryIssue issue =
            MakeIssueFor(MakeDiagnosisXml(QString::number(n)), QStringLiteral("品川 300 あ %1").arg(n));
        issue.issuedAt = now.addSecs(-60 * nMinutesAgo);
        return issue;
    };
    // 1 to 5 issued in the last minutes; 6 to 8 issued hours ago reach the store after them.
    for (int n = 1; n <= 5; ++n)
        ASSERT_TRUE(store.Record(Issue(n, 10 - n)));
    for (int n = 6; n <= 8; ++n)
        ASSERT_TRUE(store.Record(Issue(n, 600 - n)));
    // Waiting here: one older than all, one newer than all.
    ASSERT_TRUE(PutInOutbox(strOutbox, Issue(9, 2000)));
    ASSERT_TRUE(PutInOutbox(strOutbox, Issue(10, 0)));

    SHistoryQuery query;
    query.strPlate = QStringLiteral("品川");
    query.nLimit = 5;
    QList<SHistoryRow> arrRows;
    ASSERT_TRUE(store.List(query, &arrRows));
    QStringList arrPlates;
    for (const SHistoryRow& row : arrRows)
        arrPlates.append(row.strRegistrationNumber.section(u' ', -1));
    EXPECT_EQ(arrPlates, (QStringList{"5", "4", "3", "2", "1"}));

    ASSERT_TRUE(ListHistory(&store, strOutbox, query, &arrRows));
    arrPlates.clear();
    for (const SHistoryRow& row : arrRows)
        arrPlates.append(row.strRegistrationNumber.section(u' ', -1));
    EXPECT_EQ(arrPlates, (QStringList{"10", "5", "4", "3", "2"}));
    EXPECT_TRUE(arrRows[0].bPending);
    query.nLimit = 10;
    ASSERT_TRUE(ListHistory(nullptr, strOutbox, query, &arrRows));
    EXPECT_EQ(arrRows.size(), 2) << "the store away: what waits";
}

TEST_P(HistoryBackendTest, PreviousScanIsTheNewestDiagnosedEarlier)
{
    CHistoryStore store;
    OpenStore(store);
    const char* arrDates[] = {"2024-01-10T09:00:00", "2024-03-01T09:00:00", "2024-02-01T09:00:00"};
    QList<qint64> arrIds;
    for (const char* pszDate : arrDates)
    {
        const QString strDate = QString::fromLatin1(pszDate);
        ASSERT_TRUE(store.Record(MakeIssueFor(MakeDiagnosisXml(strDate, strDate), QStringLiteral("P"),
                                              QStringLiteral("VIN1"), strDate)));
        arrIds.append(ListAll(store).first().nId);
    }
    // Another vehicle, later, never chosen.
    ASSERT_TRUE(store.Record(MakeIssueFor(MakeDiagnosisXml(QStringLiteral("x")), QStringLiteral("P"),
                                          QStringLiteral("VIN2"), QStringLiteral("2024-02-20T00:00:00"))));
    struct SCase
    {
        const char* pszAfter;
        qint64 nExpected; // 0: none
    };
    const SCase arrCases[] = {
        {"2024-03-05T00:00:00", arrIds[1]},
        {"2024-02-15T00:00:00", arrIds[2]},
        {"2024-1-10T9:00:01", arrIds[0]},
        {"2024-01-10T09:00:00", 0},
        {"not a date", 0},
    };
    for (const SCase& c : arrCases)
    {
        qint64 nId = 0;
        const bool bFound = store.FindPrevious(QStringLiteral("vin1"), QString::fromLatin1(c.pszAfter), &nId);
        EXPECT_EQ(bFound, c.nExpected != 0) << c.pszAfter;
        if (bFound)
        {
            EXPECT_EQ(nId, c.nExpected) << c.pszAfter;
        }
    }
}

TEST_P(HistoryBackendTest, EarlierScansComeEachOnceNewestDiagnosisFirst)
{
    CHistoryStore store;
    OpenStore(store);
    const QString strJan = QStringLiteral("2024-01-10T09:00:00");
    const QString strFeb = QStringLiteral("2024-02-01T09:00:00");
    const QString strMar = QStringLiteral("2024-03-01T09:00:00");
    for (const QString& strDate : {strJan, strMar, strFeb})
        ASSERT_TRUE(store.Record(MakeIssueFor(MakeDiagnosisXml(strDate, strDate), QStringLiteral("P"),
                                              QStringLiteral("VIN1"), strDate)));
    // February's file issued again: still one scan, shown by its latest issue.
    ASSERT_TRUE(store.Record(MakeIssueFor(MakeDiagnosisXml(strFeb, strFeb), QStringLiteral("P2"),
                                          QStringLiteral("VIN1"), strFeb)));
    const qint64 nReissue = ListAll(store).first().nId;
    ASSERT_TRUE(store.Record(MakeIssueFor(MakeDiagnosisXml(QStringLiteral("x")), QStringLiteral("P"),
                                          QStringLiteral("VIN2"), QStringLiteral("2024-01-01T00:00:00"))));

    QList<SHistoryRow> arrRows;
    ASSERT_TRUE(store.ListEarlier(QStringLiteral("vin1"), strMar, 10, &arrRows))
        << store.LastError().toStdString();
    ASSERT_EQ(arrRows.size(), 2);
    EXPECT_EQ(arrRows[0].strDiagnosisDate, strFeb);
    EXPECT_EQ(arrRows[0].nId, nReissue);
    EXPECT_EQ(arrRows[0].strRegistrationNumber, QStringLiteral("P2"));
    EXPECT_EQ(arrRows[1].strDiagnosisDate, strJan);
    // The scan before is the first of them.
    qint64 nPrevious = 0;
    ASSERT_TRUE(store.FindPrevious(QStringLiteral("VIN1"), strMar, &nPrevious));
    EXPECT_EQ(nPrevious, nReissue);

    ASSERT_TRUE(
        store.ListEarlier(QStringLiteral("VIN1"), QStringLiteral("2025-01-01T00:00:00"), 1, &arrRows));
    ASSERT_EQ(arrRows.size(), 1);
    EXPECT_EQ(arrRows[0].strDiagnosisDate, strMar);
    ASSERT_TRUE(store.ListEarlier(QString(), strMar, 10, &arrRows));
    EXPECT_TRUE(arrRows.isEmpty());
}

TEST_P(HistoryBackendTest, PreviousSchemaIsUpgradedAndItsRecordsKept)
{
    {
        // The database as the first version of the history made it, with one record.
        const SHistoryLocation location = ParseHistoryAddress(m_strAddress, false);
        QSqlDatabase db = QSqlDatabase::addDatabase(
            IsPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        if (IsPostgres())
        {
            db.setHostName(location.strHost);
            db.setPort(location.nPort);
            db.setUserName(location.strUser);
            db.setDatabaseName(location.strDatabase);
        }
        else
            db.setDatabaseName(location.strSqliteFile);
        ASSERT_TRUE(db.open());
        QString strError;
        ASSERT_TRUE(CreateHistorySchemaV1ForTest(db, IsPostgres(), &strError)) << strError.toStdString();
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(
            QStringLiteral("INSERT INTO scans (sha256, data, xml_size, diagnosis_date, date_key, vin, "
                           "manufacturer, systems, codes) VALUES ('%1', '', 0, '2020-01-01T00:00:00', "
                           "'2020-01-01T00:00:00', 'OLDVIN', 'OldMaker', 1, 0)")
                .arg(QString::fromLatin1(HistorySha256(qCompress(QByteArray()))))));
        ASSERT_TRUE(query.exec(QStringLiteral(
            "INSERT INTO events (event_id, scan_id, issued_at, issued_as, target, login, "
            "host, company, customer, vehicle_maker, vehicle_name, plate, chassis, model, "
            "vehicle_key) SELECT 'e1', id, '2020-01-01T00:00:00.000Z', 'print', 'q', 'u', "
            "'h', 'c', 'Old Customer', 'M', 'N', 'Old Plate 1', 'C', 'X', 'oldvin' FROM scans")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));

    CHistoryStore store;
    OpenStore(store);
    EXPECT_EQ(store.SchemaVersion(), CHistoryStore::kSchemaVersion);
    EXPECT_FALSE(store.IsReadOnly());
    SHistoryQuery query;
    query.strPlate = QStringLiteral("ｏｌｄｐｌａｔｅ１");
    const QList<SHistoryRow> arrRows = ListAll(store, query);
    ASSERT_EQ(arrRows.size(), 1) << "the old rows get their normalised texts";
    EXPECT_EQ(arrRows[0].strCustomerName, QStringLiteral("Old Customer"));
    ASSERT_TRUE(store.Record(MakeIssueFor(MakeDiagnosisXml(QStringLiteral("new")))));
    EXPECT_EQ(ListAll(store).size(), 2);
}

TEST_P(HistoryBackendTest, NewerSchemaOpensReadOnlyWithAMessage)
{
    {
        CHistoryStore store;
        OpenStore(store);
        ASSERT_TRUE(store.Record(MakeIssueFor(MakeDiagnosisXml(QStringLiteral("a")))));
    }
    {
        const SHistoryLocation location = ParseHistoryAddress(m_strAddress, false);
        QSqlDatabase db = QSqlDatabase::addDatabase(
            IsPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), QStringLiteral("future"));
        db.setHostName(location.strHost);
        db.setPort(location.nPort);
        db.setUserName(location.strUser);
        db.setDatabaseName(IsPostgres() ? location.strDatabase : location.strSqliteFile);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(
            QSqlQuery(db).exec(QStringLiteral("UPDATE meta SET value = '99' WHERE key = 'schema_version'")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("future"));

    CHistoryStore store;
    OpenStore(store);
    EXPECT_TRUE(store.IsReadOnly());
    EXPECT_EQ(store.Notice(), LoadString(StringId::MsgHistoryNewerSchema));
    EXPECT_FALSE(store.Notice().isEmpty());
    EXPECT_EQ(ListAll(store).size(), 1);
    EXPECT_FALSE(store.Record(MakeIssueFor(MakeDiagnosisXml(QStringLiteral("b")))));
    EXPECT_EQ(ListAll(store).size(), 1);
}

TEST_P(HistoryBackendTest, TwoSeatsRecordingAtOnceLoseNothing)
{
    {
        // Made first, so that both seats meet a database that is there.
        CHistoryStore store;
        OpenStore(store);
    }
    QProcess seats[2];
    for (int i = 0; i < 2; ++i)
        seats[i].start(QStringLiteral(KARVELLO_RECORD_HELPER),
                       {m_strAddress, QStringLiteral("seat%1-").arg(i), QStringLiteral("200")});
    for (QProcess& seat : seats)
    {
        ASSERT_TRUE(seat.waitForFinished(240000));
        EXPECT_EQ(seat.exitCode(), 0) << seat.readAllStandardError().toStdString();
    }
    CHistoryStore store;
    OpenStore(store);
    const QList<SHistoryRow> arrRows = ListAll(store);
    EXPECT_EQ(arrRows.size(), 400);
    QSet<QString> setPlates;
    for (const SHistoryRow& row : arrRows)
        setPlates.insert(row.strRegistrationNumber);
    EXPECT_EQ(setPlates.size(), 400);
}

TEST_P(HistoryBackendTest, OutboxRecordIsSentOnceEvenWhenSentTwice)
{
    const QString strOutbox = m_dir.filePath(QStringLiteral("outbox"));
    const SHistoryIssue issue = MakeIssueFor(MakeDiagnosisXml(QStringLiteral("waiting")));
    ASSERT_TRUE(PutInOutbox(strOutbox, issue));
    const QList<SOutboxEntry> arrWaiting = ReadOutbox(strOutbox);
    ASSERT_EQ(arrWaiting.size(), 1);
    EXPECT_EQ(arrWaiting[0].issue.data, issue.data);
    EXPECT_EQ(PendingRow(arrWaiting[0]).strRegistrationNumber, issue.strRegistrationNumber);
    // A copy as a crash between storing and removing would leave it.
    ASSERT_TRUE(QFile::copy(arrWaiting[0].strFile, m_dir.filePath(QStringLiteral("copy.json"))));

    CHistoryStore store;
    OpenStore(store);
    int nLeft = -1;
    EXPECT_EQ(SendOutbox(store, strOutbox, &nLeft), 1);
    EXPECT_EQ(nLeft, 0);
    EXPECT_TRUE(QDir(strOutbox).isEmpty());
    ASSERT_TRUE(QFile::rename(m_dir.filePath(QStringLiteral("copy.json")), arrWaiting[0].strFile));
    EXPECT_EQ(SendOutbox(store, strOutbox), 1);
    const QList<SHistoryRow> arrRows = ListAll(store);
    ASSERT_EQ(arrRows.size(), 1);
    SHistoryRow row;
    QByteArray data;
    ASSERT_TRUE(store.Fetch(arrRows[0].nId, &row, &data));
    EXPECT_EQ(data, issue.data);
    EXPECT_EQ(row.strIssuedAt, issue.issuedAt.toString(Qt::ISODateWithMs));
}

INSTANTIATE_TEST_SUITE_P(Databases, HistoryBackendTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& caseInfo) { return std::string(caseInfo.param); });

// The print path: a report that went out is recorded; the store never stops a print.
class HistoryPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_state.CreateReportFonts();
        m_state.m_strCompanyInfoFile = m_dir.filePath(QStringLiteral("CompanyInfo.cix"));
        m_strOutbox = m_dir.filePath(QStringLiteral("outbox"));
        SetReportIssuedHandler([](const SReportInput& input, const QString& strPrinter)
                               { return RecordIssuedReport(input, QStringLiteral("print"), strPrinter); });
    }
    void TearDown() override
    {
        SetReportIssuedHandler({});
        SetProgramHistoryRecorder(nullptr);
    }

    void UseHistory(const QString& strAddress)
    {
        SetProgramHistoryRecorder(
            std::make_unique<CHistoryRecorder>(ParseHistoryAddress(strAddress, false), m_strOutbox));
    }

    // Prints a file of its own; true when it went out without a message.
    bool PrintOne(const QString& strTag)
    {
        const QString strPath = m_dir.filePath(strTag + QStringLiteral(".xml"));
        QFile file(strPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(MakeDiagnosisXml(strTag));
        file.close();
        m_state.m_strDiagFile = strPath;
        m_state.m_strRegistrationNumber = strTag;
        CFakePrintBackend backend;
        CRecordingMessageSink messages;
        RunPrintCommand(m_state, backend, messages);
        return messages.m_arrMessages.isEmpty() && backend.m_arrCalls.contains(QStringLiteral("EndDoc"));
    }

    // The state's report compared with the before file as loaded in beforeDoc, the
    // comparison holding the bytes beforeDoc was read from.
    SReportInput ComparedWith(const CXmlDocDtc& beforeDoc, const QString& strBefore)
    {
        auto pComparison = std::make_shared<CComparison>();
        pComparison->Build(beforeDoc, *m_state.m_pDiagDoc);
        pComparison->m_strBeforeFile = strBefore;
        SReportInput compared = m_state.MakeInput();
        compared.pComparison = pComparison;
        return compared;
    }

    // The plates of the stored rows as the list shows them, newest first.
    QStringList ListedPlates(const QString& strAddress)
    {
        CHistoryStore store;
        EXPECT_TRUE(store.Open(ParseHistoryAddress(strAddress, false))) << store.LastError().toStdString();
        QList<SHistoryRow> arrRows;
        EXPECT_TRUE(store.List({}, &arrRows));
        QStringList arrPlates;
        for (const SHistoryRow& row : arrRows)
            arrPlates.append(row.strRegistrationNumber);
        return arrPlates;
    }

    QTemporaryDir m_dir;
    QString m_strOutbox;
    CReportState m_state;
};

TEST_F(HistoryPrintTest, PrintedReportIsRecordedWithItsFieldsAndCancelledOneIsNot)
{
    UseHistory(Sqlite(m_dir));
    m_state.m_strCustomerName = QStringLiteral("山田");
    ASSERT_TRUE(PrintOne(QStringLiteral("printed")));

    m_state.m_strDiagFile = m_dir.filePath(QStringLiteral("printed.xml"));
    CFakePrintBackend cancelled;
    cancelled.m_arrDialogSteps = {{SFakeDialogStep::kCancel, {}}};
    CRecordingMessageSink messages;
    RunPrintCommand(m_state, cancelled, messages);

    CHistoryStore store;
    ASSERT_TRUE(store.Open(ParseHistoryAddress(Sqlite(m_dir), false)));
    QList<SHistoryRow> arrRows;
    ASSERT_TRUE(store.List({}, &arrRows));
    ASSERT_EQ(arrRows.size(), 1);
    EXPECT_EQ(arrRows[0].strCustomerName, QStringLiteral("山田"));
    EXPECT_EQ(arrRows[0].strRegistrationNumber, QStringLiteral("printed"));
    EXPECT_EQ(arrRows[0].strIssuedAs, QStringLiteral("print"));
    EXPECT_EQ(arrRows[0].strVIN, QStringLiteral("JT123"));
    EXPECT_EQ(arrRows[0].nCodes, 2);
    EXPECT_EQ(arrRows[0].strFileName, QStringLiteral("printed.xml"));
}

// The preview stays open while the tester writes the next scan under the same name, or
// the file is cleared away: what is recorded is what the report was made from.
TEST_F(HistoryPrintTest, RecordHoldsTheBytesTheReportWasMadeFrom)
{
    UseHistory(Sqlite(m_dir));
    const QString strPath = m_dir.filePath(QStringLiteral("scan.xml"));
    const QByteArray issued =
        MakeDiagnosisXml(QStringLiteral("issued"), QStringLiteral("2024-05-01T10:00:00"));
    const QByteArray later = MakeDiagnosisXml(QStringLiteral("later"), QStringLiteral("2024-06-01T10:00:00"));
    for (const bool bRemoved : {false, true})
    {
        WriteFile(strPath, issued);
        m_state.m_strDiagFile = strPath;
        ASSERT_EQ(LoadDiagnosisForPrint(m_state), 0);
        if (bRemoved)
            ASSERT_TRUE(QFile::remove(strPath));
        else
            WriteFile(strPath, later);
        ASSERT_TRUE(RecordIssuedReport(m_state.MakeInput(), QStringLiteral("pdf"),
                                       m_dir.filePath(QStringLiteral("out.pdf"))));
    }
    // A comparison's before file likewise.
    const QString strBefore = m_dir.filePath(QStringLiteral("before.xml"));
    const QByteArray before =
        MakeDiagnosisXml(QStringLiteral("before"), QStringLiteral("2024-04-01T10:00:00"));
    WriteFile(strBefore, before);
    CXmlDocDtc beforeDoc(strBefore);
    ASSERT_TRUE(beforeDoc.Load());
    WriteFile(strPath, issued);
    ASSERT_EQ(LoadDiagnosisForPrint(m_state), 0);
    const SReportInput compared = ComparedWith(beforeDoc, strBefore);
    WriteFile(strBefore, later);
    ASSERT_TRUE(
        RecordIssuedReport(compared, QStringLiteral("pdf"), m_dir.filePath(QStringLiteral("out.pdf"))));
    CHistoryStore store;
    ASSERT_TRUE(store.Open(ParseHistoryAddress(Sqlite(m_dir), false)));
    QList<SHistoryRow> arrRows;
    ASSERT_TRUE(store.List({}, &arrRows));
    ASSERT_EQ(arrRows.size(), 4) << "a removed file is recorded too";
    QList<QByteArray> arrStored;
    for (const SHistoryRow& row : arrRows)
    {
        SHistoryRow fetched;
        QByteArray data;
        ASSERT_TRUE(store.Fetch(row.nId, &fetched, &data));
        arrStored.append(data);
        EXPECT_EQ(fetched.strDiagnosisDate,
                  QString::fromUtf8(data.mid(data.indexOf("<CreationDate>") + 14, 19)));
    }
    EXPECT_EQ(arrStored.count(issued), 3);
    EXPECT_EQ(arrStored.count(before), 1);
    EXPECT_EQ(arrStored.count(later), 0);
    EXPECT_TRUE(ReadOutbox(m_strOutbox).isEmpty());
}

// A comparison whose before scan came without its bytes records the after scan alone:
// the before file on disk may be another scan by now, and is never read for the record.
TEST_F(HistoryPrintTest, BeforeFileIsRecordedOnlyFromTheBytesItWasComparedFrom)
{
    UseHistory(Sqlite(m_dir));
    const QString strBefore = m_dir.filePath(QStringLiteral("before.xml"));
    WriteFile(strBefore, MakeDiagnosisXml(QStringLiteral("before"), QStringLiteral("2024-04-01T10:00:00")));
    CXmlDocDtc beforeDoc(strBefore);
    ASSERT_TRUE(beforeDoc.Load());
    const QString strPath = m_dir.filePath(QStringLiteral("after.xml"));
    const QByteArray after = MakeDiagnosisXml(QStringLiteral("after"), QStringLiteral("2024-05-01T10:00:00"));
    WriteFile(strPath, after);
    m_state.m_strDiagFile = strPath;
    ASSERT_EQ(LoadDiagnosisForPrint(m_state), 0);
    SReportInput compared = ComparedWith(beforeDoc, strBefore);
    auto pWithoutBytes = std::make_shared<CComparison>(*compared.pComparison);
    pWithoutBytes->m_arrBeforeData.clear();
    compared.pComparison = pWithoutBytes;
    ASSERT_TRUE(
        RecordIssuedReport(compared, QStringLiteral("pdf"), m_dir.filePath(QStringLiteral("out.pdf"))));
    CHistoryStore store;
    ASSERT_TRUE(store.Open(ParseHistoryAddress(Sqlite(m_dir), false)));
    QList<SHistoryRow> arrRows;
    ASSERT_TRUE(store.List({}, &arrRows));
    ASSERT_EQ(arrRows.size(), 1);
    SHistoryRow fetched;
    QByteArray data;
    ASSERT_TRUE(store.Fetch(arrRows[0].nId, &fetched, &data));
    EXPECT_EQ(data, after);
}

TEST_F(HistoryPrintTest, DamagedDatabaseIsRefusedWithAMessageAndPrintsGoOn)
{
    const QString strFile = m_dir.filePath(QStringLiteral("history.sqlite"));
    const QByteArray damaged = QByteArray("this is not a database\n").repeated(300);
    {
        QFile file(strFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    CHistoryStore store;
    EXPECT_FALSE(store.Open(ParseHistoryAddress(Sqlite(m_dir), false)));
    EXPECT_TRUE(store.LastError().contains(strFile)) << store.LastError().toStdString();
    EXPECT_TRUE(store.LastError().contains(QStringLiteral("not a database")))
        << store.LastError().toStdString();

    UseHistory(Sqlite(m_dir));
    EXPECT_TRUE(PrintOne(QStringLiteral("one")));
    EXPECT_TRUE(PrintOne(QStringLiteral("two")));
    EXPECT_EQ(ReadOutbox(m_strOutbox).size(), 2);
    QFile file(strFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged) << "a damaged history is never written over";
}

TEST_F(HistoryPrintTest, ServerAwayPrintsGoOnRecordsWaitThenAreSentOnce)
{
    KARVELLO_REQUIRE_POSTGRES();
    const QString strAddress = MakePostgresDatabase();
    UseHistory(strAddress);
    ASSERT_TRUE(PrintOne(QStringLiteral("before")));
    EXPECT_TRUE(ReadOutbox(m_strOutbox).isEmpty());

    ASSERT_TRUE(ControlPostgres("pause"));
    // The running program's connection is gone with the server; a new run cannot connect.
    for (const char* pszTag : {"away1", "away2"})
        EXPECT_TRUE(PrintOne(QString::fromLatin1(pszTag)));
    UseHistory(strAddress);
    EXPECT_TRUE(PrintOne(QStringLiteral("away3")));
    const bool bResumed = ControlPostgres("resume");
    ASSERT_TRUE(bResumed);
    EXPECT_EQ(ReadOutbox(m_strOutbox).size(), 3);

    // The next start sends them; a second start finds nothing left to send.
    for (int nRun = 0; nRun < 2; ++nRun)
    {
        CHistoryRecorder recorder(ParseHistoryAddress(strAddress, false), m_strOutbox);
        recorder.SendWaiting();
    }
    EXPECT_TRUE(ReadOutbox(m_strOutbox).isEmpty());
    CHistoryStore store;
    ASSERT_TRUE(store.Open(ParseHistoryAddress(strAddress, false)));
    QList<SHistoryRow> arrRows;
    ASSERT_TRUE(store.List({}, &arrRows));
    QStringList arrPlates;
    for (const SHistoryRow& row : arrRows)
        arrPlates.append(row.strRegistrationNumber);
    arrPlates.sort();
    EXPECT_EQ(arrPlates, (QStringList{"away1", "away2", "away3", "before"}));
}

// What waited is older than the report that finds the store back, and is stored before it.
TEST_F(HistoryPrintTest, WaitingRecordsAreStoredBeforeTheNextOne)
{
    const QString strDamaged = m_dir.filePath(QStringLiteral("damaged.sqlite"));
    WriteFile(strDamaged, QByteArray("this is not a database\n").repeated(300));
    UseHistory(QStringLiteral("sqlite:") + strDamaged);
    ASSERT_TRUE(PrintOne(QStringLiteral("first")));
    EXPECT_EQ(ReadOutbox(m_strOutbox).size(), 1);

    UseHistory(Sqlite(m_dir));
    ASSERT_TRUE(PrintOne(QStringLiteral("second")));
    EXPECT_TRUE(ReadOutbox(m_strOutbox).isEmpty());
    EXPECT_EQ(ListedPlates(Sqlite(m_dir)), (QStringList{"second", "first"}));
}

// A record that can be kept neither in the store nor in the outbox is lost: the print
// stands, and the print command says so.
TEST_F(HistoryPrintTest, RecordThatCannotBeKeptAnywhereIsSaidAndThePrintStands)
{
    const QString strBlocked = m_dir.filePath(QStringLiteral("blocked"));
    WriteFile(strBlocked, "a file, not a folder");
    m_strOutbox = strBlocked + QStringLiteral("/outbox");
    UseHistory(QStringLiteral("sqlite:") + strBlocked + QStringLiteral("/history.sqlite"));
    const QString strPath = m_dir.filePath(QStringLiteral("lost.xml"));
    WriteFile(strPath, MakeDiagnosisXml(QStringLiteral("lost")));
    m_state.m_strDiagFile = strPath;
    CFakePrintBackend backend;
    CRecordingMessageSink messages;
    RunPrintCommand(m_state, backend, messages);
    EXPECT_TRUE(backend.m_arrCalls.contains(QStringLiteral("EndDoc")));
    EXPECT_EQ(messages.m_arrMessages, QList<int>{StringId::MsgHistoryNotKept});
}

// A server that comes back while the program runs gets what waited with the next report.
TEST_F(HistoryPrintTest, ServerBackInTheSameRunGetsWhatWaitedWithTheNextReport)
{
    KARVELLO_REQUIRE_POSTGRES();
    const QString strAddress = MakePostgresDatabase();
    UseHistory(strAddress);
    ProgramHistoryRecorder()->SetRetryInterval(0);
    ASSERT_TRUE(PrintOne(QStringLiteral("before")));
    ASSERT_TRUE(ControlPostgres("pause"));
    EXPECT_TRUE(PrintOne(QStringLiteral("away")));
    ASSERT_TRUE(ControlPostgres("resume"));
    EXPECT_EQ(ReadOutbox(m_strOutbox).size(), 1);

    ASSERT_TRUE(PrintOne(QStringLiteral("back")));
    EXPECT_TRUE(ReadOutbox(m_strOutbox).isEmpty());
    EXPECT_EQ(ListedPlates(strAddress), (QStringList{"back", "away", "before"}));
}

TEST(HistoryPlaceTest, DefaultFileAndFolderArePrivateToTheUser)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CScopedEnv data("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    CScopedEnv config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    CScopedEnv site("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("site")).toLocal8Bit());
    CScopedEnv history("KARVELLO_HISTORY", QByteArray());
    const SHistoryLocation location = LocateHistory();
    ASSERT_EQ(location.eKind, SHistoryLocation::kSqlite);
    EXPECT_EQ(location.strSqliteFile, dir.filePath(QStringLiteral("data/karvello/history.sqlite")));
    CHistoryStore store;
    ASSERT_TRUE(store.Open(location)) << store.LastError().toStdString();
    ASSERT_TRUE(store.Record(MakeIssueFor(MakeDiagnosisXml(QStringLiteral("a")))));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(location.strSqliteFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QStringLiteral("data/karvello"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(PutInOutbox(HistoryOutboxFolder(), MakeIssueFor("x")));
    ASSERT_EQ(::stat(QFile::encodeName(HistoryOutboxFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

#ifndef _WIN32 // group modes and owners
// A store made in a folder its group may write is that group's, with its journal files;
// anywhere else it stays the user's own.
TEST(HistoryPlaceTest, StoreInAGroupFolderIsSharedWithTheGroup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Root may give the folder any group; another user one of its own.
    const gid_t gid = ::geteuid() == 0 ? 100 : ::getegid();
    struct SCase
    {
        const char* pszFolder;
        mode_t folderMode;
        mode_t expectedMode;
        bool bFolderGroup;
    };
    const SCase arrCases[] = {
        {"setgid", 02770, 0660, true},
        {"group", 0770, 0660, true},
        {"private", 0700, 0600, false},
        {"others read", 0755, 0600, false},
    };
    for (const SCase& c : arrCases)
    {
        const QString strFolder = dir.filePath(QLatin1String(c.pszFolder));
        ASSERT_TRUE(QDir().mkpath(strFolder));
        const QByteArray folder = QFile::encodeName(strFolder);
        ASSERT_EQ(::chown(folder.constData(), static_cast<uid_t>(-1), gid), 0);
        ASSERT_EQ(::chmod(folder.constData(), c.folderMode), 0);
        const QString strFile = strFolder + QStringLiteral("/history.sqlite");
        CHistoryStore store;
        ASSERT_TRUE(store.Open(ParseHistoryAddress(strFile, false))) << store.LastError().toStdString();
        ASSERT_TRUE(store.Record(MakeIssueFor(MakeDiagnosisXml(QLatin1String(c.pszFolder)))));
        // While the store is open its journal files are there.
        for (const char* pszSuffix : {"", "-wal", "-shm"})
        {
            struct stat st
            {
            };
            const QString strPath = strFile + QLatin1String(pszSuffix);
            ASSERT_EQ(::stat(QFile::encodeName(strPath).constData(), &st), 0) << c.pszFolder << pszSuffix;
            EXPECT_EQ(st.st_mode & 07777, c.expectedMode) << c.pszFolder << pszSuffix;
            if (c.bFolderGroup)
            {
                EXPECT_EQ(st.st_gid, gid) << c.pszFolder << pszSuffix;
            }
        }
    }
}
#endif

TEST(HistoryPlaceTest, AddressComesFromEnvironmentThenUserThenSiteFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto WriteConf = [&](const QString& strFolder, const QByteArray& line)
    {
        QDir().mkpath(dir.filePath(strFolder + QStringLiteral("/karvello")));
        QFile file(dir.filePath(strFolder + QStringLiteral("/karvello/karvello.conf")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[history]\ndatabase=" + line + "\n");
    };
    CScopedEnv config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("user")).toLocal8Bit());
    CScopedEnv site("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("site")).toLocal8Bit());
    CScopedEnv history("KARVELLO_HISTORY", QByteArray());
    WriteConf(QStringLiteral("site"), "postgresql://db.site:5433/shop?sslmode=require");
    SHistoryLocation location = LocateHistory();
    EXPECT_EQ(location.eKind, SHistoryLocation::kPostgres);
    EXPECT_EQ(location.strHost, QStringLiteral("db.site"));
    EXPECT_EQ(location.nPort, 5433);
    EXPECT_EQ(location.strDatabase, QStringLiteral("shop"));
    EXPECT_TRUE(location.arrOptions.contains(QStringLiteral("sslmode=require")));
    EXPECT_TRUE(location.strError.isEmpty());

    WriteConf(QStringLiteral("user"), "postgresql://clerk@db.user/shop");
    location = LocateHistory();
    EXPECT_EQ(location.strHost, QStringLiteral("db.user"));
    EXPECT_EQ(location.strUser, QStringLiteral("clerk"));

    qputenv("KARVELLO_HISTORY", "postgresql://u:secret@db.env/shop");
    location = LocateHistory();
    EXPECT_EQ(location.strHost, QStringLiteral("db.env"));
    EXPECT_EQ(location.strPassword, QStringLiteral("secret"));
    EXPECT_FALSE(location.strDisplay.contains(QStringLiteral("secret")));

    struct SCase
    {
        const char* pszAddress;
        bool bError;
        SHistoryLocation::EKind eKind;
    };
    constexpr auto kPostgres = SHistoryLocation::kPostgres;
    constexpr auto kSqlite = SHistoryLocation::kSqlite;
    const SCase arrCases[] = {
        {"postgresql://u:secret@db/shop", true, kPostgres}, // a password in our file
        {"postgresql://db/shop?password=secret", true, kPostgres},
        {"postgresql://db/shop?sslmode=disable%20host%3Devil", true, kPostgres},
        {"postgresql://db/shop?host=evil", true, kPostgres},
        {"postgresql://db/shop?service=karvello", false, kPostgres},
        {"PostgreSQL://db/shop", false, kPostgres},
        // Neither a mistyped server nor a file found from the working folder is taken.
        {"postgressql://db/shop", true, kSqlite},
        {"history.sqlite", true, kSqlite},
        {"sqlite:history.sqlite", true, kSqlite},
        {"sqlite:/var/lib/karvello/history.sqlite", false, kSqlite},
        {"sqlite:///var/lib/karvello/history.sqlite", false, kSqlite},
    };
    for (const SCase& c : arrCases)
    {
        const SHistoryLocation parsed = ParseHistoryAddress(QString::fromLatin1(c.pszAddress), true);
        EXPECT_EQ(!parsed.strError.isEmpty(), c.bError) << c.pszAddress;
        EXPECT_EQ(parsed.eKind, c.eKind) << c.pszAddress;
        EXPECT_FALSE(parsed.strDisplay.contains(QStringLiteral("secret"))) << c.pszAddress;
        CHistoryStore store;
        if (c.bError)
        {
            EXPECT_FALSE(store.Open(parsed));
            EXPECT_FALSE(store.LastError().contains(QStringLiteral("secret")));
        }
    }
}

#ifndef _WIN32
// A packed file whose stated length is more than its bytes can hold, in the outbox or in
// the store: left out, or refused as damaged, without allocating what it states (4 GiB,
// which the child's peak would show).
TEST(HistoryPackedFile, StatedLengthPastWhatItHoldsCostsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray claim = QByteArray("\xff\xff\xff\xf0", 4) + qCompress(QByteArray("<Report/>")).mid(4);

    const QString strOutbox = dir.filePath(QStringLiteral("outbox"));
    ASSERT_TRUE(PutInOutbox(strOutbox, MakeIssueFor(MakeDiagnosisXml(QStringLiteral("a")))));
    const QString strRecord = QDir(strOutbox).entryInfoList({QStringLiteral("*.json")})[0].filePath();
    QByteArray json = ReadAll(strRecord);
    const qsizetype nData = json.indexOf("\"data\":\"") + 8;
    json.replace(nData, json.indexOf('"', nData) - nData, claim.toBase64());
    WriteFile(strRecord, json);

    CHistoryStore store;
    ASSERT_TRUE(store.Open(ParseHistoryAddress(Sqlite(dir), false))) << store.LastError().toStdString();
    ASSERT_TRUE(store.Record(MakeIssueFor(MakeDiagnosisXml(QStringLiteral("b")))));
    QList<SHistoryRow> arrRows;
    ASSERT_TRUE(store.List(SHistoryQuery(), &arrRows));
    ASSERT_EQ(arrRows.size(), 1);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(dir.filePath(QStringLiteral("history.sqlite")));
        ASSERT_TRUE(db.open());
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE scans SET data = ?"));
        update.addBindValue(claim);
        ASSERT_TRUE(update.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));

    const SChildResult result = RunInChild(
        [&]
        {
            SHistoryRow row;
            QByteArray data;
            return QStringLiteral("%1 %2")
                .arg(ReadOutbox(strOutbox).size())
                .arg(store.Fetch(arrRows[0].nId, &row, &data));
        });
    ASSERT_TRUE(result.bFinished) << ChildEnd(result);
    EXPECT_EQ(result.strSummary, "0 0");
    EXPECT_LT(result.nPeakGrowthKb, 64 * 1024);
}
#endif

} // namespace
