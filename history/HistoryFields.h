#pragma once

#include <QString>
#include <QStringList>

#include <array>

struct SHistoryIssue;
struct SHistoryRow;
struct SHistoryQuery;

// The texts a search can name: each has a normalised column in the store's search table,
// and a part of SHistoryQuery.
enum class EHistorySearch
{
    kNone = -1,
    kPlate,
    kVin,
    kCustomer,
    kMaker,
};
constexpr int kHistorySearchCount = 4;

// One text of a record, wherever it goes: its key in an outbox file, its table and column
// in the store, its member in an issue and in a row of the list, and the search it feeds.
struct SHistoryField
{
    const char* pszJson;
    bool bScan; // a column of scans (the file's own), else of events (this issue)
    const char* pszColumn;
    QString SHistoryIssue::*pIssue;
    QString SHistoryRow::*pRow; // null when a row does not show it
    EHistorySearch eSearch;
};

// Every text field of a record, in the order the store's columns are read.
const std::array<SHistoryField, 16>& HistoryFields();

// The one rule by which a searched text and what is typed are compared: Unicode NFKC (the
// full-width forms to their ASCII ones), case folded, without white space, control
// characters and hyphens ("-", "‐", "‑", "‒", "–", "−", "－"), nor the long-vowel mark
// "ー" that stands for a hyphen between two digits. A search matches where the
// normalised text holds the normalised part typed, character for character: "%", "_" and
// "\" are nothing but themselves.
QString HistorySearchText(const QString& strText);

// The normalised texts of an issue, one per search, in EHistorySearch order; a search
// fed by two fields (the maker) holds both, apart by a character no one types, so that
// no part typed matches across two fields.
std::array<QString, kHistorySearchCount> HistorySearchTexts(const SHistoryIssue& issue);
// The column of each search in the store's table of normalised texts.
const char* HistorySearchColumn(EHistorySearch eSearch);

// What a query looks for, normalised: for each search the part typed (empty: no filter),
// the part any of them may hold, and the vehicle's identity.
struct SHistoryNeedles
{
    std::array<QString, kHistorySearchCount> arrPart;
    QString strAny;
    QString strVehicle;
    bool IsEmpty() const;
};
SHistoryNeedles HistoryNeedlesOf(const SHistoryQuery& query);

// Whether a record with these normalised texts and vehicle identity is found by the
// query: the outbox's rows are matched with this, the store's in SQL by the same test
// (each column holds its part).
bool HistoryMatches(const std::array<QString, kHistorySearchCount>& arrTexts, const QString& strVehicleNorm,
                    const SHistoryNeedles& needles);
