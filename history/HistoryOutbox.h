#pragma once

#include "HistoryStore.h"

#include <QList>
#include <QString>

class CHistoryStore;

// Records that could not be written to the history wait here, one file each, until a
// program start or history command reaches the store.
QString HistoryOutboxFolder();

// Saves the issue as a file of the outbox folder (made private to the user if missing).
bool PutInOutbox(const QString& strFolder, const SHistoryIssue& issue);

struct SOutboxEntry
{
    QString strFile;
    SHistoryIssue issue;
};

// The waiting records, oldest first; files that do not read are left out (and kept).
QList<SOutboxEntry> ReadOutbox(const QString& strFolder);

// Sends every waiting record and removes its file once stored; the event id keeps a
// record sent twice (a crash before the removal) stored once. Returns how many were sent;
// *pnLeft says how many still wait.
int SendOutbox(CHistoryStore& store, const QString& strFolder, int* pnLeft = nullptr);

// A waiting record as a row of the list.
SHistoryRow PendingRow(const SOutboxEntry& entry);

// The waiting records that the query finds, as rows of the list, newest first by the time
// of issue (matched by the same rule as the store's rows, apart from the limit).
QList<SHistoryRow> PendingRows(const QString& strFolder, const SHistoryQuery& query);

// Newest first by the time of issue; rows of the same time keep their order.
void SortNewestFirst(QList<SHistoryRow>* pRows);

// What a list of the history shows: the waiting records and the stored ones that the
// query finds, together the newest query.nLimit by the time of issue. pStore may be null
// (the store is away): the waiting records alone. False when the store failed to answer;
// *pRows then holds the waiting records.
bool ListHistory(CHistoryStore* pStore, const QString& strOutbox, const SHistoryQuery& query,
                 QList<SHistoryRow>* pRows);
// The same over records already read, for a window that asks again at every key.
QList<SHistoryRow> PendingRows(const QList<SOutboxEntry>& arrEntries, const SHistoryQuery& query);
