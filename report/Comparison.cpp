/*
 * Merges two diagnosis documents into one list of systems and gives each distinct fault code a
 * status. AddFile runs once per document and collects the codes of both sides under the system's
 * name; Build then puts the systems in order, compares the two sides by key and counts the
 * outcomes. The merged entries only point at codes inside the caller's documents, and MakeCode
 * copies what the result keeps. All matching of codes goes through ComparisonCodeKey, so both
 * sides follow the same rule.
 */
#include "Comparison.h"

#include "StringTable.h"

#include <QHash>

#include <algorithm>

namespace
{
// One file's side of a system: its distinct codes in first-seen order.
struct SSide
{
    bool bPresent = false; // has a diagnosis in this file
    std::vector<const CXmlDtc*> arrCode;
    QHash<QString, int> mapCode; // key -> index in arrCode
};

struct SMergedSystem
{
    QString strName;
    SSide before;
    SSide after;
    // Stays -1 for a system found only in the after file.
    int nBeforeOrder = -1; // where the system first stands in the before file
};

void AddFile(const CXmlDocDtc& doc, bool bAfter, std::vector<SMergedSystem>& arrSystem,
             QHash<QString, int>& mapSystem)
{
    int nBeforeOrder = 0;
    for (const CXmlSystem& system : doc.m_arrSystem)
    {
        auto it = mapSystem.constFind(system.m_strName);
        int nIndex = 0;
        if (it == mapSystem.constEnd())
        {
            nIndex = static_cast<int>(arrSystem.size());
            mapSystem.insert(system.m_strName, nIndex);
            arrSystem.push_back({system.m_strName, {}, {}});
        }
        else
        {
            nIndex = it.value();
        }
        if (!bAfter && arrSystem[nIndex].nBeforeOrder < 0)
            arrSystem[nIndex].nBeforeOrder = nBeforeOrder++;
        SSide& side = bAfter ? arrSystem[nIndex].after : arrSystem[nIndex].before;
        // A diagnosis without codes still counts as present: that is how a repaired system gets
        // its old codes cleared. A system listed with no diagnosis does not, and its old codes
        // become unchecked.
        if (!system.m_arrDiagnosis.isEmpty())
            side.bPresent = true;
        for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
            for (const CXmlDtc& dtc : diagnosis.m_arrDtc)
            {
                const QString strKey = ComparisonCodeKey(dtc.m_strCode);
                // The first occurrence wins, so its type and description are the ones shown.
                if (side.mapCode.contains(strKey))
                    continue;
                side.mapCode.insert(strKey, static_cast<int>(side.arrCode.size()));
                side.arrCode.push_back(&dtc);
            }
    }
}

SComparedCode MakeCode(const CXmlDtc& dtc, ECompareStatus eStatus)
{
    // Only the white space goes; the letter case stays as the file has it, unlike in the key.
    return {dtc.m_strCode.trimmed(), dtc.m_strType, dtc.m_strDescription, eStatus};
}
} // namespace

QString ComparisonCodeKey(const QString& strCode)
{
    // " P0420" and "p0420 " both give "p0420".
    return strCode.trimmed().toCaseFolded();
}

QString CompareStatusText(ECompareStatus eStatus)
{
    switch (eStatus)
    {
    case ECompareStatus::Cleared:
        return LoadString(StringId::TextCleared);
    case ECompareStatus::Remaining:
        return LoadString(StringId::TextRemaining);
    case ECompareStatus::New:
        return LoadString(StringId::TextNew);
    case ECompareStatus::Unchecked:
        return LoadString(StringId::TextUnchecked);
    }
    return {};
}

// Starts from an empty object, which also wipes m_strBeforeFile, so a caller has to set that after
// this call.
void CComparison::Build(const CXmlDocDtc& docBefore, const CXmlDocDtc& docAfter)
{
    *this = CComparison();
    m_arrBeforeData = docBefore.m_arrFileData;
    m_strBeforeDate = docBefore.m_strCreationDate;
    m_strAfterDate = docAfter.m_strCreationDate;

    // The after file first, so its systems come first and in its order.
    std::vector<SMergedSystem> arrMerged;
    QHash<QString, int> mapSystem;
    AddFile(docAfter, true, arrMerged, mapSystem);
    AddFile(docBefore, false, arrMerged, mapSystem);

    // The systems the after file diagnosed keep its order; those it did not follow in the
    // before file's.
    std::vector<const SMergedSystem*> arrOrder;
    // arrMerged must not grow from here on, since arrOrder holds pointers into it.
    for (const SMergedSystem& merged : arrMerged)
    {
        m_nBeforeCodes += static_cast<int>(merged.before.arrCode.size());
        m_nAfterCodes += static_cast<int>(merged.after.arrCode.size());
        if (merged.after.bPresent)
            arrOrder.push_back(&merged);
    }
    const size_t nDiagnosedAfter = arrOrder.size();
    for (const SMergedSystem& merged : arrMerged)
        if (!merged.after.bPresent && merged.before.bPresent)
            arrOrder.push_back(&merged);
    // Only the tail is sorted. A system the after file lists without a diagnosis got its place in
    // arrMerged from that file: if it lists B, A and the before file A, B, the tail starts as B, A
    // and the orders 1, 0 turn it into A, B.
    std::stable_sort(arrOrder.begin() + static_cast<std::ptrdiff_t>(nDiagnosedAfter), arrOrder.end(),
                     [](const SMergedSystem* a, const SMergedSystem* b)
                     { return a->nBeforeOrder < b->nBeforeOrder; });

    for (const SMergedSystem* pMerged : arrOrder)
    {
        const SMergedSystem& merged = *pMerged;
        SComparedSystem system;
        system.strName = merged.strName;
        for (const CXmlDtc* pDtc : merged.after.arrCode)
        {
            const bool bBefore = merged.before.mapCode.contains(ComparisonCodeKey(pDtc->m_strCode));
            system.arrCode.push_back(
                MakeCode(*pDtc, bBefore ? ECompareStatus::Remaining : ECompareStatus::New));
            ++(bBefore ? m_nRemaining : m_nNew);
        }
        // One status serves all codes of the system that are missing from the after file.
        const ECompareStatus eGone =
            merged.after.bPresent ? ECompareStatus::Cleared : ECompareStatus::Unchecked;
        for (const CXmlDtc* pDtc : merged.before.arrCode)
        {
            // Already added by the loop above as remaining, with the after file's texts.
            if (merged.after.mapCode.contains(ComparisonCodeKey(pDtc->m_strCode)))
                continue;
            system.arrCode.push_back(MakeCode(*pDtc, eGone));
            // Cleared, remaining and unchecked add up to m_nBeforeCodes, and remaining and new to
            // m_nAfterCodes. With codes A, B, C before and B, D after in one system, 2 are
            // cleared, 1 remains and 1 is new.
            ++(eGone == ECompareStatus::Cleared ? m_nCleared : m_nUnchecked);
        }
        m_arrSystem.push_back(std::move(system));
    }
}
