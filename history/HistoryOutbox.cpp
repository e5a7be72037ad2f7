/*
 * Keeps issues as JSON files in a folder until a store takes them, and lists them together with
 * the stored ones. PutInOutbox writes a file, ReadOutbox turns the folder back into issues, and
 * SendOutbox passes these to the store and deletes what it took. PendingRows filters the same
 * issues for display, and ListHistory merges them with the store's rows. The folder is the only
 * state shared between calls, and the keys from HistoryFields must stay the same for files already
 * waiting to read back in full.
 */
#include "HistoryOutbox.h"

#include "FileSave.h"
#include "HistoryFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

#include <sys/stat.h>

QString HistoryOutboxFolder()
{
    return HistoryDataFolder() + QStringLiteral("/outbox");
}

bool PutInOutbox(const QString& strFolder, const SHistoryIssue& original)
{
    // Works on a copy, so an id or time filled in here reaches the file but not the caller's
    // issue.
    SHistoryIssue issue = original;
    if (issue.strEventId.isEmpty())
        issue.strEventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!issue.issuedAt.isValid())
        issue.issuedAt = QDateTime::currentDateTimeUtc();

    if (!QFileInfo::exists(strFolder))
    {
        // Folders made here are private to the user; one that was there keeps its mode.
        const QString strParent = QFileInfo(strFolder).absolutePath();
        // Asked before mkpath, which creates the parent as well and would make the answer always
        // true.
        const bool bParentThere = QFileInfo::exists(strParent);
        if (!QDir().mkpath(strFolder))
            return false;
        ::chmod(QFile::encodeName(strFolder).constData(), 0700);
        if (!bParentThere)
            ::chmod(QFile::encodeName(strParent).constData(), 0700);
    }
    QJsonObject record;
    for (const SHistoryField& field : HistoryFields())
        record.insert(QLatin1String(field.pszJson), issue.*field.pIssue);
    record.insert(QStringLiteral("systems"), issue.nSystems);
    record.insert(QStringLiteral("codes"), issue.nCodes);
    record.insert(QStringLiteral("issuedAt"), issue.issuedAt.toUTC().toString(Qt::ISODateWithMs));
    // Base64 because a JSON string cannot hold raw compressed bytes.
    record.insert(QStringLiteral("data"), QString::fromLatin1(qCompress(issue.data, 9).toBase64()));
    // Named by time first, so that the folder lists the records in the order they came.
    const QString strName = issue.issuedAt.toUTC().toString(QStringLiteral("yyyyMMddTHHmmsszzz")) + u'-' +
                            issue.strEventId + QStringLiteral(".json");
    // The event id keeps two records of the same millisecond in separate files.
    return SaveFileData(strFolder + u'/' + strName, QJsonDocument(record).toJson(QJsonDocument::Compact));
}

QList<SOutboxEntry> ReadOutbox(const QString& strFolder)
{
    QList<SOutboxEntry> arrEntries;
    const QDir dir(strFolder);
    QStringList arrNames = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& strName : arrNames)
    {
        QFile file(dir.filePath(strName));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Text that is not JSON, or is not an object at the top, gives an empty object and is
        // skipped below.
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        if (record.isEmpty() || !record.value(QStringLiteral("data")).isString())
            continue;
        SOutboxEntry entry;
        entry.strFile = file.fileName();
        // A key the file lacks gives an empty text, and a missing count below gives 0, so neither
        // rejects the record.
        for (const SHistoryField& field : HistoryFields())
            entry.issue.*field.pIssue = record.value(QLatin1String(field.pszJson)).toString();
        entry.issue.nSystems = record.value(QStringLiteral("systems")).toInt();
        entry.issue.nCodes = record.value(QStringLiteral("codes")).toInt();
        entry.issue.issuedAt =
            QDateTime::fromString(record.value(QStringLiteral("issuedAt")).toString(), Qt::ISODateWithMs);
        const QByteArray compressed =
            QByteArray::fromBase64(record.value(QStringLiteral("data")).toString().toLatin1());
        entry.issue.data = HistoryUncompress(compressed);
        // Empty data from non-empty compressed bytes is taken as a failed decompression. The event
        // id is required because it is what keeps a record sent twice from being stored twice.
        if (entry.issue.strEventId.isEmpty() || (entry.issue.data.isEmpty() && !compressed.isEmpty()))
            continue;
        arrEntries.append(entry);
    }
    return arrEntries;
}

int SendOutbox(CHistoryStore& store, const QString& strFolder, int* pnLeft)
{
    int nSent = 0;
    int nLeft = 0;
    if (QFileInfo::exists(strFolder))
    {
        const QList<SOutboxEntry> arrEntries = ReadOutbox(strFolder);
        // One failure does not stop the rest: if the second of three is refused, 2 are sent and 1
        // is left. A record stored whose file cannot be removed counts as left and is sent again
        // next time. Files that ReadOutbox skipped are in neither count.
        for (const SOutboxEntry& entry : arrEntries)
        {
            // Removed only once stored: a record is never lost on the way.
            if (store.IsOpen() && !store.IsReadOnly() && store.Record(entry.issue) &&
                QFile::remove(entry.strFile))
                ++nSent;
            else
                ++nLeft;
        }
    }
    if (pnLeft)
        *pnLeft = nLeft;
    return nSent;
}

SHistoryRow PendingRow(const SOutboxEntry& entry)
{
    const SHistoryIssue& issue = entry.issue;
    SHistoryRow row;
    // Fields without a row member, such as the event id, must be passed over.
    for (const SHistoryField& field : HistoryFields())
        if (field.pRow)
            row.*field.pRow = issue.*field.pIssue;
    row.bPending = true;
    row.strOutboxFile = entry.strFile;
    // SortNewestFirst compares this as text, so it has to stay in UTC and in this one format.
    row.strIssuedAt = issue.issuedAt.toUTC().toString(Qt::ISODateWithMs);
    row.nSystems = issue.nSystems;
    row.nCodes = issue.nCodes;
    row.strSha256 = QString::fromLatin1(HistorySha256(issue.data));
    return row;
}

QList<SHistoryRow> PendingRows(const QString& strFolder, const SHistoryQuery& query)
{
    if (!QFileInfo::exists(strFolder))
        return {};
    return PendingRows(ReadOutbox(strFolder), query);
}

QList<SHistoryRow> PendingRows(const QList<SOutboxEntry>& arrEntries, const SHistoryQuery& query)
{
    QList<SHistoryRow> arrRows;
    // Normalised once for all entries. The query's limit is not applied here; ListHistory does
    // that after merging.
    const SHistoryNeedles needles = HistoryNeedlesOf(query);
    for (const SOutboxEntry& entry : arrEntries)
        if (HistoryMatches(HistorySearchTexts(entry.issue), entry.issue.VehicleNorm(), needles))
            arrRows.append(PendingRow(entry));
    SortNewestFirst(&arrRows);
    return arrRows;
}

void SortNewestFirst(QList<SHistoryRow>* pRows)
{
    // ISO 8601 times in UTC, all written alike, sort as text.
    std::stable_sort(pRows->begin(), pRows->end(),
                     [](const SHistoryRow& a, const SHistoryRow& b)
                     { return a.strIssuedAt > b.strIssuedAt; });
}

bool ListHistory(CHistoryStore* pStore, const QString& strOutbox, const SHistoryQuery& query,
                 QList<SHistoryRow>* pRows)
{
    *pRows = PendingRows(strOutbox, query);
    QList<SHistoryRow> arrStored;
    // No store counts as success; only a store that fails to answer gives false.
    const bool bOk = !pStore || pStore->List(query, &arrStored);
    *pRows += arrStored;
    // Sorted before the cut, so that the newest of both kinds remain. With a limit of 2, waiting
    // rows of times 5 and 1 and stored rows of 4 and 3 leave 5 and 4. At equal times the waiting
    // row comes first, having been put in first.
    SortNewestFirst(pRows);
    // A limit of zero or less means 100 rows.
    const int nLimit = query.nLimit > 0 ? query.nLimit : 100;
    if (pRows->size() > nLimit)
        pRows->resize(nLimit);
    return bOk;
}
