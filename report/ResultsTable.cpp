#include "ReportState.h"

#include "ReportDrawing.h"
#include "StringTable.h"

#include <algorithm>

using namespace ReportDrawing;

void CReportState::PrepareResultsLayout(CDrawSurface* pDC, const SRect& rectArea)
{
    SResultsLayout& layout = m_layout;
    if (layout.bValid && layout.pDoc == m_pDiagDoc.get() && layout.rectArea == rectArea &&
        layout.sizeTextChar == m_sizeTextChar && layout.nPadX == m_nPadX && layout.nPadY == m_nPadY)
        return;

    layout = SResultsLayout();
    layout.pDoc = m_pDiagDoc.get();
    layout.rectArea = rectArea;
    layout.sizeTextChar = m_sizeTextChar;
    layout.nPadX = m_nPadX;
    layout.nPadY = m_nPadY;

    const int CW = m_sizeTextChar.width();
    const int LH = m_sizeTextChar.height();
    const QList<CXmlSystem>& arrSystem = m_pDiagDoc->m_arrSystem;

    // The row heights below are what the passes need of the table's texts; the texts are
    // measured here, once per job, with m_fontText selected by DrawReport.
    auto measureWidth = [&](const QString& strText)
    {
        SRect rc{0, 0, 0, 0};
        pDC->DrawText(strText, &rc, kFmtCalcSingle);
        return rc.right - rc.left;
    };
    int nWidestName = 0;
    int nWidestCode = 0;
    for (const CXmlSystem& system : arrSystem)
    {
        nWidestName = std::max(nWidestName, measureWidth(system.m_strName));
        for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
            for (const CXmlDtc& dtc : diagnosis.m_arrDtc)
                nWidestCode = std::max(nWidestCode, measureWidth(dtc.m_strCode));
    }
    layout.nSystemWidth = std::max(20 * CW, nWidestName) + 2 * m_nPadX;
    layout.nCodeWidth = std::max(15 * CW, nWidestCode) + 2 * m_nPadX;
    const int D = (rectArea.right - rectArea.left) - layout.nSystemWidth - layout.nCodeWidth - 1;

    // Where system names or fault codes leave the description column no positive width,
    // a description cannot show at all; WrapText then counts one line per paragraph, so
    // each row stays as low as the text allows and the layout ends as usual.
    const SRect rectDescription{0, 0, D - 2 * m_nPadX, LH};
    for (int s = 0; s < arrSystem.size(); ++s)
    {
        const CXmlSystem& system = arrSystem[s];
        int nDtcRows = 0;
        for (int d = 0; d < system.m_arrDiagnosis.size(); ++d)
        {
            const CXmlDiagnosis& diagnosis = system.m_arrDiagnosis[d];
            for (int t = 0; t < diagnosis.m_arrDtc.size(); ++t)
            {
                SRect rc = rectDescription;
                pDC->DrawText(diagnosis.m_arrDtc[t].m_strDescription, &rc, kFmtCalcWrap);
                const int h = std::max(LH, rc.bottom - rc.top);
                layout.arrRow.push_back({s, d, t, h + 2 * m_nPadY});
                ++nDtcRows;
            }
            if (nDtcRows == 0)
                layout.arrRow.push_back({s, d, -1, LH + 2 * m_nPadY});
        }
    }
    layout.bValid = true;
}

int CReportState::DrawDiagnosisResults(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect& rectArea,
                                       bool bCountOnly)
{
    if (!m_pDiagDoc)
        return 1;
    PrepareResultsLayout(pDC, rectArea);
    SResultsLayout& layout = m_layout;
    const std::vector<SResultRow>& arrRow = layout.arrRow;
    const QList<CXmlSystem>& arrSystem = m_pDiagDoc->m_arrSystem;

    const int LH = m_sizeTextChar.height();
    const int nRowHeight = LH + 2 * m_nPadY;
    const int x0 = rectArea.left;
    const int x1 = x0 + layout.nSystemWidth;
    const int x2 = x1 + layout.nCodeWidth;
    const int x3 = rectArea.right - 1;
    const int T0 = rectArea.top;
    const int T1 = T0 + nRowHeight;
    const int nLimit = rectArea.bottom;
    const int nCurPage = pInfo->nCurPage;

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
    auto systemName = [&](int nSystem) -> const QString& { return arrSystem[nSystem].m_strName; };

    SRect rectSystem{x0, T1, x1, T1 + nRowHeight};
    int nCodeTop = T1;
    int nRowsOnPage = 0;
    int nSystemRowsOnPage = 0;
    int nSystem = bResume ? arrRow[nFirstRow].nSystem : -1;

    auto startPage = [&]
    {
        if (drawing())
        {
            static const int kLabels[3] = {StringId::HeaderSystem, StringId::HeaderFaultCode,
                                           StringId::HeaderDescription};
            const SRect arrHeader[3] = {{x0, T0, x1, T1}, {x1, T0, x2, T1}, {x2, T0, x3, T1}};
            for (int i = 0; i < 3; ++i)
            {
                pDC->FillSolidRect(arrHeader[i], kHeaderFill);
                Outline(pDC, arrHeader[i]);
                DrawIn(pDC, LoadString(kLabels[i]), Inset(arrHeader[i], m_nPadX, m_nPadY), kFmtSingle);
            }
        }
        rectSystem = {x0, T1, x1, T1 + nRowHeight};
        nCodeTop = T1;
        if (drawing())
            DrawIn(pDC, systemName(nSystem), Inset(rectSystem, m_nPadX, m_nPadY), kFmtSingle);
    };

    bool bStoppedEarly = false;
    for (size_t i = nFirstRow; i < arrRow.size(); ++i)
    {
        const SResultRow& row = arrRow[i];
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

        const int H = row.nHeight;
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
            startPage();
        }
        else if (nRowsOnPage == 0)
        {
            startPage();
        }
        else if (nSystemRowsOnPage == 0 && drawing())
        {
            DrawIn(pDC, systemName(nSystem),
                   Inset({x0, rectSystem.top, x1, rectSystem.top + nRowHeight}, m_nPadX, m_nPadY),
                   kFmtSingle);
        }

        if (drawing())
        {
            const SRect rectCode{x1, nCodeTop, x2, nCodeTop + H};
            const SRect rectDescription{x2, nCodeTop, x3, nCodeTop + H};
            Outline(pDC, rectCode);
            if (row.nDtc >= 0)
            {
                const CXmlDtc& dtc = arrSystem[row.nSystem].m_arrDiagnosis[row.nDiagnosis].m_arrDtc[row.nDtc];
                DrawIn(pDC, dtc.m_strCode, Inset(rectCode, m_nPadX, m_nPadY), kFmtSingle);
                Outline(pDC, rectDescription);
                DrawIn(pDC, dtc.m_strDescription, Inset(rectDescription, m_nPadX, m_nPadY), kFmtWrap);
            }
            else
            {
                DrawIn(pDC, LoadString(StringId::TextNone), Inset(rectCode, m_nPadX, m_nPadY), kFmtSingle);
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
