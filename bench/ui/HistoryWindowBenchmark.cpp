// 「診断履歴」 at workshop scale: one key typed into the search box of the real window, offscreen,
// until the list shows the rows found and has painted them, over 100,000 recorded scans.
// "many" keeps every scan matching (the window shows its newest rows and says so), "few"
// alternates between 50 and 5 matches. Optionally with records waiting in the outbox. Also the
// window's opening, up to its first paint.
//
// SQLite always; PostgreSQL too when KARVELLO_BENCH_PG names a server
// (postgresql://user@127.0.0.1:PORT/postgres, for example one started with
// scripts/pg-test-server.sh). The filled databases are kept for the next run: the SQLite file
// in KARVELLO_BENCH_DIR (default: the temporary folder), the server's "bench_window_100k".
#include "HistoryDlg.h"
#include "HistoryOutbox.h"
#include "HistoryStore.h"
#include "KarvelloApp.h"
#include "ReportState.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace
{
const int kScans = 100000;

// Plates of five offices, the number running; every scan's plate holds "300".
SHistoryIssue WindowIssue(int n)
{
    static const char* const s_arrOffices[] = {"品川", "練馬", "横浜", "多摩", "足立"};
    static const char* const s_arrIssuedAs[] = {"print", "pdf", "import"};
    const int nCar = n % 20000;
    SHistoryIssue issue;
    issue.data = "<Report><CreationDate>2024-11-08T14:32:05</CreationDate><Vehicle><VIN>W" +
                 QByteArray::number(nCar) + "</VIN></Vehicle><System name=\"エンジン\"><Diagnosis no=\"1\" " +
                 "count=\"1\"/></System><!-- " + QByteArray::number(n) + " --></Report>\n";
    issue.strCreationDate = QStringLiteral("2024-11-08T14:32:05");
    issue.strVIN = QStringLiteral("WVW%1").arg(nCar, 14, 10, QLatin1Char('0'));
    issue.strCustomerName = QStringLiteral("顧客 %1").arg(n % 5000);
    issue.strVehicleMaker = QStringLiteral("ミツハシ自動車");
    issue.strVehicleName = QStringLiteral("エスティーラ ハイブリッド ツーリング");
    issue.strVehicleModel = QStringLiteral("DAA-AHR20W");
    issue.strRegistrationNumber = QStringLiteral("%1 300 あ %2")
                                      .arg(QString::fromUtf8(s_arrOffices[nCar % 5]))
                                      .arg(nCar, 5, 10, QLatin1Char('0'));
    issue.strChassisNumber = QStringLiteral("CH-%1").arg(nCar);
    issue.nSystems = 1;
    issue.nCodes = n % 7;
    issue.strIssuedAs = QString::fromLatin1(s_arrIssuedAs[n % 3]);
    issue.strTarget =
        n % 3 == 0 ? QStringLiteral("office") : QStringLiteral("/home/clerk/scan-%1.xml").arg(n);
    issue.strFileName = QStringLiteral("scan-%1.xml").arg(n);
    issue.issuedAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addSecs(n * 60LL);
    issue.strEventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return issue;
}

QString BenchFolder()
{
    const QString strDir = qEnvironmentVariableIsEmpty("KARVELLO_BENCH_DIR")
                               ? QDir::tempPath() + QStringLiteral("/karvello-bench-window")
                               : qEnvironmentVariable("KARVELLO_BENCH_DIR");
    QDir().mkpath(strDir);
    return strDir;
}

// The database's address, made if missing; empty when the server cannot be reached.
QString Address(bool bPostgres)
{
    if (!bPostgres)
        return QStringLiteral("sqlite:") + BenchFolder() + QStringLiteral("/history-100k.sqlite");
    const QString strServer = qEnvironmentVariable("KARVELLO_BENCH_PG");
    if (strServer.isEmpty())
        return {};
    const SHistoryLocation location = ParseHistoryAddress(strServer, false);
    bool bOpen = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        db.setHostName(location.strHost);
        db.setPort(location.nPort);
        db.setUserName(location.strUser);
        db.setDatabaseName(location.strDatabase);
        bOpen = db.open();
        if (bOpen)
            QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE bench_window_100k")); // fails when it exists
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    if (!bOpen)
        return {};
    QString strAddress = strServer;
    strAddress.replace(QRegularExpression(QStringLiteral("/[^/?]*(\\?|$)")),
                       QStringLiteral("/bench_window_100k\\1"));
    return strAddress;
}

std::map<bool, std::unique_ptr<CHistoryStore>>& Stores()
{
    static std::map<bool, std::unique_ptr<CHistoryStore>> s_mapStores;
    return s_mapStores;
}

// The store, filled to kScans once (a run that was cut short goes on where it stopped).
CHistoryStore* Store(bool bPostgres)
{
    std::unique_ptr<CHistoryStore>& pStore = Stores()[bPostgres];
    if (pStore)
        return pStore.get();
    const QString strAddress = Address(bPostgres);
    pStore = std::make_unique<CHistoryStore>();
    if (strAddress.isEmpty() || !pStore->Open(ParseHistoryAddress(strAddress, false)))
    {
        pStore.reset();
        return nullptr;
    }
    SHistoryQuery newest;
    newest.nLimit = 1;
    QList<SHistoryRow> arrNewest;
    pStore->List(newest, &arrNewest);
    // Scans are recorded a minute apart: the newest tells how many are there.
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    int nHave =
        arrNewest.isEmpty()
            ? 0
            : int(start.secsTo(QDateTime::fromString(arrNewest[0].strIssuedAt, Qt::ISODateWithMs)) / 60) + 1;
    if (nHave < kScans)
        std::fprintf(stderr, "filling %s from %d to %d scans...\n", bPostgres ? "PostgreSQL" : "SQLite",
                     nHave, kScans);
    for (int n = nHave; n < kScans; ++n)
        pStore->Record(WindowIssue(n));
    return pStore.get();
}

// The filled store of the back end, or null with the reason the benchmark is skipped.
CHistoryStore* StoreOrSkip(benchmark::State& state, bool bPostgres)
{
    if (bPostgres && qEnvironmentVariableIsEmpty("KARVELLO_BENCH_PG"))
    {
        state.SkipWithError("KARVELLO_BENCH_PG not set");
        return nullptr;
    }
    CHistoryStore* pStore = Store(bPostgres);
    if (!pStore)
        state.SkipWithError("database not available");
    return pStore;
}

QTemporaryDir& DataHome()
{
    static QTemporaryDir dir;
    return dir;
}

// One key in the search box: the list is updated and painted before it returns.
void TypeKey(QLineEdit* pSearch, QAbstractItemView* pList, Qt::Key eKey)
{
    QTest::keyClick(pSearch, eKey);
    QCoreApplication::processEvents();
    pList->viewport()->repaint();
}

void BM_HistorySearchKeystroke(benchmark::State& state)
{
    const bool bPostgres = state.range(0) != 0;
    const bool bMany = state.range(1) == 0;
    const int nWaiting = int(state.range(2));
    CHistoryStore* pStore = StoreOrSkip(state, bPostgres);
    if (!pStore)
        return;
    // The outbox of this run: nWaiting records of cars the store does not know.
    const QString strOutbox = HistoryOutboxFolder();
    QDir(strOutbox).removeRecursively();
    for (int i = 0; i < nWaiting; ++i)
    {
        SHistoryIssue issue = WindowIssue(kScans + i);
        issue.strRegistrationNumber = QStringLiteral("大阪 100 う %1").arg(i);
        issue.issuedAt = QDateTime::currentDateTimeUtc();
        PutInOutbox(strOutbox, issue);
    }

    CReportState mainState;
    CHistoryDlg dlg(*pStore, mainState);
    dlg.show();
    auto* pSearch = dlg.findChild<QLineEdit*>(QStringLiteral("historySearch"));
    auto* pList = dlg.findChild<QAbstractItemView*>(QStringLiteral("historyList"));
    if (!pSearch || !pList)
    {
        state.SkipWithError("no search box or list");
        return;
    }
    // many: "00" and "000" match every scan; few: 50 rows, then 5 with the last digit.
    pSearch->setText(bMany ? QStringLiteral("00") : QStringLiteral("あ 0012"));
    QCoreApplication::processEvents();
    qsizetype nRowsA = dlg.Rows().size();
    qsizetype nRowsB = 0;
    bool bAdd = true;
    for (auto _ : state)
    {
        TypeKey(pSearch, pList, bAdd ? (bMany ? Qt::Key_0 : Qt::Key_3) : Qt::Key_Backspace);
        (bAdd ? nRowsB : nRowsA) = dlg.Rows().size();
        bAdd = !bAdd;
    }
    state.SetLabel(QStringLiteral("%1 / %2 rows shown").arg(nRowsA).arg(nRowsB).toStdString());
}
BENCHMARK(BM_HistorySearchKeystroke)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 20}})
    ->ArgNames({"postgres", "few", "waiting"})
    ->Unit(benchmark::kMillisecond);
// From 履歴... to the window on the screen with its newest 500 rows: every text of the list
// measured for the first time.
void BM_HistoryWindowOpen(benchmark::State& state)
{
    const bool bPostgres = state.range(0) != 0;
    CHistoryStore* pStore = StoreOrSkip(state, bPostgres);
    if (!pStore)
        return;
    QDir(HistoryOutboxFolder()).removeRecursively();
    CReportState mainState;
    for (auto _ : state)
    {
        CHistoryDlg dlg(*pStore, mainState);
        dlg.show();
        QCoreApplication::processEvents();
        dlg.repaint();
        benchmark::DoNotOptimize(dlg.Rows().size());
    }
}
BENCHMARK(BM_HistoryWindowOpen)->Arg(0)->Arg(1)->ArgNames({"postgres"})->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_DATA_HOME", QFile::encodeName(DataHome().path()));
    CKarvelloApp app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The connections close while Qt's SQL drivers are still there.
    Stores().clear();
    return 0;
}
