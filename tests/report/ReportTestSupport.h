#pragma once

#include "FixedMetricsSurface.h"
#include "RecordingSurface.h"
#include "ReportRenderer.h"
#include "ReportState.h"

#include <QString>

#include <ostream>

#include <memory>
#include <utility>
#include <vector>

// The sheets of the worked examples.
inline SDeviceCaps A4At600()
{
    // Printable size, dots per inch, whole sheet, left and top margin, raster capability. The
    // margins are equal on both sides: 4960 - 2 * 100 = 4760 and 7016 - 2 * 100 = 6816.
    return {4760, 6816, 600, 600, 4960, 7016, 100, 100, kRasterCapBitBlt};
}
inline SDeviceCaps A4At300()
{
    return {2380, 3408, 300, 300, 2480, 3508, 50, 50, kRasterCapBitBlt};
}
inline SDeviceCaps A4TurnedAt600()
{
    // A4At600 with each horizontal and vertical pair swapped.
    return {6816, 4760, 600, 600, 7016, 4960, 100, 100, kRasterCapBitBlt};
}

// A document built in code: systems of diagnoses of (code, description) pairs.
using SDiagnosisSpec = std::vector<std::pair<QString, QString>>;
struct SSystemSpec
{
    QString strName;
    std::vector<SDiagnosisSpec> arrDiagnosis;
};
// Builds from the inside out, since each append takes a finished element. An empty diagnosis spec
// still adds a diagnosis, one without codes. The default date has no leading zeros in month, day
// and hour.
inline std::unique_ptr<CXmlDocDtc> MakeDoc(const std::vector<SSystemSpec>& arrSystem,
                                           const QString& strDate = QStringLiteral("2019-3-5T9:07:00"))
{
    auto pDoc = std::make_unique<CXmlDocDtc>();
    pDoc->m_strCreationDate = strDate;
    for (const SSystemSpec& systemRows : arrSystem)
    {
        CXmlSystem system;
        system.m_strName = systemRows.strName;
        for (const SDiagnosisSpec& diagSpec : systemRows.arrDiagnosis)
        {
            CXmlDiagnosis diagnosis;
            for (const auto& [strCode, strDescription] : diagSpec)
            {
                CXmlDtc dtc;
                dtc.m_strCode = strCode;
                dtc.m_strDescription = strDescription;
                diagnosis.m_arrDtc.append(dtc);
            }
            system.m_arrDiagnosis.append(diagnosis);
        }
        pDoc->m_arrSystem.append(system);
    }
    return pDoc;
}

// n fault codes "C1" .. "Cn" with one-line descriptions.
inline SDiagnosisSpec Codes(int n, const QString& strPrefix = QStringLiteral("C"))
{
    SDiagnosisSpec arr;
    // The prefix changes the code only: Codes(2, "P") gives ("P1", "d1") and ("P2", "d2"). With n
    // below 1 the result is empty.
    for (int i = 1; i <= n; ++i)
        arr.push_back({strPrefix + QString::number(i), QStringLiteral("d%1").arg(i)});
    return arr;
}

// A report state on the fixed-metrics surface, with a recorder in front of it, run the
// way a print job runs it.
class CReportRig
{
public:
    explicit CReportRig(const SDeviceCaps& caps = A4At600()) : m_surface(caps), m_recorder(&m_surface)
    {
        m_state.CreateReportFonts();
    }

    // Counting pass; returns the page count.
    int Begin()
    {
        m_recorder.Clear();
        m_info = SPrintInfo();
        if (m_pComparison)
        {
            // The state's own pass on an input that shows the comparison.
            BeginReportJob(WithComparison(m_state.MakeJob(), m_pComparison), &m_recorder, &m_info);
            static_cast<SPageMetrics&>(m_state) = m_info.pLayout->m_metrics;
        }
        else
            m_state.BeginReportPrinting(&m_recorder, &m_info);
        return m_info.nMaxPage;
    }
    // Drawing pass of one page; returns what it drew.
    std::vector<SDrawItem> Page(int nPage)
    {
        m_recorder.Clear();
        m_recorder.BeginPage(nPage);
        m_info.nCurPage = nPage;
        m_state.PrintReportPage(&m_recorder, &m_info);
        return m_recorder.Pages().front().arrItem;
    }

    CReportState m_state;
    // When set, the pages show this comparison in place of the diagnosis results.
    std::shared_ptr<CComparison> m_pComparison;
    // Declared before m_recorder, which is constructed with its address.
    CFixedMetricsSurface m_surface;
    CRecordingSurface m_recorder;
    SPrintInfo m_info;
};

inline std::vector<SDrawItem> Texts(const std::vector<SDrawItem>& arrItem)
{
    std::vector<SDrawItem> arr;
    for (const SDrawItem& item : arrItem)
        if (item.eOp == SDrawItem::Text)
            arr.push_back(item);
    return arr;
}

// The first item whose whole text matches, or null. The pointer goes into arrItem, so keep the
// vector in a variable while using it; a temporary from Page() is gone after the full expression.
inline const SDrawItem* FindText(const std::vector<SDrawItem>& arrItem, const QString& strText)
{
    for (const SDrawItem& item : arrItem)
        if (item.eOp == SDrawItem::Text && item.strText == strText)
            return &item;
    return nullptr;
}

inline int CountText(const std::vector<SDrawItem>& arrItem, const QString& strText)
{
    int n = 0;
    for (const SDrawItem& item : arrItem)
        if (item.eOp == SDrawItem::Text && item.strText == strText)
            ++n;
    return n;
}

inline std::string Str(const QString& str)
{
    return str.toStdString();
}

// The filled company block of the worked example: seven one-line values, 846 to 972.
inline void FillCompany(CXmlDocCompanyInfo& company)
{
    company.m_strName = QStringLiteral("さくらモータース");
    company.m_strPerson = QStringLiteral("鈴木");
    company.m_strZipCode = QStringLiteral("140-0011");
    company.m_strAddress = QStringLiteral("東京都品川区東大井3-14-7");
    company.m_strTel = QStringLiteral("03-5555-0123");
    company.m_strFax = QStringLiteral("03-5555-0124");
    company.m_strEMail = QStringLiteral("a@b.jp");
    company.m_strTester = QStringLiteral("KV-Scan");
}

// Lets a test print an SRect.
inline void PrintTo(const SRect& rect, std::ostream* pOut)
{
    *pOut << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to be in QString's
// own namespace, which a Qt build may set.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& str, std::ostream* pOut)
{
    *pOut << '"' << str.toStdString() << '"';
}
QT_END_NAMESPACE
