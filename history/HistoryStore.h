#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

#include "VehicleFields.h"

// Where the scan history lives: an SQLite file of this user, or a PostgreSQL server that
// several seats share.
struct SHistoryLocation
{
    enum EKind
    {
        kSqlite,
        kPostgres,
    };
    EKind eKind = kSqlite;
    QString strSqliteFile;
    // The server: host, port, database and user from the address; libpq's own keywords
    // (sslmode, service, ...) from its query. A password is never taken from our files;
    // libpq's ~/.pgpass or service file gives it.
    QString strHost;
    int nPort = -1;
    QString strDatabase;
    QString strUser;
    QString strPassword;    // only from KARVELLO_HISTORY, never from karvello.conf
    QStringList arrOptions; // "key=value", checked to hold no separator or quote
    QString strError;       // set when the configured address cannot be used
    // The address as it may be shown: without a password.
    QString strDisplay;
};

// $XDG_DATA_HOME/karvello (~/.local/share/karvello): the SQLite file and the outbox.
QString HistoryDataFolder();

// The history's place: KARVELLO_HISTORY, else "[history] database=" of the user's
// karvello.conf ($XDG_CONFIG_HOME/karvello), else of the site's (/etc/xdg/karvello), else
// the SQLite file in HistoryDataFolder(). "sqlite:PATH" or a plain path names an SQLite
// file; "postgresql://[user@]host[:port]/dbname[?key=value&...]" a server.
SHistoryLocation LocateHistory();
// The same for a given address (tests, the environment variable).
SHistoryLocation ParseHistoryAddress(const QString& strAddress, bool bFromOurFile);

// One issued report (or imported file) as it is recorded, with the six vehicle fields as
// printed.
struct SHistoryIssue : SVehicleFields
{
    QByteArray data; // the diagnosis file's exact bytes
    // From the diagnosis file.
    QString strCreationDate;
    QString strVIN;
    QString strManufacturer;
    int nSystems = 0;
    int nCodes = 0;
    // How, when, by whom.
    QString strIssuedAs; // "print", "pdf" or "import"
    QString strTarget;   // the queue, the PDF's path, the imported file's path
    QString strFileName; // the diagnosis file's name, without its folder
    QDateTime issuedAt;  // UTC
    QString strLogin;
    QString strHost;
    QString strCompany;
    // Unique per issue, so that a record sent twice (from the outbox) is stored once.
    QString strEventId;

    // The vehicle's identity, folded as it is stored.
    QString VehicleKey() const;
    // The same, normalised as a search compares it.
    QString VehicleNorm() const;
};

// A vehicle's identity: the diagnosis file's VIN, else the chassis number field.
QString HistoryVehicleKey(const QString& strVIN, const QString& strChassisNumber);

// One row of the list: an issue, its vehicle fields and the scan it issued.
struct SHistoryRow : SVehicleFields
{
    qint64 nId = 0; // stable; 0 for a record still waiting in the outbox
    bool bPending = false;
    QString strOutboxFile; // the waiting record's file
    QString strIssuedAt;   // ISO 8601, UTC
    QString strDiagnosisDate;
    QString strVIN;
    QString strManufacturer;
    int nSystems = 0;
    int nCodes = 0;
    QString strIssuedAs;
    QString strTarget;
    QString strFileName;
    QString strLogin;
    QString strHost;
    QString strCompany;
    QString strSha256;

    // Maker, name and model as one text, the empty ones left out.
    QString VehicleText() const;
};

// What a list is filtered by: parts of the texts, compared as HistorySearchText
// normalises them (letter case, full-width forms, spaces and hyphens do not count); empty
// ones do not filter. strAny matches plate, VIN, customer or maker. A list is the newest
// nLimit by the time of issue.
struct SHistoryQuery
{
    QString strVIN;
    QString strPlate;
    QString strCustomer;
    QString strMaker;
    QString strAny;
    QString strVehicleKey; // exact identity (VIN, else chassis)
    int nLimit = 100;
};

// The scan history over Qt SQL, the same code for SQLite and PostgreSQL. Every value is
// bound, never spliced into a statement. One object is one connection, for the thread
// that opened it.
class CHistoryStore
{
public:
    CHistoryStore();
    ~CHistoryStore();
    CHistoryStore(const CHistoryStore&) = delete;
    CHistoryStore& operator=(const CHistoryStore&) = delete;

    static constexpr int kSchemaVersion = 3;

    // Opens (and makes, or upgrades in one transaction) the database. False with a
    // message in LastError() when it cannot be used. A database of a newer schema, or an
    // SQLite file this user cannot write, opens read-only, with the reason in Notice().
    bool Open(const SHistoryLocation& location);
    // Opens the same database again, for a connection that broke (the server went away).
    bool Reopen();
    // Whether the connection still answers.
    bool Ping();
    bool IsOpen() const;
    bool IsReadOnly() const { return m_bReadOnly; }
    QString LastError() const { return m_strError; }
    QString Notice() const { return m_strNotice; }
    int SchemaVersion() const { return m_nSchemaVersion; }

    // Adds the issue: its scan once per file content, an event per issue (once per event
    // id). *pbNewScan tells whether the file was not stored before.
    bool Record(const SHistoryIssue& issue, bool* pbNewScan = nullptr);
    // True when a file of this content is stored; false also on an error.
    bool HasScan(const QByteArray& sha256Hex, bool* pbError = nullptr);

    enum class EImport
    {
        kImported,
        kThere, // a file of this content was stored before
        kFailed,
    };
    // Imports the files: a file not stored before gets its scan and one import event, a
    // file stored before adds nothing, also when another seat imports it at the same
    // moment (the database's unique keys decide, inside the write). One transaction for
    // all; where one file fails, each is stored on its own, so that it fails alone.
    // *pResults gets one result per issue, *pErrors the reason of each that failed.
    // False, with nothing stored, when the store could not be reached at all.
    bool Import(const QList<SHistoryIssue>& arrIssues, QList<EImport>* pResults, QStringList* pErrors);

    // Issues newest first.
    bool List(const SHistoryQuery& query, QList<SHistoryRow>* pRows);
    // One issue with the stored file's bytes.
    bool Fetch(qint64 nId, SHistoryRow* pRow, QByteArray* pData);
    // The vehicle's scans diagnosed earlier than strBeforeDate (a creation date), newest
    // diagnosis first, each scan once as its latest issue; at most nLimit. An empty key or
    // a date that does not read finds none. False only on an error.
    bool ListEarlier(const QString& strVehicleKey, const QString& strBeforeDate, int nLimit,
                     QList<SHistoryRow>* pRows);
    // The first of ListEarlier: the scan before; false when there is none or on an error
    // (LastError() then says which).
    bool FindPrevious(const QString& strVehicleKey, const QString& strBeforeDate, qint64* pnId);

private:
    struct SPrepared;
    bool Fail(const QString& strWhat);
    bool PrepareSchema();
    bool ReadSchemaVersion();
    bool StoreIssue(const SPrepared& issue, bool bImport, EImport* peResult);
    bool StoreImportBatch(const QList<SPrepared>& arrPrepared, QList<EImport>* pResults);
    bool Begin();
    bool Commit();
    void Rollback();

    struct SImpl;
    std::unique_ptr<SImpl> m_pImpl;
    bool m_bReadOnly = false;
    int m_nSchemaVersion = 0;
    QString m_strError;
    QString m_strNotice;
};

// Writes the stored diagnosis file of issue nId into strFolder under its recorded name (or
// a name of its own when that one cannot serve): its path, or empty with the reason, as it
// may be shown, in *pstrError. *pRow gets the issue.
QString WriteStoredScan(CHistoryStore& store, qint64 nId, const QString& strFolder, SHistoryRow* pRow,
                        QString* pstrError);

// "YYYY-MM-DDTHH:MM:SS" of a creation date read as the report reads it, for ordering;
// empty when it does not read.
QString HistoryDateKey(const QString& strCreationDate);
// The lower-case hex SHA-256 of the bytes.
QByteArray HistorySha256(const QByteArray& data);
// The bytes that qCompress packed; empty when they do not unpack, also when the length
// stated in front is more than the packed data can hold, which qUncompress would
// otherwise allocate before it reads a byte (four bytes can ask for 4 GiB).
QByteArray HistoryUncompress(const QByteArray& compressed);
