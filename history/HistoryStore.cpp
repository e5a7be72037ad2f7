#include "HistoryStore.h"

#include "DiagnosisDate.h"
#include "HistoryFields.h"
#include "PlaceNames.h"
#include "StringTable.h"
#include "XdgFolders.h"
#ifdef _WIN32
#include "CompanyInfoPlace.h"
#include "FileSave.h"
#include "KnownFolders.h"
#endif

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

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

// Open joins the options with semicolons and Qt hands them to libpq as key=value words parted by
// spaces. A value such as "require host=x" would therefore add a second keyword, and is refused
// for its space. The same rule refuses a certificate path with a space in it. An empty value is
// refused because libpq skips blanks after the equals sign and could take the next option as the
// value.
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
    // Qt binds a null QString as SQL NULL, which the NOT NULL columns would reject, failing the
    // whole record because of one unset field.
    return strText.isNull() ? QStringLiteral("") : strText;
}

// Text folded for searching, the same for both databases.
QString Fold(const QString& strText)
{
    return NotNull(strText.toCaseFolded());
}

// Stands between joined fields so that a search cannot match across two of them: plate "AB" and
// customer "C" give "ab", the separator, "c", and a search for "abc" finds nothing there.
const QChar kFieldSeparator(0x1f);

// Joins the maker named by the scan with the one entered for the vehicle, so that one maker search
// finds either. Both UpgradeToV2 and Record build the column here, which keeps old and new rows
// searchable alike.
QString MakerFold(const QString& strManufacturer, const QString& strVehicleMaker)
{
    return Fold(strManufacturer) + kFieldSeparator + Fold(strVehicleMaker);
}

// strMaker goes in as it is, so it must be the result of MakerFold; the other three are folded
// here. The maker already holds a separator of its own, which makes five texts and four separators
// in the column.
QString AllFold(const QString& strPlate, const QString& strCustomer, const QString& strVin,
                const QString& strMaker)
{
    return Fold(strPlate) + kFieldSeparator + Fold(strCustomer) + kFieldSeparator + Fold(strVin) +
           kFieldSeparator + strMaker;
}

// Qt's connection names are shared by the whole process, so two stores must not have the same one.
// The counter is atomic so that stores made in different threads still get different numbers; the
// first store is "karvello-history-1".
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
            location.strError = SpellPlaces(
                QStringLiteral("a password does not belong in karvello.conf; use {password-file}"));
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

// Empty parts are left out before joining, so a missing name leaves no double space, and a vehicle
// with none of the three gives an empty text.
QString SHistoryRow::VehicleText() const
{
    QStringList arrParts;
    for (const QString& str : {strVehicleMaker, strVehicleName, strVehicleModel})
        if (!str.isEmpty())
            arrParts.append(str);
    return arrParts.join(u' ');
}

// The VIN goes before the chassis number, which counts only when the VIN is blank. The result is
// trimmed but not folded; List and ListEarlier fold the key they are given. With both blank the
// key is empty, and ListEarlier finds nothing for it.
QString HistoryVehicleKey(const QString& strVIN, const QString& strChassisNumber)
{
    const QString strVin = strVIN.trimmed();
    return strVin.isEmpty() ? strChassisNumber.trimmed() : strVin;
}

// This is the value stored in events.vehicle_key: a VIN " AB12 " becomes "ab12". Stored rows keep
// the key they were written with, so changing the rule here would cut them off from later lookups
// unless an upgrade rewrites them.
QString SHistoryIssue::VehicleKey() const
{
    return Fold(HistoryVehicleKey(strVIN, strChassisNumber));
}

QString SHistoryIssue::VehicleNorm() const
{
    return HistorySearchText(HistoryVehicleKey(strVIN, strChassisNumber));
}

// Fixed widths with leading zeros make the order of the texts the order in time: month "09" sorts
// before "10", where "9" would sort after it. A date that does not yield all six numbers gives a
// null text, which Record stores as an empty one and ListEarlier leaves out.
QString HistoryDateKey(const QString& strCreationDate)
{
    int arrDate[6] = {};
    if (ScanCreationDate(strCreationDate, arrDate) != 6)
        return {};
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", arrDate[0], arrDate[1], arrDate[2], arrDate[3],
                             arrDate[4], arrDate[5]);
}

QByteArray HistoryUncompress(const QByteArray& compressed)
{
    // Deflate packs at most 1032 bytes into one.
    constexpr qint64 kMaxRatio = 1032;
    if (compressed.size() < 4 ||
        qFromBigEndian<quint32>(compressed.constData()) > (compressed.size() - 4 + 1) * kMaxRatio)
        return {};
    return qUncompress(compressed);
}

// Gives 64 lower-case hex digits. The column sha256, HasScan and the check in Fetch compare this
// text exactly, so the form must not change.
QByteArray HistorySha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

struct CHistoryStore::SImpl
{
    QString strConnection;
    bool bPostgres = false;
    SHistoryLocation location;
    // The writes, prepared once per connection: on a server each prepare is a round trip.
    std::optional<QSqlQuery> insertScan, findScan, insertEvent, insertSearch, insertNorm;
    QSqlDatabase Db() const { return QSqlDatabase::database(strConnection, false); }
    void DropStatements()
    {
        insertScan.reset();
        findScan.reset();
        insertEvent.reset();
        insertSearch.reset();
        insertNorm.reset();
    }
    // The statement, prepared on its first use; null when it cannot be.
    QSqlQuery* Statement(std::optional<QSqlQuery>& query, const QString& strSql, QString* pError)
    {
        if (!query)
        {
            query.emplace(Db());
            if (!query->prepare(strSql))
            {
                *pError = query->lastError().text();
                query.reset();
                return nullptr;
            }
        }
        return &*query;
    }
};

// An issue made ready for the write before the write lock is taken.
struct CHistoryStore::SPrepared
{
    const SHistoryIssue* pIssue = nullptr;
    QString strSha;
    QByteArray compressed;
    QString strEventId;
    QString strIssuedAt;
};

CHistoryStore::CHistoryStore() : m_pImpl(std::make_unique<SImpl>())
{
    m_pImpl->strConnection = QStringLiteral("karvello-history-%1").arg(++g_nConnection);
}

CHistoryStore::~CHistoryStore()
{
    m_pImpl->DropStatements();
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

// Returns false so that a caller can set the error and leave in one statement. The text replaces
// the one before it.
bool CHistoryStore::Fail(const QString& strWhat)
{
    m_strError = strWhat;
    return false;
}

namespace
{
#ifndef _WIN32
// The mode and group a new store file takes from its folder: a folder its group may write
// is one the users of that group share, and so is the store in it; elsewhere the store is
// the user's own.
struct SSqliteMode
{
    mode_t mode = 0600;
    gid_t gid = static_cast<gid_t>(-1);
};

SSqliteMode SqliteModeFor(const QString& strDir)
{
    SSqliteMode result;
    struct stat st = {};
    if (::stat(QFile::encodeName(strDir).constData(), &st) == 0 && (st.st_mode & S_IWGRP))
    {
        result.mode = 0660;
        result.gid = st.st_gid;
    }
    return result;
}

// Gives a file of the store (the database, its -wal and -shm) the folder's mode and group,
// when this user made it: SQLite makes the others with the database's mode, but with the
// group of whoever made them first.
void ShareSqliteFile(const QString& strFile, const SSqliteMode& mode)
{
    const QByteArray path = QFile::encodeName(strFile);
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return;
    if (mode.gid != static_cast<gid_t>(-1) && st.st_gid != mode.gid)
        (void)::chown(path.constData(), static_cast<uid_t>(-1), mode.gid);
    if ((st.st_mode & 07777) != mode.mode)
        ::chmod(path.constData(), mode.mode);
}
#endif

// Makes the SQLite file before SQLite does, private to the user or shared with the
// folder's group (its WAL and shared memory files take the same mode).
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
    const SSqliteMode mode = SqliteModeFor(strDir);
    const int fd =
        ::open(QFile::encodeName(strFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.mode);
    if (fd >= 0)
    {
        // Past the umask, and in the folder's group even where the folder is not setgid.
        if (mode.gid != static_cast<gid_t>(-1))
            (void)::fchown(fd, static_cast<uid_t>(-1), mode.gid);
        ::fchmod(fd, mode.mode);
        ::close(fd);
    }
    else if (errno != EEXIST)
    {
        *pError = QStringLiteral("cannot make %1: %2").arg(strFile, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
#endif
}

// Whether this user can write the store: the file, and the folder for its journal files.
#ifdef _WIN32
// The system's own answer: the read-only attribute, then an open for writing, and a file
// made in the folder.
bool CanWriteSqlite(const QString& strFile)
{
    return FileMayBeWritten(strFile) && FolderMayBeWritten(QFileInfo(strFile).absolutePath());
}
#else
bool CanWriteSqlite(const QString& strFile)
{
    const QByteArray path = QFile::encodeName(strFile);
    const QByteArray dir = QFile::encodeName(QFileInfo(strFile).absolutePath());
    return ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0 &&
           ::faccessat(AT_FDCWD, dir.constData(), W_OK, AT_EACCESS) == 0;
}
#endif
} // namespace

bool CHistoryStore::Open(const SHistoryLocation& location)
{
    m_strError.clear();
    m_strNotice.clear();
    m_bReadOnly = false;
    m_pImpl->DropStatements();
    m_pImpl->location = location;
    if (!location.strError.isEmpty())
        return Fail(QStringLiteral("%1: %2").arg(location.strDisplay, location.strError));

    m_pImpl->bPostgres = location.eKind == SHistoryLocation::kPostgres;
    const QString strDriver = m_pImpl->bPostgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(strDriver))
        return Fail(QStringLiteral("the Qt SQL driver %1 is not installed").arg(strDriver));

    QSqlDatabase db = QSqlDatabase::contains(m_pImpl->strConnection)
                          ? QSqlDatabase::database(m_pImpl->strConnection, false)
                          : QSqlDatabase::addDatabase(strDriver, m_pImpl->strConnection);
    if (db.isOpen())
        db.close();
    // A store that is there but that this user cannot write is read as it stands.
    bool bCannotWrite = false;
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
        bCannotWrite = QFileInfo(location.strSqliteFile).isFile() && !CanWriteSqlite(location.strSqliteFile);
        QString strError;
        if (!bCannotWrite && !PrepareSqliteFile(location.strSqliteFile, &strError))
            return Fail(strError);
        db.setDatabaseName(location.strSqliteFile);
        // Another program holding the file waits a little rather than failing at once.
        db.setConnectOptions(bCannotWrite ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000;QSQLITE_OPEN_READONLY")
                                          : QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    }
    if (!db.open())
        return Fail(QStringLiteral("%1: %2").arg(location.strDisplay, db.lastError().text()));

    if (m_pImpl->bPostgres)
    {
        // The server's notices (a table that is there already) are not the user's business.
        QSqlQuery(db).exec(QStringLiteral("SET client_min_messages = warning"));
    }
    else if (bCannotWrite)
    {
        m_bReadOnly = true;
        if (!ReadSchemaVersion())
        {
            // A store in WAL mode needs its shared-memory file, which a folder this user
            // cannot write cannot hold: read as a file that nobody changes meanwhile.
            db.close();
            db.setDatabaseName(QUrl::fromLocalFile(location.strSqliteFile).toString(QUrl::FullyEncoded) +
                               QStringLiteral("?mode=ro&immutable=1"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
            if (!db.open() || !ReadSchemaVersion())
            {
                const QString strError = db.isOpen() ? m_strError : db.lastError().text();
                db.close();
                return Fail(QStringLiteral("%1: %2").arg(location.strDisplay, strError));
            }
        }
        QSqlQuery query(db);
        query.exec(QStringLiteral("PRAGMA cache_size=-65536"));
        query.exec(QStringLiteral("PRAGMA mmap_size=268435456"));
        m_strNotice = LoadString(StringId::MsgHistoryReadOnly);
        return true;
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
#ifndef _WIN32
    // On Windows the files take the folder's inherited access rights.
    if (!m_pImpl->bPostgres)
    {
        const SSqliteMode mode = SqliteModeFor(QFileInfo(location.strSqliteFile).absolutePath());
        for (const char* pszSuffix : {"", "-wal", "-shm"})
            ShareSqliteFile(location.strSqliteFile + QLatin1String(pszSuffix), mode);
    }
#endif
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

bool CHistoryStore::Reopen()
{
    const SHistoryLocation location = m_pImpl->location;
    return Open(location);
}

bool CHistoryStore::Ping()
{
    if (!IsOpen())
        return false;
    QSqlQuery query(m_pImpl->Db());
    return query.exec(QStringLiteral("SELECT 1")) && query.next();
}

bool CHistoryStore::ReadSchemaVersion()
{
    QSqlQuery query(m_pImpl->Db());
    if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema_version'")))
        return Fail(query.lastError().text());
    m_nSchemaVersion = query.next() ? query.value(0).toInt() : 0;
    if (m_nSchemaVersion <= 0)
        return Fail(QStringLiteral("not a history"));
    return true;
}

// Must be followed by Commit or Rollback on each way out, or the next Begin on this connection
// runs into a transaction still open. The SQL is written out because Qt's own transaction() sends
// SQLite a plain BEGIN.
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
        // A commit can fail and leave the transaction open, with SQLite for instance when the file
        // is busy. Rolling back here means callers have nothing to undo after a failed Commit.
        const QString strError = query.lastError().text();
        Rollback();
        return Fail(strError);
    }
    return true;
}

// The outcome is ignored and m_strError is left alone, so the error that led to the rollback is
// the one reported.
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
    // Stops at the first failure and undoes nothing; what ran before it goes away only if the
    // caller rolls back its transaction.
    QSqlQuery query(db);
    for (const QString& strStatement : arrStatements)
        if (!query.exec(strStatement))
        {
            *pError = query.lastError().text();
            return false;
        }
    return true;
}

// A new database is made from this and then upgraded, just as an old one is. The statements must
// therefore stay as they are: a column added here would be missing in databases that already
// exist. Changes belong in an upgrade step.
QStringList SchemaV1(bool bPostgres)
{
    // The ids rise with each insert on both databases, and AUTOINCREMENT keeps SQLite from giving
    // out a deleted one again. The queries rely on this when they take the highest id as the
    // latest issue.
    const QString strId = bPostgres ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                    : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString strBlob = bPostgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    // The two UNIQUE columns, sha256 and event_id, are what the ON CONFLICT clauses in Record work
    // on. Without them those inserts would be refused by the database.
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

// The text columns of a record as HistoryFields() lists them, from events e and scans s.
QString FieldColumns(bool bRowOnly)
{
    QStringList arrColumns;
    for (const SHistoryField& field : HistoryFields())
        if (!bRowOnly || field.pRow)
            arrColumns.append(QLatin1String(field.bScan ? "s." : "e.") + QLatin1String(field.pszColumn));
    return arrColumns.join(QStringLiteral(", "));
}

// The folded texts of the version 2 search table, which older programs read.
const char* const kFoldColumns = "plate_fold, customer_fold, vin_fold, maker_fold, all_fold";

QVariantList FoldValues(const SHistoryIssue& issue)
{
    const QString strMaker = MakerFold(issue.strManufacturer, issue.strVehicleMaker);
    return {Fold(issue.strRegistrationNumber), Fold(issue.strCustomerName), Fold(issue.strVIN), strMaker,
            AllFold(issue.strRegistrationNumber, issue.strCustomerName, issue.strVIN, strMaker)};
}

// The normalised texts, in a narrow table of their own kept in the order of issue: a
// search reads it newest first and stops at its limit, so that many matches cost no more
// than few (which cost one pass over the narrow table).
QString NormColumns()
{
    QStringList arrColumns;
    for (int i = 0; i < kHistorySearchCount; ++i)
        arrColumns.append(QLatin1String(HistorySearchColumn(static_cast<EHistorySearch>(i))));
    return arrColumns.join(QStringLiteral(", "));
}

// "(?, ?), (?, ?)": nRows rows of nColumns values, for one statement that writes many.
QString RowMarks(qsizetype nRows, qsizetype nColumns)
{
    QStringList arrMarks;
    for (qsizetype i = 0; i < nColumns; ++i)
        arrMarks.append(QStringLiteral("?"));
    const QString strRow = u'(' + arrMarks.join(QStringLiteral(", ")) + u')';
    QStringList arrRows;
    for (qsizetype i = 0; i < nRows; ++i)
        arrRows.append(strRow);
    return arrRows.join(QStringLiteral(", "));
}

QString InsertNormSql(qsizetype nRows)
{
    return QStringLiteral("INSERT INTO search_norm (event_id, issued_at, %1) VALUES %2")
        .arg(NormColumns(), RowMarks(nRows, 2 + kHistorySearchCount));
}

void BindNorm(QSqlQuery* pInsert, qint64 nEventId, const QString& strIssuedAt, const SHistoryIssue& issue)
{
    pInsert->addBindValue(nEventId);
    pInsert->addBindValue(strIssuedAt);
    for (const QString& strText : HistorySearchTexts(issue))
        pInsert->addBindValue(strText);
}

// Version 3: the searched texts normalised (full-width forms, spaces and hyphens do not
// count), and the vehicle's identity likewise, with its index.
bool UpgradeToV3(QSqlDatabase db, bool bPostgres, QString* pError)
{
    QStringList arrColumns;
    for (int i = 0; i < kHistorySearchCount; ++i)
        arrColumns.append(QLatin1String(HistorySearchColumn(static_cast<EHistorySearch>(i))) +
                          QStringLiteral(" TEXT NOT NULL"));
    if (!ExecAll(db,
                 {QStringLiteral("CREATE TABLE search_norm (event_id %1 NOT NULL REFERENCES events(id), "
                                 "issued_at TEXT NOT NULL, %2, PRIMARY KEY (issued_at, event_id))%3")
                      .arg(bPostgres ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"),
                           arrColumns.join(QStringLiteral(", ")),
                           bPostgres ? QString() : QStringLiteral(" WITHOUT ROWID")),
                  QStringLiteral("ALTER TABLE events ADD COLUMN vehicle_norm TEXT NOT NULL DEFAULT ''"),
                  QStringLiteral("CREATE INDEX events_vehicle_norm ON events (vehicle_norm, id)")},
                 pError))
        return false;
    // Read whole before the writes, as for version 2.
    QSqlQuery select(db);
    select.setForwardOnly(true);
    if (!select.exec(
            QStringLiteral("SELECT e.id, e.issued_at, %1 FROM events e JOIN scans s ON s.id = e.scan_id")
                .arg(FieldColumns(false))))
    {
        *pError = select.lastError().text();
        return false;
    }
    struct SRow
    {
        qint64 nId;
        QString strIssuedAt;
        SHistoryIssue issue;
    };
    QList<SRow> arrRows;
    while (select.next())
    {
        SRow row{select.value(0).toLongLong(), select.value(1).toString(), {}};
        int nColumn = 2;
        for (const SHistoryField& field : HistoryFields())
            row.issue.*field.pIssue = select.value(nColumn++).toString();
        arrRows.append(row);
    }
    select.finish();
    QSqlQuery insertNorm(db);
    QSqlQuery updateEvent(db);
    if (!insertNorm.prepare(InsertNormSql(1)) ||
        !updateEvent.prepare(QStringLiteral("UPDATE events SET vehicle_norm = ? WHERE id = ?")))
    {
        *pError = insertNorm.lastError().text() + updateEvent.lastError().text();
        return false;
    }
    for (const SRow& row : arrRows)
    {
        updateEvent.addBindValue(row.issue.VehicleNorm());
        updateEvent.addBindValue(row.nId);
        BindNorm(&insertNorm, row.nId, row.strIssuedAt, row.issue);
        if (!insertNorm.exec() || !updateEvent.exec())
        {
            *pError = insertNorm.lastError().text() + updateEvent.lastError().text();
            return false;
        }
    }
    return true;
}
} // namespace

// Exposed for the upgrade test: a database as version 1 of the program made it.
bool CreateHistorySchemaV1ForTest(QSqlDatabase db, bool bPostgres, QString* pError);
// Writes version '1' into meta, so that PrepareSchema skips SchemaV1 and runs the upgrade on it.
// It begins no transaction of its own.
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
    if (bOk && nVersion < 3)
        bOk = UpgradeToV3(db, m_pImpl->bPostgres, &strError);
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

namespace
{
QStringList FieldNames(bool bScan)
{
    QStringList arrNames;
    for (const SHistoryField& field : HistoryFields())
        if (field.bScan == bScan)
            arrNames.append(QLatin1String(field.pszColumn));
    return arrNames;
}

void BindFields(QSqlQuery* pQuery, const SHistoryIssue& issue, bool bScan)
{
    for (const SHistoryField& field : HistoryFields())
        if (field.bScan == bScan)
            pQuery->addBindValue(NotNull(issue.*field.pIssue));
}

// The writes of a scan, an event and its search rows, for nRows rows at once; each gives
// back the ids of what it inserted (nothing for what its unique key refused).
QString InsertScansSql(qsizetype nRows)
{
    const QStringList arrFields = FieldNames(true);
    return QStringLiteral(
               "INSERT INTO scans (sha256, data, xml_size, date_key, systems, codes, %1) VALUES %2 "
               "ON CONFLICT (sha256) DO NOTHING RETURNING id, sha256")
        .arg(arrFields.join(QStringLiteral(", ")), RowMarks(nRows, 6 + arrFields.size()));
}

template <class TPrepared> void BindScan(QSqlQuery* pQuery, const TPrepared& prepared)
{
    const SHistoryIssue& issue = *prepared.pIssue;
    pQuery->addBindValue(prepared.strSha);
    pQuery->addBindValue(prepared.compressed);
    pQuery->addBindValue(static_cast<qint64>(issue.data.size()));
    pQuery->addBindValue(NotNull(HistoryDateKey(issue.strCreationDate)));
    pQuery->addBindValue(issue.nSystems);
    pQuery->addBindValue(issue.nCodes);
    BindFields(pQuery, issue, true);
}

QString InsertEventsSql(qsizetype nRows)
{
    const QStringList arrFields = FieldNames(false);
    return QStringLiteral("INSERT INTO events (scan_id, issued_at, vehicle_key, vehicle_norm, %1) VALUES %2 "
                          "ON CONFLICT (event_id) DO NOTHING RETURNING id, event_id")
        .arg(arrFields.join(QStringLiteral(", ")), RowMarks(nRows, 4 + arrFields.size()));
}

template <class TPrepared> void BindEvent(QSqlQuery* pQuery, const TPrepared& prepared, qint64 nScanId)
{
    SHistoryIssue event = *prepared.pIssue;
    event.strEventId = prepared.strEventId;
    pQuery->addBindValue(nScanId);
    pQuery->addBindValue(prepared.strIssuedAt);
    pQuery->addBindValue(event.VehicleKey());
    pQuery->addBindValue(event.VehicleNorm());
    BindFields(pQuery, event, false);
}

QString InsertSearchSql(qsizetype nRows)
{
    return QStringLiteral("INSERT INTO search (event_id, %1) VALUES %2")
        .arg(QLatin1String(kFoldColumns), RowMarks(nRows, 6));
}

template <class TPrepared>
void BindSearch(QSqlQuery* pSearch, QSqlQuery* pNorm, const TPrepared& prepared, qint64 nEventId)
{
    pSearch->addBindValue(nEventId);
    for (const QVariant& value : FoldValues(*prepared.pIssue))
        pSearch->addBindValue(value);
    BindNorm(pNorm, nEventId, prepared.strIssuedAt, *prepared.pIssue);
}
} // namespace

bool CHistoryStore::StoreIssue(const SPrepared& prepared, bool bImport, EImport* peResult)
{
    QString strError;
    *peResult = EImport::kFailed;
    QSqlQuery* pInsertScan = m_pImpl->Statement(m_pImpl->insertScan, InsertScansSql(1), &strError);
    if (!pInsertScan)
        return Fail(strError);
    BindScan(pInsertScan, prepared);
    if (!pInsertScan->exec())
        return Fail(pInsertScan->lastError().text());
    // The unique key on the content decides, also against a seat writing the same file at
    // this moment: its insert waits for ours and then does nothing, or ours for its.
    const bool bNewScan = pInsertScan->next();
    qint64 nScanId = bNewScan ? pInsertScan->value(0).toLongLong() : 0;
    pInsertScan->finish();
    if (bImport && !bNewScan)
    {
        *peResult = EImport::kThere;
        return true;
    }
    if (!bNewScan)
    {
        QSqlQuery* pFindScan = m_pImpl->Statement(
            m_pImpl->findScan, QStringLiteral("SELECT id FROM scans WHERE sha256 = ?"), &strError);
        if (!pFindScan)
            return Fail(strError);
        pFindScan->addBindValue(prepared.strSha);
        if (!pFindScan->exec() || !pFindScan->next())
        {
            strError = pFindScan->lastError().text();
            pFindScan->finish();
            return Fail(strError.isEmpty() ? QStringLiteral("scan not found after insert") : strError);
        }
        nScanId = pFindScan->value(0).toLongLong();
        pFindScan->finish();
    }

    QSqlQuery* pInsertEvent = m_pImpl->Statement(m_pImpl->insertEvent, InsertEventsSql(1), &strError);
    if (!pInsertEvent)
        return Fail(strError);
    BindEvent(pInsertEvent, prepared, nScanId);
    if (!pInsertEvent->exec())
        return Fail(pInsertEvent->lastError().text());
    // An event sent a second time (from the outbox) is there already, with its search rows.
    const bool bNewEvent = pInsertEvent->next();
    const qint64 nEventId = bNewEvent ? pInsertEvent->value(0).toLongLong() : 0;
    pInsertEvent->finish();
    if (bNewEvent)
    {
        QSqlQuery* pInsertSearch = m_pImpl->Statement(m_pImpl->insertSearch, InsertSearchSql(1), &strError);
        QSqlQuery* pInsertNorm =
            pInsertSearch ? m_pImpl->Statement(m_pImpl->insertNorm, InsertNormSql(1), &strError) : nullptr;
        if (!pInsertNorm)
            return Fail(strError);
        BindSearch(pInsertSearch, pInsertNorm, prepared, nEventId);
        if (!pInsertSearch->exec())
            return Fail(pInsertSearch->lastError().text());
        if (!pInsertNorm->exec())
            return Fail(pInsertNorm->lastError().text());
    }
    *peResult = bNewScan ? EImport::kImported : EImport::kThere;
    return true;
}

namespace
{
// The slow parts of a write, done before the write lock is taken. An import's event is
// named by the file's content, so that a file is imported once whoever imports it.
template <class TPrepared> TPrepared PrepareIssue(const SHistoryIssue& issue, bool bImport)
{
    TPrepared prepared;
    prepared.pIssue = &issue;
    prepared.strSha = QString::fromLatin1(HistorySha256(issue.data));
    prepared.compressed = qCompress(issue.data, 9);
    prepared.strEventId = !issue.strEventId.isEmpty() ? issue.strEventId
                          : bImport                   ? QStringLiteral("import-") + prepared.strSha
                                                      : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDateTime issuedAt = issue.issuedAt.isValid() ? issue.issuedAt : QDateTime::currentDateTimeUtc();
    prepared.strIssuedAt = issuedAt.toUTC().toString(Qt::ISODateWithMs);
    return prepared;
}
} // namespace

bool CHistoryStore::Record(const SHistoryIssue& issue, bool* pbNewScan)
{
    if (pbNewScan)
        *pbNewScan = false;
    if (!IsOpen())
        return Fail(m_strError.isEmpty() ? QStringLiteral("history not open") : m_strError);
    if (m_bReadOnly)
        return Fail(m_strNotice);

    const SPrepared prepared = PrepareIssue<SPrepared>(issue, false);
    if (!Begin())
        return false;
    EImport eResult = EImport::kFailed;
    if (!StoreIssue(prepared, false, &eResult))
    {
        const QString strError = m_strError;
        Rollback();
        return Fail(strError);
    }
    if (!Commit())
        return false;
    if (pbNewScan)
        *pbNewScan = eResult == EImport::kImported;
    return true;
}

namespace
{
// Runs an insert that returns (id, key) of each row it inserted: the ids by key.
bool ExecReturning(QSqlQuery* pQuery, QHash<QString, qint64>* pIds)
{
    if (!pQuery->exec())
        return false;
    while (pQuery->next())
        pIds->insert(pQuery->value(1).toString(), pQuery->value(0).toLongLong());
    pQuery->finish();
    return true;
}
} // namespace

// On a server the batch goes in four statements, one per table, rather than four per file,
// each statement being a round trip. SQLite has none to save, and Qt's binding of a
// statement's values grows with their square: there each file is written on its own.
bool CHistoryStore::StoreImportBatch(const QList<SPrepared>& arrPrepared, QList<EImport>* pResults)
{
    if (!m_pImpl->bPostgres)
    {
        pResults->clear();
        for (const SPrepared& prepared : arrPrepared)
        {
            EImport eResult = EImport::kFailed;
            if (!StoreIssue(prepared, true, &eResult))
                return false;
            pResults->append(eResult);
        }
        return true;
    }
    QSqlDatabase db = m_pImpl->Db();
    pResults->fill(EImport::kThere, arrPrepared.size());
    // A file twice in the batch is stored once, as its first.
    QList<qsizetype> arrFirst;
    QSet<QString> setSeen;
    for (qsizetype i = 0; i < arrPrepared.size(); ++i)
        if (!setSeen.contains(arrPrepared[i].strSha))
        {
            setSeen.insert(arrPrepared[i].strSha);
            arrFirst.append(i);
        }
    if (arrFirst.isEmpty())
        return true;

    QSqlQuery insertScans(db);
    insertScans.prepare(InsertScansSql(arrFirst.size()));
    for (const qsizetype i : arrFirst)
        BindScan(&insertScans, arrPrepared[i]);
    // The unique key decides what is new, also against a seat importing the same files.
    QHash<QString, qint64> mapNewScan;
    if (!ExecReturning(&insertScans, &mapNewScan))
        return Fail(insertScans.lastError().text());
    QList<qsizetype> arrNew;
    for (const qsizetype i : arrFirst)
        if (mapNewScan.contains(arrPrepared[i].strSha))
            arrNew.append(i);
    if (arrNew.isEmpty())
        return true;

    QSqlQuery insertEvents(db);
    insertEvents.prepare(InsertEventsSql(arrNew.size()));
    for (const qsizetype i : arrNew)
        BindEvent(&insertEvents, arrPrepared[i], mapNewScan.value(arrPrepared[i].strSha));
    QHash<QString, qint64> mapEvent;
    if (!ExecReturning(&insertEvents, &mapEvent))
        return Fail(insertEvents.lastError().text());

    QList<qsizetype> arrEvents;
    for (const qsizetype i : arrNew)
    {
        (*pResults)[i] = EImport::kImported;
        if (mapEvent.contains(arrPrepared[i].strEventId))
            arrEvents.append(i);
    }
    if (arrEvents.isEmpty())
        return true;
    QSqlQuery insertSearch(db);
    insertSearch.prepare(InsertSearchSql(arrEvents.size()));
    QSqlQuery insertNorm(db);
    insertNorm.prepare(InsertNormSql(arrEvents.size()));
    for (const qsizetype i : arrEvents)
        BindSearch(&insertSearch, &insertNorm, arrPrepared[i], mapEvent.value(arrPrepared[i].strEventId));
    if (!insertSearch.exec())
        return Fail(insertSearch.lastError().text());
    if (!insertNorm.exec())
        return Fail(insertNorm.lastError().text());
    return true;
}

bool CHistoryStore::Import(const QList<SHistoryIssue>& arrIssues, QList<EImport>* pResults,
                           QStringList* pErrors)
{
    pResults->clear();
    pErrors->clear();
    if (!IsOpen())
        return Fail(m_strError.isEmpty() ? QStringLiteral("history not open") : m_strError);
    if (m_bReadOnly)
        return Fail(m_strNotice);
    QList<SPrepared> arrPrepared;
    arrPrepared.reserve(arrIssues.size());
    for (const SHistoryIssue& issue : arrIssues)
        arrPrepared.append(PrepareIssue<SPrepared>(issue, true));
    if (!Begin())
        return false;
    const bool bAll = StoreImportBatch(arrPrepared, pResults);
    if (bAll && Commit())
    {
        for (qsizetype i = 0; i < arrPrepared.size(); ++i)
            pErrors->append(QString());
        return true;
    }
    // Nothing of the batch is stored (a failed commit rolls back too).
    if (!bAll)
        Rollback();
    pResults->clear();
    // One at a time, so that what failed fails alone; a store that went away fails them all.
    for (const SPrepared& prepared : arrPrepared)
    {
        EImport eResult = EImport::kFailed;
        if (!Begin())
        {
            pResults->clear();
            return false;
        }
        if (StoreIssue(prepared, true, &eResult) && Commit())
        {
            pResults->append(eResult);
            pErrors->append(QString());
            continue;
        }
        const QString strError = m_strError;
        Rollback();
        if (!Ping())
        {
            pResults->clear();
            return Fail(strError);
        }
        pResults->append(EImport::kFailed);
        pErrors->append(strError);
    }
    return true;
}

// False means either that the file is not stored or that the query failed; pbError tells the two
// apart. The hash must be in the form HistorySha256 gives.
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
QString RowColumns()
{
    return QStringLiteral("e.id, e.issued_at, s.systems, s.codes, s.sha256, ") + FieldColumns(true);
}
constexpr int kRowColumnCount = 5; // before the fields

SHistoryRow ReadRow(const QSqlQuery& query)
{
    SHistoryRow row;
    row.nId = query.value(0).toLongLong();
    row.strIssuedAt = query.value(1).toString();
    row.nSystems = query.value(2).toInt();
    row.nCodes = query.value(3).toInt();
    row.strSha256 = query.value(4).toString();
    int nColumn = kRowColumnCount;
    for (const SHistoryField& field : HistoryFields())
        if (field.pRow)
            row.*field.pRow = query.value(nColumn++).toString();
    return row;
}

int RowDataColumn()
{
    int nColumns = kRowColumnCount;
    for (const SHistoryField& field : HistoryFields())
        nColumns += field.pRow ? 1 : 0;
    return nColumns;
}
} // namespace

bool CHistoryStore::List(const SHistoryQuery& request, QList<SHistoryRow>* pRows)
{
    pRows->clear();
    QStringList arrWhere;
    QVariantList arrValues;
    // The texts are searched in the narrow table; only the rows found are read whole.
    QStringList arrSearch;
    // A plain substring test of texts normalised alike: no pattern characters to escape,
    // and several times faster than LIKE.
    const QString strFind =
        m_pImpl->bPostgres ? QStringLiteral("strpos(%1, ?) > 0") : QStringLiteral("instr(%1, ?) > 0");
    const auto AddContains = [&](const QString& strColumn, const QString& strPart)
    {
        if (strPart.isEmpty())
            return;
        arrSearch.append(strFind.arg(strColumn));
        arrValues.append(strPart);
    };
    // A store of an older schema, read-only, has only the folded texts.
    const bool bNormalised = m_nSchemaVersion >= 3;
    if (bNormalised)
    {
        const SHistoryNeedles needles = HistoryNeedlesOf(request);
        QStringList arrAny;
        for (int i = 0; i < kHistorySearchCount; ++i)
        {
            const QString strColumn = QLatin1String(HistorySearchColumn(static_cast<EHistorySearch>(i)));
            AddContains(strColumn, needles.arrPart[i]);
            arrAny.append(strFind.arg(strColumn));
        }
        // Any of the four, never across two.
        if (!needles.strAny.isEmpty())
        {
            arrSearch.append(u'(' + arrAny.join(QStringLiteral(" OR ")) + u')');
            for (int i = 0; i < kHistorySearchCount; ++i)
                arrValues.append(needles.strAny);
        }
    }
    else
    {
        AddContains(QStringLiteral("plate_fold"), Fold(request.strPlate));
        AddContains(QStringLiteral("vin_fold"), Fold(request.strVIN));
        AddContains(QStringLiteral("customer_fold"), Fold(request.strCustomer));
        AddContains(QStringLiteral("maker_fold"), Fold(request.strMaker));
        AddContains(QStringLiteral("all_fold"), Fold(QString(request.strAny).remove(kFieldSeparator)));
    }
    const int nLimit = request.nLimit > 0 ? request.nLimit : 100;
    const bool bVehicle = !request.strVehicleKey.isEmpty();
    if (!arrSearch.isEmpty())
    {
        // The newest found are kept in the narrow table, by the same key as the list's: a
        // scan of it and a small sort, however many match. With a vehicle, whose index
        // narrows first, the list's own limit does.
        QString strSearch = QStringLiteral("e.id IN (SELECT event_id FROM %1 WHERE ")
                                .arg(bNormalised ? QStringLiteral("search_norm") : QStringLiteral("search")) +
                            arrSearch.join(QStringLiteral(" AND "));
        if (bNormalised && !bVehicle)
        {
            strSearch += QStringLiteral(" ORDER BY issued_at DESC, event_id DESC LIMIT ?");
            arrValues.append(nLimit);
        }
        arrWhere.append(strSearch + u')');
    }
    if (bVehicle)
    {
        arrWhere.append(bNormalised ? QStringLiteral("e.vehicle_norm = ?")
                                    : QStringLiteral("e.vehicle_key = ?"));
        arrValues.append(bNormalised ? HistorySearchText(request.strVehicleKey)
                                     : Fold(request.strVehicleKey.trimmed()));
    }
    // Newest first by the time of issue: a record that reached the store late (from an
    // outbox) takes its place by when it was issued.
    QString strSql =
        QStringLiteral("SELECT %1 FROM events e JOIN scans s ON s.id = e.scan_id").arg(RowColumns());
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
            .arg(RowColumns()));
    query.addBindValue(nId);
    if (!query.exec())
        return Fail(query.lastError().text());
    if (!query.next())
        return Fail(QStringLiteral("no record %1").arg(nId));
    *pRow = ReadRow(query);
    if (pData)
    {
        *pData = HistoryUncompress(query.value(RowDataColumn()).toByteArray());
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
                                 "WHERE e2.%2 = ? AND s2.date_key <> '' AND s2.date_key < ? "
                                 "GROUP BY e2.scan_id) "
                                 "ORDER BY s.date_key DESC, e.id DESC LIMIT ?")
                      .arg(RowColumns(), m_nSchemaVersion >= 3 ? QStringLiteral("vehicle_norm")
                                                               : QStringLiteral("vehicle_key")));
    query.addBindValue(m_nSchemaVersion >= 3 ? HistorySearchText(strVehicleKey)
                                             : Fold(strVehicleKey.trimmed()));
    query.addBindValue(strKey);
    query.addBindValue(std::max(1, nLimit));
    if (!query.exec())
        return Fail(query.lastError().text());
    while (query.next())
        pRows->append(ReadRow(query));
    return true;
}

// Gives false both when there is no earlier scan and when the query failed; LastError is empty in
// the first case. pnId is set only on success.
bool CHistoryStore::FindPrevious(const QString& strVehicleKey, const QString& strBeforeDate, qint64* pnId)
{
    QList<SHistoryRow> arrRows;
    if (!ListEarlier(strVehicleKey, strBeforeDate, 1, &arrRows) || arrRows.isEmpty())
        return false;
    *pnId = arrRows.first().nId;
    return true;
}

// Returns the path written, or an empty text with pstrError set. The folder must exist, as it is
// not made here. A file of the same name in it is overwritten, so two stored scans with equal
// names need different folders.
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
    // fileName() has already cut off the folders, so "../a.xml" becomes "a.xml", but "." and ".."
    // pass through it and would name a folder. Those and an empty name, as upgraded rows have,
    // become for record 12 "history-12.xml".
    if (strName.isEmpty() || strName == u"." || strName == u"..")
        strName = QStringLiteral("history-%1.xml").arg(nId);
    const QString strPath = QDir(strFolder).filePath(strName);
    QFile file(strPath);
    // The number of bytes and the flush are checked as well as the opening, so a full disk gives
    // an error and not the path of a file cut short. What was written until then stays in the
    // folder.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() ||
        !file.flush())
    {
        *pstrError = QStringLiteral("cannot write %1: %2").arg(strPath, file.errorString());
        return {};
    }
    return strPath;
}
