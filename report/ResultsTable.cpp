#include "ReportRenderer.h"

#include "ReportDrawing.h"
#include "StringTable.h"

#include <algorithm>

using namespace ReportDrawing;

namespace
{
struct SColumnWidths
{
    int nSystem = 0;
    int nCode = 0;
    bool bGiveWay = false;
};

// The system and code columns are as wide as their widest text, whatever that leaves the
// description, as long as it keeps room for any text at all (more than its padding). Only
// where it would not does the description take a third of the table and the two give
// way: they share the rest, a column that needs no more than half of it keeps its width
// and the other takes what remains, and their texts wrap within the row. A code is thus
// never pushed off the sheet, and nothing of it is cut.
SColumnWidths FitColumns(int nTableWidth, int nSystem, int nCode, int nFixed, int nPadX)
{
    const int nShare = nTableWidth - 1;
    if (nShare - nSystem - nCode - nFixed > 2 * nPadX)
        return {nSystem, nCode, false};
    const int nMinDescription = std::max(0, (nShare + 2) / 3);
    const int nLeft = std::max(0, nShare - nFixed - nMinDescription);
    const int nHalf = nLeft / 2;
    if (nSystem <= nHalf)
        return {nSystem, nLeft - nSystem, true};
    if (nCode <= nLeft - nHalf)
        return {nLeft - nCode, nCode, true};
    return {nHalf, nLeft - nHalf, true};
}

// The table's columns and rows for the area, measured once for the job: kept while the
// documents, area and metrics stay those it was made for.
void PrepareResultsLayout(const SReportInput& input, const SPageMetrics& PM, CDrawSurface* pDC,
                          const SRect& rectArea, CReportLayout::SResultsLayout& layout)
{
    if (layout.bValid && layout.pDoc == input.pDiagDoc.get() &&
        layout.pComparison == input.pComparison.get() && layout.rectArea == rectArea &&
        layout.sizeTextChar == PM.m_sizeTextChar && layout.nPadX == PM.m_nPadX && layout.nPadY == PM.m_nPadY)
        return;

    layout = CReportLayout::SResultsLayout();
    layout.pDoc = input.pDiagDoc.get();
    layout.pComparison = input.pComparison.get();
    layout.rectArea = rectArea;
    layout.sizeTextChar = PM.m_sizeTextChar;
    layout.nPadX = PM.m_nPadX;
    layout.nPadY = PM.m_nPadY;

    const int CW = PM.m_sizeTextChar.width();
    const int LH = PM.m_sizeTextChar.height();
    const CComparison* pComparison = layout.pComparison;

    // The row heights below are what the passes need of the table's texts; the texts are
    // measured here, once per job, with F.text selected by DrawReport.
    auto measureWidth = [&](const QString& strText)
    {
        SRect rc{0, 0, 0, 0};
        pDC->DrawText(strText, &rc, kFmtCalcSingle);
        return rc.right - rc.left;
    };
    int nWidestName = 0;
    int nWidestCode = 0;
    if (pComparison)
    {
        for (const SComparedSystem& system : pComparison->m_arrSystem)
        {
            nWidestName = std::max(nWidestName, measureWidth(system.strName));
            for (const SComparedCode& code : system.arrCode)
                nWidestCode = std::max(nWidestCode, measureWidth(code.strCode));
        }
        // Just wide enough for the status texts and the header.
        int nWidestStatus = measureWidth(LoadString(StringId::HeaderStatus));
        for (ECompareStatus eStatus : {ECompareStatus::Cleared, ECompareStatus::Remaining,
                                       ECompareStatus::New, ECompareStatus::Unchecked})
            nWidestStatus = std::max(nWidestStatus, measureWidth(CompareStatusText(eStatus)));
        layout.nStatusWidth = nWidestStatus + 2 * PM.m_nPadX;
    }
    else
    {
        for (const CXmlSystem& system : input.pDiagDoc->m_arrSystem)
        {
            nWidestName = std::max(nWidestName, measureWidth(system.m_strName));
            for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
                for (const CXmlDtc& dtc : diagnosis.m_arrDtc)
                    nWidestCode = std::max(nWidestCode, measureWidth(dtc.m_strCode));
        }
    }
    const int nTableWidth = rectArea.right - rectArea.left;
    const SColumnWidths widths =
        FitColumns(nTableWidth, std::max(20 * CW, nWidestName) + 2 * PM.m_nPadX,
                   std::max(15 * CW, nWidestCode) + 2 * PM.m_nPadX, layout.nStatusWidth, PM.m_nPadX);
    layout.nSystemWidth = widths.nSystem;
    layout.nCodeWidth = widths.nCode;
    layout.bGiveWay = widths.bGiveWay;
    const int D = nTableWidth - layout.nSystemWidth - layout.nCodeWidth - layout.nStatusWidth - 1;

    // Where system names or fault codes leave the description column no positive width,
    // a description cannot show at all; WrapText then counts one line per paragraph, so
    // each row stays as low as the text allows and the layout ends as usual.
    auto wrappedHeight = [&](const QString& strText, int nWidth)
    {
        SRect rc{0, 0, nWidth, LH};
        pDC->DrawText(strText, &rc, kFmtCalcWrap);
        return rc.bottom - rc.top;
    };
    const int nDescriptionWidth = D - 2 * PM.m_nPadX;
    const int nCodeTextWidth = layout.nCodeWidth - 2 * PM.m_nPadX;
    auto rowHeight = [&](const QString& strCode, const QString& strDescription)
    {
        int h = std::max(LH, wrappedHeight(strDescription, nDescriptionWidth));
        if (layout.bGiveWay)
            h = std::max(h, wrappedHeight(strCode, nCodeTextWidth));
        return h + 2 * PM.m_nPadY;
    };
    const int nNoneHeight =
        layout.bGiveWay ? rowHeight(LoadString(StringId::TextNone), QString()) : LH + 2 * PM.m_nPadY;
    auto addNameHeight = [&](const QString& strName)
    {
        if (layout.bGiveWay)
            layout.arrNameHeight.push_back(
                std::max(LH, wrappedHeight(strName, layout.nSystemWidth - 2 * PM.m_nPadX)) + 2 * PM.m_nPadY);
    };

    if (pComparison)
    {
        for (int s = 0; s < static_cast<int>(pComparison->m_arrSystem.size()); ++s)
        {
            const SComparedSystem& system = pComparison->m_arrSystem[s];
            addNameHeight(system.strName);
            for (int c = 0; c < static_cast<int>(system.arrCode.size()); ++c)
                layout.arrRow.push_back(
                    {s, 0, c, rowHeight(system.arrCode[c].strCode, system.arrCode[c].strDescription)});
            if (system.arrCode.empty())
                layout.arrRow.push_back({s, 0, -1, nNoneHeight});
        }
        layout.bValid = true;
        return;
    }

    const QList<CXmlSystem>& arrSystem = input.pDiagDoc->m_arrSystem;
    for (int s = 0; s < arrSystem.size(); ++s)
    {
        const CXmlSystem& system = arrSystem[s];
        addNameHeight(system.m_strName);
        int nDtcRows = 0;
        for (int d = 0; d < system.m_arrDiagnosis.size(); ++d)
        {
            const CXmlDiagnosis& diagnosis = system.m_arrDiagnosis[d];
            for (int t = 0; t < diagnosis.m_arrDtc.size(); ++t)
            {
                const CXmlDtc& dtc = diagnosis.m_arrDtc[t];
                layout.arrRow.push_back({s, d, t, rowHeight(dtc.m_strCode, dtc.m_strDescription)});
                ++nDtcRows;
            }
            if (nDtcRows == 0)
                layout.arrRow.push_back({s, d, -1, nNoneHeight});
        }
    }
    layout.bValid = true;
}

} // namespace

int DrawDiagnosisResults(const SReportInput& input, CReportLayout& jobLayout, CDrawSurface* pDC,
                         SPrintInfo* pInfo, const SRect& rectArea, bool bCountOnly)
{
    if (!input.pDiagDoc && !input.pComparison)
        return 1;
    const SPageMetrics& PM = jobLayout.m_metrics;
    CReportLayout::SResultsLayout& layout = jobLayout.m_results;
    PrepareResultsLayout(input, PM, pDC, rectArea, layout);
    const std::vector<CReportLayout::SResultRow>& arrRow = layout.arrRow;
    const CComparison* pComparison = layout.pComparison;

    const int LH = PM.m_sizeTextChar.height();
    const int nRowHeight = LH + 2 * PM.m_nPadY;
    const int x0 = rectArea.left;
    const int x1 = x0 + layout.nSystemWidth;
    const int x2 = x1 + layout.nCodeWidth;
    const int xD = x2 + layout.nStatusWidth; // the description's left edge
    const int x3 = rectArea.right - 1;
    const int T0 = rectArea.top;
    const int T1 = T0 + nRowHeight;
    const int nLimit = rectArea.bottom;
    const int nCurPage = pInfo->nCurPage;
    const unsigned nWrapFormat = layout.bGiveWay ? kFmtWrap : kFmtSingle; // names and codes

    // Each pass gives the results of laying the whole table out from its first row. A
    // drawing pass skips what lies before its page: it starts at the row that the counting
    // pass found opening the page (where a full layout starts that page afresh) and stops
    // once the layout has moved past it.
    size_t nFirstRow = 0;
    int P = 1;
    bool bResume = false;
    const bool bCountKnown = layout.nPageCount > 0;
    if (!bCountOnly && bCountKnown)
    {
        if (nCurPage < 1 || nCurPage > layout.nPageCount)
            return layout.nPageCount;
        if (nCurPage >= 2)
        {
            nFirstRow = static_cast<size_t>(layout.arrPageFirstRow[nCurPage - 2]);
            P = nCurPage;
            bResume = true;
        }
    }
    // Only a pass that lays out every row may record where the pages start.
    const bool bFullPass = bCountOnly || !bCountKnown;
    if (bFullPass)
        layout.arrPageFirstRow.clear();

    auto drawing = [&] { return !bCountOnly && P == nCurPage; };
    auto systemName = [&](int nSystem) -> const QString&
    {
        return pComparison ? pComparison->m_arrSystem[nSystem].strName
                           : input.pDiagDoc->m_arrSystem[nSystem].m_strName;
    };
    auto nameHeight = [&](int nSystem)
    { return layout.arrNameHeight.empty() ? nRowHeight : layout.arrNameHeight[nSystem]; };
    auto drawName = [&](int nSystem, int nTop)
    {
        DrawIn(pDC, systemName(nSystem),
               Inset({x0, nTop, x1, nTop + nameHeight(nSystem)}, PM.m_nPadX, PM.m_nPadY), nWrapFormat);
    };

    SRect rectSystem{x0, T1, x1, T1 + nRowHeight};
    int nCodeTop = T1;
    int nRowsOnPage = 0;
    int nSystemRowsOnPage = 0;
    int nSystem = bResume ? arrRow[nFirstRow].nSystem : -1;

    auto startPage = [&]
    {
        if (drawing())
        {
            std::vector<SRect> arrHeader{{x0, T0, x1, T1}, {x1, T0, x2, T1}};
            std::vector<int> arrLabel{StringId::HeaderSystem, StringId::HeaderFaultCode};
            if (pComparison)
            {
                arrHeader.push_back({x2, T0, xD, T1});
                arrLabel.push_back(StringId::HeaderStatus);
            }
            arrHeader.push_back({xD, T0, x3, T1});
            arrLabel.push_back(StringId::HeaderDescription);
            for (size_t i = 0; i < arrHeader.size(); ++i)
            {
                pDC->FillSolidRect(arrHeader[i], kHeaderFill);
                Outline(pDC, arrHeader[i]);
                DrawIn(pDC, LoadString(arrLabel[i]), Inset(arrHeader[i], PM.m_nPadX, PM.m_nPadY), kFmtSingle);
            }
        }
        rectSystem = {x0, T1, x1, T1 + nRowHeight};
        nCodeTop = T1;
        if (drawing())
            drawName(nSystem, T1);
    };

    bool bStoppedEarly = false;
    for (size_t i = nFirstRow; i < arrRow.size(); ++i)
    {
        const CReportLayout::SResultRow& row = arrRow[i];
        if (row.nSystem != nSystem)
        {
            if (nSystem >= 0)
            {
                if (drawing())
                    Outline(pDC, rectSystem);
                const int nHeight = rectSystem.bottom - rectSystem.top;
                rectSystem.top = rectSystem.bottom;
                rectSystem.bottom += nHeight;
            }
            nSystem = row.nSystem;
            nSystemRowsOnPage = 0;
            rectSystem.bottom = rectSystem.top + nRowHeight;
        }

        // The row that opens its system on a page has room for the system's name too;
        // only a wrapped name can make it higher.
        const int nOpeningHeight = std::max(row.nHeight, nameHeight(row.nSystem));
        int H = nSystemRowsOnPage == 0 ? nOpeningHeight : row.nHeight;
        if (bResume && i == nFirstRow)
        {
            startPage();
        }
        else if (nCodeTop + H > nLimit)
        {
            if (nSystemRowsOnPage > 0)
            {
                rectSystem.bottom = nCodeTop;
                if (drawing())
                    Outline(pDC, rectSystem);
            }
            ++P;
            if (bFullPass)
                layout.arrPageFirstRow.push_back(static_cast<int>(i));
            else if (P > nCurPage)
            {
                bStoppedEarly = true;
                break;
            }
            nRowsOnPage = 0;
            nSystemRowsOnPage = 0;
            H = nOpeningHeight;
            startPage();
        }
        else if (nRowsOnPage == 0)
        {
            startPage();
        }
        else if (nSystemRowsOnPage == 0 && drawing())
        {
            drawName(nSystem, rectSystem.top);
        }

        if (drawing())
        {
            const SRect rectCode{x1, nCodeTop, x2, nCodeTop + H};
            const SRect rectStatus{x2, nCodeTop, xD, nCodeTop + H};
            const SRect rectDescription{xD, nCodeTop, x3, nCodeTop + H};
            Outline(pDC, rectCode);
            if (row.nDtc >= 0)
            {
                const QString* pCode = nullptr;
                const QString* pDescription = nullptr;
                if (pComparison)
                {
                    const SComparedCode& code = pComparison->m_arrSystem[row.nSystem].arrCode[row.nDtc];
                    pCode = &code.strCode;
                    pDescription = &code.strDescription;
                    DrawIn(pDC, *pCode, Inset(rectCode, PM.m_nPadX, PM.m_nPadY), nWrapFormat);
                    Outline(pDC, rectStatus);
                    DrawIn(pDC, CompareStatusText(code.eStatus), Inset(rectStatus, PM.m_nPadX, PM.m_nPadY),
                           kFmtSingle);
                }
                else
                {
                    const CXmlDtc& dtc = input.pDiagDoc->m_arrSystem[row.nSystem]
                                             .m_arrDiagnosis[row.nDiagnosis]
                                             .m_arrDtc[row.nDtc];
                    pCode = &dtc.m_strCode;
                    pDescription = &dtc.m_strDescription;
                    DrawIn(pDC, *pCode, Inset(rectCode, PM.m_nPadX, PM.m_nPadY), nWrapFormat);
                }
                Outline(pDC, rectDescription);
                DrawIn(pDC, *pDescription, Inset(rectDescription, PM.m_nPadX, PM.m_nPadY), kFmtWrap);
            }
            else
            {
                DrawIn(pDC, LoadString(StringId::TextNone), Inset(rectCode, PM.m_nPadX, PM.m_nPadY),
                       nWrapFormat);
                if (pComparison)
                    Outline(pDC, rectStatus);
                Outline(pDC, rectDescription);
            }
        }
        nCodeTop += H;
        ++nRowsOnPage;
        ++nSystemRowsOnPage;
        rectSystem.bottom = nCodeTop;
    }
    if (bStoppedEarly)
        return layout.nPageCount;
    if (nSystem >= 0 && drawing())
        Outline(pDC, rectSystem);
    if (bFullPass)
        layout.nPageCount = P;
    return P;
}
