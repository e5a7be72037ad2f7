// libFuzzer entry points for what the history reads from outside: a record file of the
// outbox (KARVELLO_FUZZ_OUTBOX), the stored value of a scan as a fetch from the store
// unpacks it (KARVELLO_FUZZ_STORED), and the history's address from KARVELLO_HISTORY or
// karvello.conf (KARVELLO_FUZZ_ADDRESS). Files go to a folder of the fuzzer's own.
#include "HistoryOutbox.h"
#include "HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
QTemporaryDir* s_pDir = nullptr;

[[maybe_unused]] void WriteFile(const QString& strPath, const QByteArray& data)
{
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        std::abort();
}

#if defined(KARVELLO_FUZZ_STORED)
CHistoryStore* s_pStore = nullptr;
qint64 s_nId = 0;
#endif
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pppArgv)
{
    static QCoreApplication app(*pArgc, *pppArgv);
    // Qt's complaints about damaged input would be most of the run's time.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    s_pDir = new QTemporaryDir;
    if (!s_pDir->isValid())
        std::abort();
    // Nothing of the user's own is read or written.
    qputenv("XDG_CONFIG_HOME", s_pDir->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", s_pDir->filePath(QStringLiteral("site")).toUtf8());
    qputenv("XDG_DATA_HOME", s_pDir->filePath(QStringLiteral("data")).toUtf8());
    qunsetenv("KARVELLO_HISTORY");
    QDir().mkpath(s_pDir->filePath(QStringLiteral("config/karvello")));
    QDir().mkpath(s_pDir->filePath(QStringLiteral("outbox")));
    QDir().mkpath(s_pDir->filePath(QStringLiteral("out")));
#if defined(KARVELLO_FUZZ_STORED)
    // One recorded scan, whose stored value each input replaces.
    s_pStore = new CHistoryStore;
    const QString strFile = s_pDir->filePath(QStringLiteral("history.sqlite"));
    if (!s_pStore->Open(ParseHistoryAddress(QStringLiteral("sqlite:") + strFile, false)))
        std::abort();
    SHistoryIssue issue;
    issue.data = "<Report/>";
    issue.strIssuedAs = QStringLiteral("import");
    issue.strFileName = QStringLiteral("scan.xml");
    if (!s_pStore->Record(issue))
        std::abort();
    QList<SHistoryRow> arrRows;
    if (!s_pStore->List(SHistoryQuery(), &arrRows) || arrRows.size() != 1)
        std::abort();
    s_nId = arrRows[0].nId;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz"));
    db.setDatabaseName(strFile);
    if (!db.open())
        std::abort();
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const QByteArray data(reinterpret_cast<const char*>(pData), qsizetype(nSize));
#if defined(KARVELLO_FUZZ_OUTBOX)
    const QString strFolder = s_pDir->filePath(QStringLiteral("outbox"));
    WriteFile(strFolder + QStringLiteral("/20260102T030405000-x.json"), data);
    for (const SOutboxEntry& entry : ReadOutbox(strFolder))
        (void)PendingRow(entry).VehicleText();
    SHistoryQuery query;
    query.strAny = QStringLiteral("a");
    (void)PendingRows(strFolder, query);
#elif defined(KARVELLO_FUZZ_STORED)
    QSqlQuery update(QSqlDatabase::database(QStringLiteral("fuzz")));
    update.prepare(QStringLiteral("UPDATE scans SET data = ?"));
    update.addBindValue(data);
    if (!update.exec())
        std::abort();
    SHistoryRow row;
    QString strError;
    const QString strPath =
        WriteStoredScan(*s_pStore, s_nId, s_pDir->filePath(QStringLiteral("out")), &row, &strError);
    // Only the bytes that were recorded may come out.
    if (!strPath.isEmpty())
    {
        QFile file(strPath);
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != "<Report/>")
            __builtin_trap();
    }
#elif defined(KARVELLO_FUZZ_ADDRESS)
    // The first byte says where the address comes from; the rest is the address, or the
    // whole karvello.conf.
    if (nSize < 1)
        return 0;
    const QByteArray rest = data.mid(1);
    SHistoryLocation location;
    switch (pData[0] % 3)
    {
    case 0:
        location = ParseHistoryAddress(QString::fromUtf8(rest), false);
        break;
    case 1:
        location = ParseHistoryAddress(QString::fromUtf8(rest), true);
        break;
    default:
        WriteFile(s_pDir->filePath(QStringLiteral("config/karvello/karvello.conf")), rest);
        location = LocateHistory();
        break;
    }
    // What may be shown never holds a password.
    if (location.eKind == SHistoryLocation::kPostgres && !QUrl(location.strDisplay).password().isEmpty())
        __builtin_trap();
#else
#error "define which history input to fuzz"
#endif
    return 0;
}
