#pragma once

#include "XmlDocDtc.h"

#include <QString>

#include <vector>

// What became of a fault code between the scan before a repair and the scan after it.
enum class ECompareStatus
{
    Cleared,   // only before
    Remaining, // before and after
    New,       // only after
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
// space, ignoring letter case; a code that stands several times counts once. Order: the
// after file's systems in its order, then those only in the before file in theirs; within
// a system, the after file's codes in its order, then the cleared ones in the before
// file's order. A system with no diagnosis in either file is left out, as the report
// leaves it out.
class CComparison
{
public:
    void Build(const CXmlDocDtc& docBefore, const CXmlDocDtc& docAfter);

    // The before file, where the comparison came from files (recorded with the after file).
    QString m_strBeforeFile;
    QString m_strBeforeDate; // creation dates as the files hold them
    QString m_strAfterDate;
    int m_nBeforeCodes = 0; // distinct codes of each file, counted per system
    int m_nAfterCodes = 0;
    int m_nCleared = 0;
    int m_nRemaining = 0;
    int m_nNew = 0;
    std::vector<SComparedSystem> m_arrSystem;
};

// The key two codes match by.
QString ComparisonCodeKey(const QString& strCode);

// The string-table text of a status (解消, 残存, 新規).
QString CompareStatusText(ECompareStatus eStatus);
