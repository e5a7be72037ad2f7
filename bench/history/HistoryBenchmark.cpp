/*
 * Times the scan history on two back ends, an SQLite file and a PostgreSQL server: recording one
 * print, listing over a large store, importing files through the command-line program, and the
 * space scans take up. Each benchmark first asks SkipUnavailable, which opens the back end's
 * shared store, and only then may FillForListing put the scans into it. That store lives in
 * Backends() for the whole run, so the listing cases and the filled recording case share one
 * filling. The import leaves its speed in ImportRates(), which main compares once both back ends
 * have run. main also clears the stores while the application object still exists.
 */
#include "HistoryRecorder.h"
#include "HistoryStore.h"
#include "PrintCommand.h"
#include "ReportState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace
{
const int kListedScans = 100000;

QByteArray ReadExample(const char* pszName)
{
    QFile file(QStringLiteral(KARVELLO_EXAMPLES "/") + QString::fromLatin1(pszName));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A file of its own: the example with a comment that numbers it.
QByteArray Variant(const QByteArray& base, int n)
{
    QByteArray data = base;
    // With n = 7 the data ends in "<!-- 7 --></Report>". The bytes differ for each n while the
    // report's content stays the same.
    data.replace("</Report>", "<!-- " + QByteArray::number(n) + " --></Report>");
    return data;
}

// The remainders decide how often a value repeats. Over 100,000 scans there are 5,000 customers
// with 20 scans each, and 20,000 plates, chassis numbers and VINs with five scans each. The
// searches in BM_ListOver100k depend on these values.
SHistoryIssue IssueOf(const QByteArray& data, int n)
{
    SHistoryIssue issue;
    issue.data = data;
    issue.strCustomerName = QStringLiteral("顧客 %1").arg(n % 5000);
    issue.strVehicleMaker = QStringLiteral("ミツハシ自動車");
    issue.strVehicleName = QStringLiteral("エスティーラ");
    issue.strRegistrationNumber = QStringLiteral("品川 300 あ %1").arg(n % 20000, 5, 10, QLatin1Char('0'));
    issue.strChassisNumber = QStringLiteral("CH-%1").arg(n % 20000);
    issue.strVehicleModel = QStringLiteral("DAA-AHR20W");
    issue.strCreationDate = QStringLiteral("2024-11-08T14:32:05");
    issue.strVIN = QStringLiteral("MHK%1").arg(n % 20000, 14, 10, QLatin1Char('0'));
    issue.strManufacturer = QStringLiteral("ミツハシ自動車");
    issue.nSystems = 3;
    issue.nCodes = 5;
    issue.strIssuedAs = QStringLiteral("print");
    issue.strTarget = QStringLiteral("office");
    issue.strLogin = QStringLiteral("clerk");
    issue.strHost = QStringLiteral("seat-1");
    issue.strCompany = QStringLiteral("カルヴェロ自動車");
    issue.issuedAt = QDateTime::currentDateTimeUtc();
    // A fresh id on each call makes every issue an event of its own, even for equal data.
    issue.strEventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return issue;
}

// One database per back end for the whole run: empty, or filled once with 100,000 scans.
struct SBackend
{
    QString strAddress;
    // Null until Backend() has opened it, and null again if opening failed; SkipUnavailable takes
    // null to mean that the back end can't be used.
    std::unique_ptr<CHistoryStore> pStore;
    bool bFilled = false;
};

// One folder for the whole run, holding the SQLite files, the outbox and the import's input. It is
// removed when the static object is destroyed at exit.
QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Empty when the variable is not set, which skips the PostgreSQL cases.
QString PostgresAddress()
{
    return qEnvironmentVariable("KARVELLO_BENCH_PG");
}

// A new, empty database; the address for the store, or empty when it cannot be made.
QString NewDatabase(bool bPostgres, const QString& strName)
{
    // For SQLite this just names a file in the run's folder; nothing is created here.
    if (!bPostgres)
        return QStringLiteral("sqlite:") + Folder().filePath(strName + QStringLiteral(".sqlite"));
    const SHistoryLocation location = ParseHistoryAddress(PostgresAddress(), false);
    // The process id keeps two runs going at once on one machine from dropping each other's
    // databases: process 4711 gets bench_list_4711 for "list".
    const QString strDb = QStringLiteral("bench_%1_%2").arg(strName).arg(QCoreApplication::applicationPid());
    {
        // The inner block ends the life of db before removeDatabase is called, since Qt wants no
        // object left that still uses a connection when its name is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        db.setHostName(location.strHost);
        db.setPort(location.nPort);
        db.setUserName(location.strUser);
        db.setDatabaseName(location.strDatabase);
        if (!db.open())
            return {};
        // Dropped first, because CREATE DATABASE fails if the name exists. Each statement is sent
        // by itself, as PostgreSQL refuses both inside a transaction block.
        QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + strDb);
        QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE ") + strDb);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    QString strAddress = PostgresAddress();
    // Swaps the database name at the end of the path and keeps any options: "/main?x=1" becomes
    // "/bench_list_4711?x=1". The group holds the question mark or, at the end of the address,
    // nothing.
    strAddress.replace(QRegularExpression(QStringLiteral("/[^/?]*(\\?|$)")),
                       QStringLiteral("/") + strDb + QStringLiteral("\\1"));
    return strAddress;
}

// Closed before the application goes: a connection must not outlive Qt's SQL plug-ins.
std::map<bool, SBackend>& Backends()
{
    static std::map<bool, SBackend> s_mapBackends;
    return s_mapBackends;
}

// Opens the shared store on first use and hands out the same one afterwards. A failed opening
// leaves pStore null, so the next call tries again with a newly made database.
SBackend& Backend(bool bPostgres)
{
    SBackend& backend = Backends()[bPostgres];
    if (!backend.pStore)
    {
        backend.strAddress = NewDatabase(bPostgres, QStringLiteral("list"));
        backend.pStore = std::make_unique<CHistoryStore>();
        if (backend.strAddress.isEmpty() ||
            !backend.pStore->Open(ParseHistoryAddress(backend.strAddress, false)))
            backend.pStore.reset();
    }
    return backend;
}

// True means that the state is already marked as skipped and the caller must return before its
// loop. The address is checked first, so without one no connection is tried. The opening done here
// falls outside the timed loop.
bool SkipUnavailable(benchmark::State& state, bool bPostgres)
{
    if (bPostgres && PostgresAddress().isEmpty())
    {
        state.SkipWithError("KARVELLO_BENCH_PG not set");
        return true;
    }
    if (!Backend(bPostgres).pStore)
    {
        state.SkipWithError("database not available");
        return true;
    }
    return false;
}

// Needs an open store, so SkipUnavailable must have returned false for this back end.
void FillForListing(bool bPostgres)
{
    SBackend& backend = Backends()[bPostgres];
    if (backend.bFilled)
        return;
    // Set before the work, so the filling is tried once per back end, however often the library
    // calls a benchmark function.
    backend.bFilled = true;
    const QByteArray base = ReadExample("compare-after.xml");
    // In batches, as an import stores them: the same rows as one record each, sooner.
    QList<SHistoryIssue> arrBatch;
    QList<CHistoryStore::EImport> arrResults;
    QStringList arrErrors;
    for (int n = 0; n < kListedScans; ++n)
    {
        arrBatch.append(IssueOf(Variant(base, n), n));
        // The second condition sends the last batch even when it is not full. 100,000 scans make
        // exactly 200 batches of 500, but another total would leave a remainder.
        if (arrBatch.size() == 500 || n + 1 == kListedScans)
        {
            backend.pStore->Import(arrBatch, &arrResults, &arrErrors);
            arrBatch.clear();
        }
    }
}

// Recording a print of the sample report: the recorder as a print calls it (the document's
// bytes hashed, compressed, stored with a new event), into an empty store and into one of
// 100,000 scans.
void BM_RecordOneIssue(benchmark::State& state)
{
    const bool bPostgres = state.range(0) != 0;
    const bool bFilled = state.range(1) != 0;
    if (SkipUnavailable(state, bPostgres))
        return;
    if (bFilled)
        FillForListing(bPostgres);
    // The filled case records into the shared store, so its events stay there for later
    // benchmarks; the empty case gets a database of its own.
    const QString strAddress =
        bFilled ? Backend(bPostgres).strAddress : NewDatabase(bPostgres, QStringLiteral("record"));
    CHistoryRecorder recorder(ParseHistoryAddress(strAddress, false),
                              Folder().filePath(QStringLiteral("outbox")));
    CReportState report;
    report.m_strDiagFile = QStringLiteral(KARVELLO_EXAMPLES "/sample-diagnosis.xml");
    LoadDiagnosisForPrint(report);
    report.m_strRegistrationNumber = QStringLiteral("品川 300 あ 12-34");
    const SReportInput input = report.MakeInput();
    recorder.RecordReport(input, QStringLiteral("print"), QStringLiteral("office")); // opens the store
    for (auto _ : state)
        recorder.RecordReport(input, QStringLiteral("print"), QStringLiteral("office"));
    // Tells whether the times are those of the store: a file in the outbox changes the label. The
    // four cases share this folder, so what one leaves there shows in the later ones too.
    state.SetLabel(QDir(Folder().filePath(QStringLiteral("outbox"))).isEmpty() ? "stored" : "OUTBOX USED");
}
// Each iteration adds an event, so a fixed count makes the store grow equally in all four cases.
BENCHMARK(BM_RecordOneIssue)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"postgres", "filled"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

// Lists and searches over 100,000 recorded scans, as the window and history list ask.
void BM_ListOver100k(benchmark::State& state)
{
    const bool bPostgres = state.range(0) != 0;
    if (SkipUnavailable(state, bPostgres))
        return;
    FillForListing(bPostgres);
    SHistoryQuery query;
    const char* pszLabel = "";
    switch (state.range(1))
    {
    case 0:
        pszLabel = "newest 100";
        break;
    case 1:
        // Compared as plain text, this is part of the plates ending in 12340 to 12349, ten plates
        // with five scans each. It is not part of 01234, as IssueOf pads to five digits.
        query.strPlate = QStringLiteral("あ 1234");
        pszLabel = "plate part";
        break;
    case 2:
        // Typed in lower case, while IssueOf writes MHK. The number belongs to scans 1234, 21234,
        // 41234, 61234 and 81234.
        query.strVIN = QStringLiteral("mhk00000000001234");
        pszLabel = "VIN";
        break;
    case 3:
        // The customer numbers end at 4999, so this name does not occur.
        query.strCustomer = QStringLiteral("顧客 99999");
        pszLabel = "customer, no match";
        break;
    case 4:
        query.strAny = QStringLiteral("大阪");
        pszLabel = "any field, no match";
        break;
    case 5:
        // Every scan matches; the window's limit of 500.
        query.strPlate = QStringLiteral("品川");
        query.nLimit = 500;
        pszLabel = "plate, all match, newest 500";
        break;
    case 6:
        query.strAny = QStringLiteral("１２－３４");
        query.nLimit = 500;
        pszLabel = "any field typed full-width";
        break;
    }
    QList<SHistoryRow> arrRows;
    for (auto _ : state)
    {
        Backend(bPostgres).pStore->List(query, &arrRows);
        benchmark::DoNotOptimize(arrRows.size());
    }
    // The row count of the last pass goes into the label, which shows whether a query found what
    // its name promises.
    state.SetLabel(
        QStringLiteral("%1: %2 rows").arg(QLatin1String(pszLabel)).arg(arrRows.size()).toStdString());
}
BENCHMARK(BM_ListOver100k)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5, 6}})
    ->ArgNames({"postgres", "query"})
    ->Unit(benchmark::kMillisecond);

// Files per second of the last import, per back end (true: PostgreSQL).
std::map<bool, double>& ImportRates()
{
    static std::map<bool, double> s_mapRates;
    return s_mapRates;
}

// karvello-report history import of 10,000 files, the whole command.
void BM_Import10k(benchmark::State& state)
{
    const bool bPostgres = state.range(0) != 0;
    if (SkipUnavailable(state, bPostgres))
        return;
    const int nFiles = 10000;
    const QString strDir = Folder().filePath(QStringLiteral("import"));
    QStringList arrFiles;
    const QByteArray base = ReadExample("compare-before.xml");
    QDir().mkpath(strDir);
    for (int n = 0; n < nFiles; ++n)
    {
        const QString strPath = strDir + QStringLiteral("/scan-%1.xml").arg(n);
        QFile file(strPath);
        // The second back end finds the files of the first and imports the same ones again.
        if (!QFileInfo::exists(strPath) && file.open(QIODevice::WriteOnly))
            file.write(Variant(base, n));
        arrFiles.append(strPath);
    }
    double fRate = 0;
    for (auto _ : state)
    {
        const QString strAddress = NewDatabase(bPostgres, QStringLiteral("import"));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child takes its settings from this environment: the new database, and a data folder
        // inside the run's own, away from the user's.
        env.insert(QStringLiteral("KARVELLO_HISTORY"), strAddress);
        env.insert(QStringLiteral("XDG_DATA_HOME"), Folder().filePath(QStringLiteral("data")));
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        // Started before the process, so the time covers program start, import and exit, but not
        // the making of the database above.
        timer.start();
        process.start(QStringLiteral(KARVELLO_REPORT_EXE),
                      QStringList{QStringLiteral("history"), QStringLiteral("import")} + arrFiles);
        process.waitForFinished(-1);
        state.SetIterationTime(timer.elapsed() / 1000.0);
        // At least 1 ms is assumed, to avoid a division by zero. 10,000 files in 4,000 ms give
        // 2,500 files/s.
        fRate = nFiles * 1000.0 / std::max<qint64>(1, timer.elapsed());
        state.SetLabel(QString::fromUtf8(process.readAllStandardOutput()).trimmed().toStdString());
    }
    state.counters["files/s"] = benchmark::Counter(nFiles, benchmark::Counter::kIsIterationInvariantRate);
    ImportRates()[bPostgres] = fRate;
}
BENCHMARK(BM_Import10k)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"postgres"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The stored size of 1,000 sample reports (the 14.6 KB example, 71 codes) against their XML.
void BM_StoredSize(benchmark::State& state)
{
    const bool bPostgres = state.range(0) != 0;
    if (SkipUnavailable(state, bPostgres))
        return;
    const int nScans = 1000;
    const QByteArray base = ReadExample("sample-diagnosis.xml");
    double fRatio = 0;
    for (auto _ : state)
    {
        const QString strAddress = NewDatabase(bPostgres, QStringLiteral("size"));
        qint64 nXml = 0;
        qint64 nBefore = 0;
        qint64 nAfter = 0;
        {
            CHistoryStore store;
            store.Open(ParseHistoryAddress(strAddress, false));
            const SHistoryLocation location = ParseHistoryAddress(strAddress, false);
            // Measures over a second connection while the store stays open. The result is 0 if
            // that connection can't be opened.
            const auto Size = [&]() -> qint64
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(
                    bPostgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), QStringLiteral("size"));
                db.setHostName(location.strHost);
                db.setPort(location.nPort);
                db.setUserName(location.strUser);
                db.setDatabaseName(bPostgres ? location.strDatabase : location.strSqliteFile);
                qint64 nSize = 0;
                if (db.open())
                {
                    QSqlQuery query(db);
                    if (bPostgres)
                    {
                        // This function counts indexes and out-of-line (TOAST) data along with the
                        // table itself.
                        query.exec(QStringLiteral(
                            "SELECT pg_total_relation_size('scans') + pg_total_relation_size('events')"));
                    }
                    else
                    {
                        // Moves the pages in the write-ahead log into the database file and
                        // empties the log. The size is then pages times page size: 300 pages of
                        // 4,096 bytes are 1,228,800 bytes.
                        query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                        query.exec(QStringLiteral(
                            "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()"));
                    }
                    if (query.next())
                        nSize = query.value(0).toLongLong();
                    query.finish();
                    db.close();
                }
                // Lets go of the connection by assigning an empty object, so that its name can be
                // removed and used again by the next call.
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(QStringLiteral("size"));
                return nSize;
            };
            // Taken with the tables made but no scans in them, so that the difference leaves out
            // the fixed cost of an empty database.
            nBefore = Size();
            for (int n = 0; n < nScans; ++n)
            {
                const QByteArray data = Variant(base, n);
                nXml += data.size();
                store.Record(IssueOf(data, n));
            }
            nAfter = Size();
        }
        fRatio = double(nAfter - nBefore) / double(nXml);
        state.counters["xml_bytes"] = double(nXml) / nScans;
        state.counters["stored_bytes"] = double(nAfter - nBefore) / nScans;
    }
    state.counters["stored/xml"] = fRatio;
}
BENCHMARK(BM_StoredSize)->Arg(0)->Arg(1)->ArgNames({"postgres"})->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Backends().clear();
    // The goal: a shared server imports at least half as fast as a seat's own file.
    if (ImportRates().count(false) && ImportRates().count(true))
    {
        // Both entries exist here, so the operator adds no zero rate. 1,500 against 2,500 files/s
        // gives 0.60, which meets the goal.
        const double fRatio = ImportRates()[true] / ImportRates()[false];
        std::printf("import PostgreSQL/SQLite: %.0f / %.0f files/s = %.2f (goal >= 0.5: %s)\n",
                    ImportRates()[true], ImportRates()[false], fRatio, fRatio >= 0.5 ? "met" : "NOT MET");
    }
    return 0;
}
