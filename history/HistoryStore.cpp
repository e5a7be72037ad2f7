#include "HistoryStore.h"

#include "ReportState.h"
#include "StringTable.h"
#include "XdgFolders.h"
#ifdef _WIN32
#include "KnownFolders.h"
#endif

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// libpq keywords a workshop may need in its address; anything else is refused rather
// than passed on, and a value must not be able to start another keyword.
bool IsAllowedOption(const QString& strKey)
{
    static const QStringList kAllowed = {
        QStringLiteral("sslmode"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("sslcrl"),
        QStringLiteral("service"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("application_name"),
        QStringLiteral("passfile"),
        QStringLiteral("target_session_attrs"),
        QStringLiteral("gssencmode"),
        QStringLiteral("channel_binding"),
        QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"),
        QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"),
        QStringLiteral("tcp_user_timeout"),
    };
    return kAllowed.contains(strKey);
}

bool IsSafeOptionValue(const QString& strValue)
{
    for (const QChar ch : strValue)
        if (ch.isSpace() || ch == u'\'' || ch == u'\\' || ch == u';' || ch == u'=' || ch.unicode() < 0x20)
            return false;
    return !strValue.isEmpty();
}

// An empty text is stored as one, not as NULL.
QString NotNull(const QString& strText)
{
    return strText.isNull() ? QStringLiteral("") : strText;
}

// Text folded for searching, the same for both databases.
QString Fold(const QString& strText)
{
    return NotNull(strText.toCaseFolded());
}

const QChar kFieldSeparator(0x1f);

QString MakerFold(const QString& strManufacturer, const QString& strVehicleMaker)
{
    return Fold(strManufacturer) + kFieldSeparator + Fold(strVehicleMaker);
}

QString AllFold(const QString& strPlate, const QString& strCustomer, const QString& strVin,
                const QString& strMaker)
{
    return Fold(strPlate) + kFieldSeparator + Fold(strCustomer) + kFieldSeparator + Fold(strVin) +
           kFieldSeparator + strMaker;
}

std::atomic<int> g_nConnection{0};
} // namespace

QString HistoryDataFolder()
{
    return XdgDataHome() + QStringLiteral("/karvello");
}

SHistoryLocation ParseHistoryAddress(const QString& strAddress, bool bFromOurFile)
{
    SHistoryLocation location;
    const QString strTrimmed = strAddress.trimmed();
    // The scheme of an address ("postgresql://", "PostgreSQL://"); none for a path.
    static const QRegularExpression kScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const QString strSchemeTyped = kScheme.match(strTrimmed).captured(1);
    const QString strScheme = strSchemeTyped.toLower();
    if (strScheme != QStringLiteral("postgresql") && strScheme != QStringLiteral("postgres"))
    {
        location.eKind = SHistoryLocation::kSqlite;
        location.strSqliteFile = strTrimmed.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive)
                                     ? strTrimmed.mid(7)
                                     : strTrimmed;
        location.strDisplay = location.strSqliteFile;
        // A mistyped server address, or a file whose place depends on the folder the
        // program was started in, would quietly keep the history where no seat looks.
        if (!strScheme.isEmpty() && strScheme != QStringLiteral("sqlite"))
            location.strError = QStringLiteral("'%1://' is no history address; a server is named "
                                               "postgresql://host/database")
                                    .arg(strSchemeTyped);
        else if (location.strSqliteFile.isEmpty())
            location.strError = QStringLiteral("no SQLite file named");
        else if (!QDir::isAbsolutePath(location.strSqliteFile))
            location.strError = QStringLiteral("the SQLite file is named by its full path, not %1")
                                    .arg(location.strSqliteFile);
        return location;
    }

    location.eKind = SHistoryLocation::kPostgres;
    const QUrl url(strTrimmed, QUrl::StrictMode);
    if (!url.isValid())
    {
        location.strError = QStringLiteral("not a PostgreSQL address");
        location.strDisplay = QStringLiteral("postgresql://?");
        return location;
    }
    location.strHost = url.host(QUrl::FullyDecoded);
    location.nPort = url.port(-1);
    location.strDatabase = url.path(QUrl::FullyDecoded).mid(1);
    location.strUser = url.userName(QUrl::FullyDecoded);
    if (!url.password().isEmpty())
    {
        // The configuration file is readable by others: its password is not used.
        if (bFromOurFile)
            location.strError = QStringLiteral("a password does not belong in karvello.conf; use ~/.pgpass");
        else
            location.strPassword = url.password(QUrl::FullyDecoded);
    }
    const QUrlQuery query(url);
    // The address as it may be shown: without a password, and with only the options taken,
    // as a refused one may be a password too.
    QUrlQuery shown;
    for (const auto& [strKey, strValue] : query.queryItems(QUrl::FullyDecoded))
    {
        if (!IsAllowedOption(strKey) || !IsSafeOptionValue(strValue))
        {
            location.strError = QStringLiteral("option '%1' not accepted in the history address").arg(strKey);
            continue;
        }
        location.arrOptions.append(strKey + u'=' + strValue);
        shown.addQueryItem(strKey, strValue);
    }
    // Never wait long for a server that is away: the record waits in the outbox instead.
    // Beyond the connection, a server whose host or network went away while connected
    // would hold each statement until TCP gives up, many minutes later: unanswered data
    // and a silent connection end it after about ten seconds.
    for (const char* pszDefault : {"connect_timeout=3", "tcp_user_timeout=10000", "keepalives=1",
                                   "keepalives_idle=5", "keepalives_interval=2", "keepalives_count=3"})
    {
        const QString strDefault = QString::fromLatin1(pszDefault);
        if (!query.hasQueryItem(strDefault.section(u'=', 0, 0)))
            location.arrOptions.append(strDefault);
    }
    QUrl display = url;
    display.setPassword(QString());
    display.setQuery(shown);
    location.strDisplay = display.toString();
    return location;
}

SHistoryLocation LocateHistory()
{
    const QString strEnv = qEnvironmentVariable("KARVELLO_HISTORY");
    if (!strEnv.trimmed().isEmpty())
        return ParseHistoryAddress(strEnv, false);

    QStringList arrFiles{XdgConfigHome() + QStringLiteral("/karvello/karvello.conf")};
#ifdef _WIN32
    // The site's settings are in ProgramData, which no variable moves.
    const QStringList arrSite{KnownFolderPath(EKnownFolder::ProgramData)};
#else
    QStringList arrSite = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    if (arrSite.isEmpty())
        arrSite.append(QStringLiteral("/etc/xdg"));
#endif
    for (const QString& strDir : arrSite)
        arrFiles.append(strDir + QStringLiteral("/karvello/karvello.conf"));
    for (const QString& strFile : arrFiles)
    {
        if (!QFileInfo(strFile).isFile())
            continue;
        QSettings settings(strFile, QSettings::IniFormat);
        const QString strAddress = settings.value(QStringLiteral("history/database")).toString();
        if (!strAddress.trimmed().isEmpty())
            return ParseHistoryAddress(strAddress, true);
    }

    SHistoryLocation location;
    location.strSqliteFile = HistoryDataFolder() + QStringLiteral("/history.sqlite");
    location.strDisplay = location.strSqliteFile;
    return location;
}

QString SHistoryRow::VehicleText() const
{
    QStringList arrParts;
    for (const QString& str : {strVehicleMaker, strVehicleName, strVehicleModel})
        if (!str.isEmpty())
            arrParts.append(str);
    return arrParts.join(u' ');
}

QString HistoryVehicleKey(const QString& strVIN, const QString& strChassisNumber)
{
    const QString strVin = strVIN.trimmed();
    return strVin.isEmpty() ? strChassisNumber.trimmed() : strVin;
}

QString SHistoryIssue::VehicleKey() const
{
    return Fold(HistoryVehicleKey(strVIN, strChassisNumber));
}

QString HistoryDateKey(const QString& strCreationDate)
{
    int arrDate[6] = {};
    if (ScanCreationDate(strCreationDate, arrDate) != 6)
        return {};
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", arrDate[0], arrDate[1], arrDate[2], arrDate[3],
                             arrDate[4], arrDate[5]);
}

QByteArray HistorySha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

struct CHistoryStore::SImpl
{
    QString strConnection;
    bool bPostgres = false;
    QSqlDatabase Db() const { return QSqlDatabase::database(strConnection, false); }
};

CHistoryStore::CHistoryStore() : m_pImpl(std::make_unique<SImpl>())
{
    m_pImpl->strConnection = QStringLiteral("karvello-history-%1").arg(++g_nConnection);
}

CHistoryStore::~CHistoryStore()
{
    {
        QSqlDatabase db = m_pImpl->Db();
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_pImpl->strConnection))
        QSqlDatabase::removeDatabase(m_pImpl->strConnection);
}

bool CHistoryStore::IsOpen() const
{
    return m_pImpl->Db().isOpen();
}

bool CHistoryStore::Fail(const QString& strWhat)
{
    m_strError = strWhat;
    return false;
}

namespace
{
// Makes the SQLite file private to the user before SQLite makes it (its WAL and shared
// memory files take the same mode).
bool PrepareSqliteFile(const QString& strFile, QString* pError)
{
    const QFileInfo info(strFile);
    const QString strDir = info.absolutePath();
    if (!QFileInfo::exists(strDir))
    {
        // Only folders made here are made private; a folder the user chose keeps its mode.
        if (!QDir().mkpath(strDir))
        {
            *pError = QStringLiteral("cannot make the folder %1").arg(strDir);
            return false;
        }
        ::chmod(QFile::encodeName(strDir).constData(), 0700);
    }
#ifdef _WIN32
    // The profile's own access rights keep the file the user's; the name stays UTF-16.
    QFile file(strFile);
    if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !file.exists())
    {
        *pError = QStringLiteral("cannot make %1: %2").arg(strFile, file.errorString());
        return false;
    }
    return true;
#else
    const int fd =
        ::open(QFile::encodeName(strFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
    {
        *pError = QStringLiteral("cannot make %1: %2").arg(strFile, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
#endif
}
} // namespace

bool CHistoryStore::Open(const SHistoryLocation& location)
{
    m_strError.clear();
    m_strNotice.clear();
    m_bReadOnly = false;
    if (!location.strError.isEmpty())
        return Fail(QStringLiteral("%1: %2").arg(location.strDisplay, location.strError));

    m_pImpl->bPostgres = location.eKind == SHistoryLocation::kPostgres;
    const QString strDriver = m_pImpl->bPostgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(strDriver))
        return Fail(QStringLiteral("the Qt SQL driver %1 is not installed").arg(strDriver));

    QSqlDatabase db = QSqlDatabase::contains(m_pImpl->strConnection)
                          ? QSqlDatabase::database(m_pImpl->strConnection, false)
                          : QSqlDatabase::addDatabase(strDriver, m_pImpl->strConnection);
    if (m_pImpl->bPostgres)
    {
        if (!location.strHost.isEmpty())
            db.setHostName(location.strHost);
        if (location.nPort > 0)
            db.setPort(location.nPort);
        db.setDatabaseName(location.strDatabase);
        if (!location.strUser.isEmpty())
            db.setUserName(location.strUser);
        if (!location.strPassword.isEmpty())
            db.setPassword(location.strPassword);
        db.setConnectOptions(location.arrOptions.join(u';'));
    }
    else
    {
        QString strError;
        if (!PrepareSqliteFile(location.strSqliteFile, &strError))
            return Fail(strError);
        db.setDatabaseName(location.strSqliteFile);
        // Another program holding the file waits a little rather than failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    }
    if (!db.open())
        return Fail(QStringLiteral("%1: %2").arg(location.strDisplay, db.lastError().text()));

    if (m_pImpl->bPostgres)
    {
        // The server's notices (a table that is there already) are not the user's business.
        QSqlQuery(db).exec(QStringLiteral("SET client_min_messages = warning"));
    }
    else
    {
        QSqlQuery query(db);
        // A file that is not a database fails here, before anything could be written.
        if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
            !query.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
            // A search reads the search table whole: from memory, not page by page.
            !query.exec(QStringLiteral("PRAGMA cache_size=-65536")) ||
            !query.exec(QStringLiteral("PRAGMA mmap_size=268435456")))
        {
            const QString strError = query.lastError().text();
            db.close();
            return Fail(QStringLiteral("%1: %2").arg(location.strDisplay, strError));
        }
    }
    if (!PrepareSchema())
    {
        const QString strError = m_strError;
        db.close();
        return Fail(QStringLiteral("%1: %2").arg(location.strDisplay, strError));
    }
    if (m_bReadOnly && !m_pImpl->bPostgres)
    {
        // Reopened so that not even a mistake of ours can write to it.
        db.close();
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000;QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return Fail(QStringLiteral("%1: %2").arg(location.strDisplay, db.lastError().text()));
    }
    return true;
}

bool CHistoryStore::Begin()
{
    QSqlQuery query(m_pImpl->Db());
    // SQLite takes the write lock at once, so that two writers wait for each other in
    // the busy timeout instead of one failing when it upgrades a read lock.
    if (!query.exec(m_pImpl->bPostgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return Fail(query.lastError().text());
    return true;
}

bool CHistoryStore::Commit()
{
    QSqlQuery query(m_pImpl->Db());
    if (!query.exec(QStringLiteral("COMMIT")))
    {
        const QString strError = query.lastError().text();
        Rollback();
        return Fail(strError);
    }
    return true;
}

void CHistoryStore::Rollback()
{
    QSqlQuery query(m_pImpl->Db());
    query.exec(QStringLiteral("ROLLBACK"));
}

namespace
{
// Runs the statements in order; false with the failing one's error.
bool ExecAll(QSqlDatabase db, const QStringList& arrStatements, QString* pError)
{
    QSqlQuery query(db);
    for (const QString& strStatement : arrStatements)
        if (!query.exec(strStatement))
        {
            *pError = query.lastError().text();
            return false;
        }
    return true;
}

QStringList SchemaV1(bool bPostgres)
{
    const QString strId = bPostgres ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                    : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString strBlob = bPostgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    return {
        QStringLiteral("CREATE TABLE scans (id %1, sha256 TEXT NOT NULL UNIQUE, data %2 NOT NULL, "
                       "xml_size BIGINT NOT NULL, diagnosis_date TEXT NOT NULL, date_key TEXT NOT NULL, "
                       "vin TEXT NOT NULL, manufacturer TEXT NOT NULL, systems INTEGER NOT NULL, "
                       "codes INTEGER NOT NULL)")
            .arg(strId, strBlob),
        QStringLiteral(
            "CREATE TABLE events (id %1, event_id TEXT NOT NULL UNIQUE, "
            "scan_id BIGINT NOT NULL REFERENCES scans(id), issued_at TEXT NOT NULL, "
            "issued_as TEXT NOT NULL, target TEXT NOT NULL, login TEXT NOT NULL, host TEXT NOT NULL, "
            "company TEXT NOT NULL, customer TEXT NOT NULL, vehicle_maker TEXT NOT NULL, "
            "vehicle_name TEXT NOT NULL, plate TEXT NOT NULL, chassis TEXT NOT NULL, "
            "model TEXT NOT NULL, vehicle_key TEXT NOT NULL)")
            .arg(strId),
        QStringLiteral("CREATE INDEX events_vehicle ON events (vehicle_key, id)"),
    };
}

// Version 2: the searched texts, folded, in a narrow table of their own that a search
// reads whole in a few milliseconds; the diagnosis file's name.
bool UpgradeToV2(QSqlDatabase db, bool bPostgres, QString* pError)
{
    if (!ExecAll(
            db,
            {
                QStringLiteral("ALTER TABLE events ADD COLUMN file_name TEXT NOT NULL DEFAULT ''"),
                QStringLiteral("CREATE TABLE search (event_id %1 PRIMARY KEY REFERENCES events(id), "
                               "plate_fold TEXT NOT NULL, customer_fold TEXT NOT NULL, vin_fold TEXT NOT "
                               "NULL, maker_fold TEXT NOT NULL, all_fold TEXT NOT NULL)")
                    .arg(bPostgres ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER")),
                QStringLiteral("CREATE INDEX events_scan ON events (scan_id)"),
            },
            pError))
        return false;
    // Read whole before the inserts: on a server connection a statement run while another
    // still delivers rows would cut that one short.
    QSqlQuery select(db);
    if (!select.exec(
            QStringLiteral("SELECT e.id, e.plate, e.customer, s.vin, s.manufacturer, e.vehicle_maker "
                           "FROM events e JOIN scans s ON s.id = e.scan_id")))
    {
        *pError = select.lastError().text();
        return false;
    }
    QList<QVariantList> arrRows;
    while (select.next())
        arrRows.append({select.value(0), select.value(1), select.value(2), select.value(3), select.value(4),
                        select.value(5)});
    select.finish();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO search (event_id, plate_fold, customer_fold, vin_fold, maker_fold, all_fold) "
        "VALUES (?, ?, ?, ?, ?, ?)"));
    for (const QVariantList& arrRow : arrRows)
    {
        const QString strMaker = MakerFold(arrRow[4].toString(), arrRow[5].toString());
        insert.addBindValue(arrRow[0]);
        insert.addBindValue(Fold(arrRow[1].toString()));
        insert.addBindValue(Fold(arrRow[2].toString()));
        insert.addBindValue(Fold(arrRow[3].toString()));
        insert.addBindValue(strMaker);
        insert.addBindValue(
            AllFold(arrRow[1].toString(), arrRow[2].toString(), arrRow[3].toString(), strMaker));
        if (!insert.exec())
        {
            *pError = insert.lastError().text();
            return false;
        }
    }
    return true;
}
} // namespace

// Exposed for the upgrade test: a database as version 1 of the program made it.
bool CreateHistorySchemaV1ForTest(QSqlDatabase db, bool bPostgres, QString* pError);
bool CreateHistorySchemaV1ForTest(QSqlDatabase db, bool bPostgres, QString* pError)
{
    QStringList arrStatements = SchemaV1(bPostgres);
    arrStatements.prepend(QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
    arrStatements.append(QStringLiteral("INSERT INTO meta (key, value) VALUES ('schema_version', '1')"));
    return ExecAll(db, arrStatements, pError);
}

bool CHistoryStore::PrepareSchema()
{
    QSqlDatabase db = m_pImpl->Db();
    if (!Begin())
        return false;
    QSqlQuery query(db);
    QString strError;
    // Two programs making or upgrading the schema at once: the second waits for the first.
    if (m_pImpl->bPostgres)
    {
        QSqlQuery lock(db);
        if (!lock.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7419320155)")))
        {
            strError = lock.lastError().text();
            Rollback();
            return Fail(strError);
        }
        lock.next();
    }
    if (!query.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)")))
    {
        strError = query.lastError().text();
        Rollback();
        return Fail(strError);
    }
    int nVersion = 0;
    if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")))
    {
        strError = query.lastError().text();
        Rollback();
        return Fail(strError);
    }
    if (query.next())
        nVersion = query.value(0).toInt();
    query.finish();

    if (nVersion > kSchemaVersion)
    {
        Rollback();
        m_nSchemaVersion = nVersion;
        m_bReadOnly = true;
        m_strNotice = LoadString(StringId::MsgHistoryNewerSchema);
        return true;
    }
    bool bOk = true;
    if (nVersion == 0)
        bOk = ExecAll(db, SchemaV1(m_pImpl->bPostgres), &strError);
    if (bOk && nVersion < 2)
        bOk = UpgradeToV2(db, m_pImpl->bPostgres, &strError);
    // The list goes by the time of issue, which a record that waited in an outbox has
    // earlier than the records stored before it. An index that older programs ignore, so
    // the schema's version stays.
    if (bOk)
        bOk = ExecAll(db,
                      {QStringLiteral("CREATE INDEX IF NOT EXISTS events_issued ON events (issued_at, id)")},
                      &strError);
    if (bOk && nVersion < kSchemaVersion)
    {
        QSqlQuery update(db);
        update.prepare(nVersion == 0
                           ? QStringLiteral("INSERT INTO meta (key, value) VALUES ('schema_version', ?)")
                           : QStringLiteral("UPDATE meta SET value = ? WHERE key = 'schema_version'"));
        update.addBindValue(QString::number(kSchemaVersion));
        bOk = update.exec();
        if (!bOk)
            strError = update.lastError().text();
    }
    if (!bOk)
    {
        Rollback();
        return Fail(strError);
    }
    if (!Commit())
        return false;
    m_nSchemaVersion = kSchemaVersion;
    return true;
}

bool CHistoryStore::Record(const SHistoryIssue& issue, bool* pbNewScan)
{
    if (pbNewScan)
        *pbNewScan = false;
    if (!IsOpen())
        return Fail(m_strError.isEmpty() ? QStringLiteral("history not open") : m_strError);
    if (m_bReadOnly)
        return Fail(m_strNotice);

    // The slow parts before the write lock is taken.
    const QString strSha = QString::fromLatin1(HistorySha256(issue.data));
    const QByteArray compressed = qCompress(issue.data, 9);
    const QString strEventId =
        issue.strEventId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : issue.strEventId;
    const QDateTime issuedAt = issue.issuedAt.isValid() ? issue.issuedAt : QDateTime::currentDateTimeUtc();

    QSqlDatabase db = m_pImpl->Db();
    if (!Begin())
        return false;
    QSqlQuery insertScan(db);
    insertScan.prepare(QStringLiteral("INSERT INTO scans (sha256, data, xml_size, diagnosis_date, date_key, "
                                      "vin, manufacturer, systems, codes) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (sha256) DO NOTHING"));
    insertScan.addBindValue(strSha);
    insertScan.addBindValue(compressed);
    insertScan.addBindValue(static_cast<qint64>(issue.data.size()));
    insertScan.addBindValue(NotNull(issue.strCreationDate));
    insertScan.addBindValue(NotNull(HistoryDateKey(issue.strCreationDate)));
    insertScan.addBindValue(NotNull(issue.strVIN));
    insertScan.addBindValue(NotNull(issue.strManufacturer));
    insertScan.addBindValue(issue.nSystems);
    insertScan.addBindValue(issue.nCodes);
    if (!insertScan.exec())
    {
        const QString strError = insertScan.lastError().text();
        Rollback();
        return Fail(strError);
    }
    const bool bNewScan = insertScan.numRowsAffected() > 0;

    QSqlQuery findScan(db);
    findScan.prepare(QStringLiteral("SELECT id, vin, manufacturer FROM scans WHERE sha256 = ?"));
    findScan.addBindValue(strSha);
    if (!findScan.exec() || !findScan.next())
    {
        const QString strError = findScan.lastError().text();
        Rollback();
        return Fail(strError.isEmpty() ? QStringLiteral("scan not found after insert") : strError);
    }
    const qint64 nScanId = findScan.value(0).toLongLong();
    findScan.finish();

    QSqlQuery insertEvent(db);
    insertEvent.prepare(QStringLiteral(
        "INSERT INTO events (event_id, scan_id, issued_at, issued_as, target, login, host, company, "
        "customer, "
        "vehicle_maker, vehicle_name, plate, chassis, model, vehicle_key, file_name) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (event_id) DO NOTHING"));
    insertEvent.addBindValue(strEventId);
    insertEvent.addBindValue(nScanId);
    insertEvent.addBindValue(issuedAt.toUTC().toString(Qt::ISODateWithMs));
    insertEvent.addBindValue(NotNull(issue.strIssuedAs));
    insertEvent.addBindValue(NotNull(issue.strTarget));
    insertEvent.addBindValue(NotNull(issue.strLogin));
    insertEvent.addBindValue(NotNull(issue.strHost));
    insertEvent.addBindValue(NotNull(issue.strCompany));
    insertEvent.addBindValue(NotNull(issue.strCustomerName));
    insertEvent.addBindValue(NotNull(issue.strVehicleMaker));
    insertEvent.addBindValue(NotNull(issue.strVehicleName));
    insertEvent.addBindValue(NotNull(issue.strRegistrationNumber));
    insertEvent.addBindValue(NotNull(issue.strChassisNumber));
    insertEvent.addBindValue(NotNull(issue.strVehicleModel));
    insertEvent.addBindValue(issue.VehicleKey());
    insertEvent.addBindValue(NotNull(issue.strFileName));
    if (!insertEvent.exec())
    {
        const QString strError = insertEvent.lastError().text();
        Rollback();
        return Fail(strError);
    }
    // An event sent a second time (from the outbox) is there already, with its search row.
    if (insertEvent.numRowsAffected() > 0)
    {
        QSqlQuery insertSearch(db);
        insertSearch.prepare(QStringLiteral(
            "INSERT INTO search (event_id, plate_fold, customer_fold, vin_fold, maker_fold, all_fold) "
            "SELECT id, ?, ?, ?, ?, ? FROM events WHERE event_id = ?"));
        const QString strMaker = MakerFold(issue.strManufacturer, issue.strVehicleMaker);
        insertSearch.addBindValue(Fold(issue.strRegistrationNumber));
        insertSearch.addBindValue(Fold(issue.strCustomerName));
        insertSearch.addBindValue(Fold(issue.strVIN));
        insertSearch.addBindValue(strMaker);
        insertSearch.addBindValue(
            AllFold(issue.strRegistrationNumber, issue.strCustomerName, issue.strVIN, strMaker));
        insertSearch.addBindValue(strEventId);
        if (!insertSearch.exec())
        {
            const QString strError = insertSearch.lastError().text();
            Rollback();
            return Fail(strError);
        }
    }
    if (!Commit())
        return false;
    if (pbNewScan)
        *pbNewScan = bNewScan;
    return true;
}

bool CHistoryStore::HasScan(const QByteArray& sha256Hex, bool* pbError)
{
    if (pbError)
        *pbError = false;
    QSqlQuery query(m_pImpl->Db());
    query.prepare(QStringLiteral("SELECT 1 FROM scans WHERE sha256 = ?"));
    query.addBindValue(QString::fromLatin1(sha256Hex));
    if (!query.exec())
    {
        if (pbError)
            *pbError = true;
        return Fail(query.lastError().text());
    }
    return query.next();
}

namespace
{
const char* const kRowColumns = "e.id, e.issued_at, s.diagnosis_date, s.vin, s.manufacturer, e.customer, "
                                "e.vehicle_maker, e.vehicle_name, "
                                "e.plate, e.chassis, e.model, s.systems, s.codes, e.issued_as, e.target, "
                                "e.login, e.host, e.company, s.sha256, e.file_name";

SHistoryRow ReadRow(const QSqlQuery& query)
{
    SHistoryRow row;
    row.nId = query.value(0).toLongLong();
    row.strIssuedAt = query.value(1).toString();
    row.strDiagnosisDate = query.value(2).toString();
    row.strVIN = query.value(3).toString();
    row.strManufacturer = query.value(4).toString();
    row.strCustomerName = query.value(5).toString();
    row.strVehicleMaker = query.value(6).toString();
    row.strVehicleName = query.value(7).toString();
    row.strRegistrationNumber = query.value(8).toString();
    row.strChassisNumber = query.value(9).toString();
    row.strVehicleModel = query.value(10).toString();
    row.nSystems = query.value(11).toInt();
    row.nCodes = query.value(12).toInt();
    row.strIssuedAs = query.value(13).toString();
    row.strTarget = query.value(14).toString();
    row.strLogin = query.value(15).toString();
    row.strHost = query.value(16).toString();
    row.strCompany = query.value(17).toString();
    row.strSha256 = query.value(18).toString();
    row.strFileName = query.value(19).toString();
    return row;
}
} // namespace

bool CHistoryStore::List(const SHistoryQuery& request, QList<SHistoryRow>* pRows)
{
    pRows->clear();
    QStringList arrWhere;
    QVariantList arrValues;
    // The texts are searched in the narrow table; only the rows found are read whole.
    QStringList arrSearch;
    QVariantList arrSearchValues;
    // A plain substring test of texts folded alike: no pattern characters to escape, and
    // several times faster than LIKE.
    const QString strFind =
        m_pImpl->bPostgres ? QStringLiteral("strpos(%1, ?) > 0") : QStringLiteral("instr(%1, ?) > 0");
    const auto AddContains = [&](const char* pszColumn, const QString& strText)
    {
        if (strText.isEmpty())
            return;
        arrSearch.append(strFind.arg(QLatin1String(pszColumn)));
        arrSearchValues.append(Fold(strText));
    };
    AddContains("vin_fold", request.strVIN);
    AddContains("plate_fold", request.strPlate);
    AddContains("customer_fold", request.strCustomer);
    AddContains("maker_fold", request.strMaker);
    // The four texts stand in one column, apart by a character no one types.
    AddContains("all_fold", QString(request.strAny).remove(kFieldSeparator));
    const int nLimit = request.nLimit > 0 ? request.nLimit : 100;
    if (!arrSearch.isEmpty())
    {
        QString strSearch = QStringLiteral("e.id IN (SELECT event_id FROM search WHERE ") +
                            arrSearch.join(QStringLiteral(" AND ")) +
                            QStringLiteral(" ORDER BY event_id DESC");
        if (request.strVehicleKey.isEmpty())
        {
            strSearch += QStringLiteral(" LIMIT ?");
            arrSearchValues.append(nLimit);
        }
        arrWhere.append(strSearch + u')');
        arrValues += arrSearchValues;
    }
    if (!request.strVehicleKey.isEmpty())
    {
        arrWhere.append(QStringLiteral("e.vehicle_key = ?"));
        arrValues.append(Fold(request.strVehicleKey.trimmed()));
    }
    QString strSql = QStringLiteral("SELECT %1 FROM events e JOIN scans s ON s.id = e.scan_id")
                         .arg(QLatin1String(kRowColumns));
    if (!arrWhere.isEmpty())
        strSql += QStringLiteral(" WHERE ") + arrWhere.join(QStringLiteral(" AND "));
    strSql += QStringLiteral(" ORDER BY e.issued_at DESC, e.id DESC LIMIT ?");
    arrValues.append(nLimit);

    QSqlQuery query(m_pImpl->Db());
    query.setForwardOnly(true);
    query.prepare(strSql);
    for (const QVariant& value : arrValues)
        query.addBindValue(value);
    if (!query.exec())
        return Fail(query.lastError().text());
    while (query.next())
        pRows->append(ReadRow(query));
    return true;
}

bool CHistoryStore::Fetch(qint64 nId, SHistoryRow* pRow, QByteArray* pData)
{
    QSqlQuery query(m_pImpl->Db());
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT %1, s.data FROM events e JOIN scans s ON s.id = e.scan_id WHERE e.id = ?")
            .arg(QLatin1String(kRowColumns)));
    query.addBindValue(nId);
    if (!query.exec())
        return Fail(query.lastError().text());
    if (!query.next())
        return Fail(QStringLiteral("no record %1").arg(nId));
    *pRow = ReadRow(query);
    if (pData)
    {
        *pData = qUncompress(query.value(20).toByteArray());
        // The bytes must be the ones stored: a damaged value is an error, not a file.
        if (QString::fromLatin1(HistorySha256(*pData)) != pRow->strSha256)
            return Fail(QStringLiteral("record %1: the stored file is damaged").arg(nId));
    }
    return true;
}

bool CHistoryStore::ListEarlier(const QString& strVehicleKey, const QString& strBeforeDate, int nLimit,
                                QList<SHistoryRow>* pRows)
{
    pRows->clear();
    m_strError.clear();
    const QString strKey = HistoryDateKey(strBeforeDate);
    if (strVehicleKey.trimmed().isEmpty() || strKey.isEmpty())
        return true;
    QSqlQuery query(m_pImpl->Db());
    query.setForwardOnly(true);
    // Each scan by its latest issue; the newest scan first (by its date).
    query.prepare(QStringLiteral("SELECT %1 FROM events e JOIN scans s ON s.id = e.scan_id "
                                 "WHERE e.id IN (SELECT MAX(e2.id) FROM events e2 "
                                 "JOIN scans s2 ON s2.id = e2.scan_id "
                                 "WHERE e2.vehicle_key = ? AND s2.date_key <> '' AND s2.date_key < ? "
                                 "GROUP BY e2.scan_id) "
                                 "ORDER BY s.date_key DESC, e.id DESC LIMIT ?")
                      .arg(QLatin1String(kRowColumns)));
    query.addBindValue(Fold(strVehicleKey.trimmed()));
    query.addBindValue(strKey);
    query.addBindValue(std::max(1, nLimit));
    if (!query.exec())
        return Fail(query.lastError().text());
    while (query.next())
        pRows->append(ReadRow(query));
    return true;
}

bool CHistoryStore::FindPrevious(const QString& strVehicleKey, const QString& strBeforeDate, qint64* pnId)
{
    QList<SHistoryRow> arrRows;
    if (!ListEarlier(strVehicleKey, strBeforeDate, 1, &arrRows) || arrRows.isEmpty())
        return false;
    *pnId = arrRows.first().nId;
    return true;
}

QString WriteStoredScan(CHistoryStore& store, qint64 nId, const QString& strFolder, SHistoryRow* pRow,
                        QString* pstrError)
{
    QByteArray data;
    if (!store.Fetch(nId, pRow, &data))
    {
        *pstrError =
            QStringLiteral("%1 (%2)").arg(LoadString(StringId::MsgHistoryNotFound), store.LastError());
        return {};
    }
    // The name the file had, so that what is shown of it reads as it did; never a path.
    QString strName = QFileInfo(pRow->strFileName).fileName();
    if (strName.isEmpty() || strName == u"." || strName == u"..")
        strName = QStringLiteral("history-%1.xml").arg(nId);
    const QString strPath = QDir(strFolder).filePath(strName);
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() ||
        !file.flush())
    {
        *pstrError = QStringLiteral("cannot write %1: %2").arg(strPath, file.errorString());
        return {};
    }
    return strPath;
}
