#include "HistoryOutbox.h"

#include "FileSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

#include <sys/stat.h>

namespace
{
const char* const kFields[] = {"customer",     "vehicleMaker", "vehicleName",  "plate",    "chassis", "model",
                               "creationDate", "vin",          "manufacturer", "issuedAs", "target",  "login",
                               "host",         "company",      "eventId",      "fileName"};

QString* FieldOf(SHistoryIssue& issue, int nField)
{
    QString* arrField[] = {
        &issue.strCustomerName,  &issue.strVehicleMaker, &issue.strVehicleName,  &issue.strRegistrationNumber,
        &issue.strChassisNumber, &issue.strVehicleModel, &issue.strCreationDate, &issue.strVIN,
        &issue.strManufacturer,  &issue.strIssuedAs,     &issue.strTarget,       &issue.strLogin,
        &issue.strHost,          &issue.strCompany,      &issue.strEventId,      &issue.strFileName};
    return arrField[nField];
}

constexpr int kFieldCount = sizeof(kFields) / sizeof(kFields[0]);
} // namespace

QString HistoryOutboxFolder()
{
    return HistoryDataFolder() + QStringLiteral("/outbox");
}

bool PutInOutbox(const QString& strFolder, const SHistoryIssue& original)
{
    SHistoryIssue issue = original;
    if (issue.strEventId.isEmpty())
        issue.strEventId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!issue.issuedAt.isValid())
        issue.issuedAt = QDateTime::currentDateTimeUtc();

    if (!QFileInfo::exists(strFolder))
    {
        // Folders made here are private to the user; one that was there keeps its mode.
        const QString strParent = QFileInfo(strFolder).absolutePath();
        const bool bParentThere = QFileInfo::exists(strParent);
        if (!QDir().mkpath(strFolder))
            return false;
        ::chmod(QFile::encodeName(strFolder).constData(), 0700);
        if (!bParentThere)
            ::chmod(QFile::encodeName(strParent).constData(), 0700);
    }
    QJsonObject record;
    for (int i = 0; i < kFieldCount; ++i)
        record.insert(QLatin1String(kFields[i]), *FieldOf(issue, i));
    record.insert(QStringLiteral("systems"), issue.nSystems);
    record.insert(QStringLiteral("codes"), issue.nCodes);
    record.insert(QStringLiteral("issuedAt"), issue.issuedAt.toUTC().toString(Qt::ISODateWithMs));
    record.insert(QStringLiteral("data"), QString::fromLatin1(qCompress(issue.data, 9).toBase64()));
    // Named by time first, so that the folder lists the records in the order they came.
    const QString strName = issue.issuedAt.toUTC().toString(QStringLiteral("yyyyMMddTHHmmsszzz")) + u'-' +
                            issue.strEventId + QStringLiteral(".json");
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
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        if (record.isEmpty() || !record.value(QStringLiteral("data")).isString())
            continue;
        SOutboxEntry entry;
        entry.strFile = file.fileName();
        for (int i = 0; i < kFieldCount; ++i)
            *FieldOf(entry.issue, i) = record.value(QLatin1String(kFields[i])).toString();
        entry.issue.nSystems = record.value(QStringLiteral("systems")).toInt();
        entry.issue.nCodes = record.value(QStringLiteral("codes")).toInt();
        entry.issue.issuedAt =
            QDateTime::fromString(record.value(QStringLiteral("issuedAt")).toString(), Qt::ISODateWithMs);
        const QByteArray compressed =
            QByteArray::fromBase64(record.value(QStringLiteral("data")).toString().toLatin1());
        entry.issue.data = HistoryUncompress(compressed);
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
    static_cast<SVehicleFields&>(row) = issue;
    row.bPending = true;
    row.strOutboxFile = entry.strFile;
    row.strIssuedAt = issue.issuedAt.toUTC().toString(Qt::ISODateWithMs);
    row.strDiagnosisDate = issue.strCreationDate;
    row.strVIN = issue.strVIN;
    row.strManufacturer = issue.strManufacturer;
    row.nSystems = issue.nSystems;
    row.nCodes = issue.nCodes;
    row.strIssuedAs = issue.strIssuedAs;
    row.strTarget = issue.strTarget;
    row.strFileName = issue.strFileName;
    row.strLogin = issue.strLogin;
    row.strHost = issue.strHost;
    row.strCompany = issue.strCompany;
    row.strSha256 = QString::fromLatin1(HistorySha256(issue.data));
    return row;
}

namespace
{
bool Contains(const QString& strText, const QString& strPart)
{
    return strPart.isEmpty() || strText.contains(strPart, Qt::CaseInsensitive);
}
} // namespace

QList<SHistoryRow> PendingRows(const QString& strFolder, const SHistoryQuery& query)
{
    QList<SHistoryRow> arrRows;
    if (!QFileInfo::exists(strFolder))
        return arrRows;
    const QString strAny = query.strAny.trimmed();
    const QString strKey = query.strVehicleKey.trimmed();
    for (const SOutboxEntry& entry : ReadOutbox(strFolder))
    {
        const SHistoryRow row = PendingRow(entry);
        const bool bMaker =
            Contains(row.strManufacturer, query.strMaker) || Contains(row.strVehicleMaker, query.strMaker);
        const bool bAny = strAny.isEmpty() || Contains(row.strRegistrationNumber, strAny) ||
                          Contains(row.strVIN, strAny) || Contains(row.strCustomerName, strAny) ||
                          Contains(row.strManufacturer, strAny) || Contains(row.strVehicleMaker, strAny);
        const bool bVehicle = strKey.isEmpty() || entry.issue.VehicleKey() == strKey.toCaseFolded();
        if (Contains(row.strVIN, query.strVIN) && Contains(row.strRegistrationNumber, query.strPlate) &&
            Contains(row.strCustomerName, query.strCustomer) && bMaker && bAny && bVehicle)
            arrRows.prepend(row);
    }
    return arrRows;
}
