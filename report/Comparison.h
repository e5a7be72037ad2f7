#pragma once

#include "XmlDocDtc.h"

#include <QString>

#include <vector>

// What became of a fault code between the scan before a repair and the scan after it.
enum class ECompareStatus
{
    Cleared,   // only before, and the after file diagnosed its system
    Remaining, // before and after
    New,       // only after
    Unchecked, // only before, and the after file did not diagnose its system
};

// One fault code of the comparison. Code, type and description come from the after file
// where the code stands in it, else from the before file; the code without the white
// space around it.
struct SComparedCode
{
    QString strCode;
    QString strType;
    QString strDescription;
    ECompareStatus eStatus = ECompareStatus::Remaining;
};

// A system of either file, with its codes in the order they are printed.
struct SComparedSystem
{
    QString strName;
    std::vector<SComparedCode> arrCode;
};

// The before/after comparison of two diagnosis documents.
//
// Systems match by exact name; a name that stands twice in one file is one system with
// all its codes. Codes within a system match by their text without surrounding white
// space, ignoring letter case; a code that stands several times counts once. A code of
// the before file that the after file lacks is cleared only where the after file has a
// diagnosis of its system; otherwise nobody looked again, and it is unchecked. Order: the
// systems the after file diagnosed, in its order, then those it did not, in the before
// file's order; within a system, the after file's codes in its order, then the before
// file's others in its order. A system with no diagnosis in either file is left out, as
// the report leaves it out.
class CComparison
{
public:
    void Build(const CXmlDocDtc& docBefore, const CXmlDocDtc& docAfter);

    // The before file, where the comparison came from files (recorded with the after file),
    // and the bytes it was compared from.
    QString m_strBeforeFile;
    QByteArray m_arrBeforeData;
    QString m_strBeforeDate; // creation dates as the files hold them
    QString m_strAfterDate;
    int m_nBeforeCodes = 0; // distinct codes of each file, counted per system
    int m_nAfterCodes = 0;
    int m_nCleared = 0;
    int m_nRemaining = 0;
    int m_nNew = 0;
    int m_nUnchecked = 0;
    std::vector<SComparedSystem> m_arrSystem;
};

// The key two codes match by.
QString ComparisonCodeKey(const QString& strCode);

// The string-table text of a status (解消, 残存, 新規, 未確認).
QString CompareStatusText(ECompareStatus eStatus);
