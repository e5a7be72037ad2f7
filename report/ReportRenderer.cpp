/*
 * Runs a report's counting pass and its drawing passes through one common routine. Beginning a job
 * stores its input and a fresh layout in the print information, then counts the pages on them.
 * Each drawing pass takes both from there and draws the current page, so BeginReportJob has to
 * come before DrawReportPage. Both kinds of pass compute the same rectangles, which keeps the
 * counted page starts valid for drawing.
 */
#include "ReportRenderer.h"

#include "ReportDrawing.h"
#include "StringTable.h"

#include <algorithm>
#include <cstdint>

using namespace ReportDrawing;

namespace
{
QString MakeHeadingText(const SReportInput& input)
{
    const CComparison* pComparison = input.pComparison.get();
    if (!pComparison)
        return LoadString(StringId::LabelDiagnosisResult);
    const QString strFormat = LoadString(StringId::TextStatusCount);
    const QString strSeparator = LoadString(StringId::TextStatusCountSeparator);
    // The two-argument arg() fills both places in one step, so a percent sign in a status text is
    // not taken for a place marker.
    return LoadString(StringId::LabelCompareResult) +
           strFormat.arg(CompareStatusText(ECompareStatus::Cleared),
                         QString::number(pComparison->m_nCleared)) +
           strSeparator +
           strFormat.arg(CompareStatusText(ECompareStatus::Remaining),
                         QString::number(pComparison->m_nRemaining)) +
           strSeparator +
           strFormat.arg(CompareStatusText(ECompareStatus::New), QString::number(pComparison->m_nNew)) +
           strSeparator +
           strFormat.arg(CompareStatusText(ECompareStatus::Unchecked),
                         QString::number(pComparison->m_nUnchecked));
}
} // namespace

void DrawReport(const SReportInput& input, CReportLayout& layout, CDrawSurface* pDC, SPrintInfo* pInfo,
                const SRect* pPage, bool bCountOnly)
{
    if (!input.pDiagDoc && !input.pComparison)
        return;
    const SPageMetrics& PM = layout.m_metrics;
    const SReportFonts& F = layout.m_fonts;

    const SRect rectBody = DrawPageFrame(input, layout, pDC, pInfo, pPage, bCountOnly);
    // One unit more on the right and bottom, so that lines drawn exactly on those edges are not
    // clipped away.
    if (!bCountOnly)
        pDC->IntersectClipRect({rectBody.left, rectBody.top, rectBody.right + 1, rectBody.bottom + 1});

    // These old values are put back by hand below, since the counting pass runs without the SaveDC
    // and RestoreDC pair that surrounds a drawing pass.
    const int nOldBkMode = pDC->GetBkMode();
    pDC->SetBkMode(kBkTransparent);
    const SReportFont* pOldFont = pDC->SelectFont(&F.heading);
    const SReportPen* pOldPen = pDC->SelectPen(&kFramePen);

    const SRect rectHeading{rectBody.left, rectBody.top, rectBody.right,
                            rectBody.top + PM.m_sizeHeadingChar.height() + 2 * PM.m_nPadY};
    if (!bCountOnly)
        DrawIn(pDC, MakeHeadingText(input), Inset(rectHeading, PM.m_nPadX, PM.m_nPadY), kFmtSingle);

    // With a body bottom of 1000 and a gap of 10, rows may reach down to 990. A change here moves
    // the page breaks of both passes alike.
    const SRect rectArea{rectBody.left + PM.m_nIndent, rectHeading.bottom + PM.m_nGap,
                         rectBody.right - PM.m_nIndent, rectBody.bottom - PM.m_nGap};
    pDC->SelectFont(&F.text);
    const int nPages = DrawDiagnosisResults(input, layout, pDC, pInfo, rectArea, bCountOnly);

    pDC->SelectPen(pOldPen);
    pDC->SelectFont(pOldFont);
    pDC->SetBkMode(nOldBkMode);

    // The print information holds 16-bit page numbers; a longer report stops there, and
    // the real count tells the caller that it may not go out so.
    const auto nLast = static_cast<std::uint16_t>(std::clamp(nPages, 1, SPrintInfo::kMaxPages));
    if (bCountOnly)
    {
        pInfo->nMinPage = 1;
        pInfo->nMaxPage = nLast;
        // Kept unclamped: 70000 pages give an nMaxPage of 65535 but 70000 here, which is what
        // HasTooManyPages() looks at.
        pInfo->nLaidOutPages = std::max(nPages, 1);
    }
    else
    {
        // With an nMaxPage of 3, a result of 2 lets printing go on and a result of 3 ends it.
        pInfo->bContinuePrinting = nLast < pInfo->nMaxPage;
    }
}

void BeginReportJob(std::shared_ptr<const SReportInput> pInput, const SPageMetrics& metrics,
                    const SReportFonts& fonts, CDrawSurface* pDC, SPrintInfo* pInfo)
{
    // The input must not be null, as it is dereferenced below. It is read back through pInfo
    // because the parameter is empty after the move.
    pInfo->pInput = std::move(pInput);
    pInfo->pLayout = std::make_shared<CReportLayout>(metrics, fonts);
    DrawReport(*pInfo->pInput, *pInfo->pLayout, pDC, pInfo, &pInfo->pLayout->m_metrics.m_rectPage, true);
}

void BeginReportJob(const SReportJob& job, CDrawSurface* pDC, SPrintInfo* pInfo)
{
    // A job without an input is one of an input without documents: it draws nothing.
    std::shared_ptr<const SReportInput> pInput =
        job.pInput ? job.pInput : std::make_shared<const SReportInput>();
    // The metrics are made while the arguments are evaluated, so the report mapping is already in
    // force on pDC when the counting pass measures.
    BeginReportJob(std::move(pInput), MakePageMetrics(pDC, job.fonts, job.sizeDisplayDpi), job.fonts, pDC,
                   pInfo);
}

void DrawReportPage(CDrawSurface* pDC, SPrintInfo* pInfo)
{
    if (!pInfo->pInput || !pInfo->pLayout)
        return;
    const SPageMetrics& PM = pInfo->pLayout->m_metrics;
    // Set again for each page, because the surface may be a different one from that of the
    // counting pass, as when a page is drawn to an image.
    pDC->SetWindowExt(PM.m_sizeWindowExt);
    pDC->SetViewportExt(PM.m_sizeViewportExt);
    pDC->SetViewportOrg(PM.m_ptViewportOrg);
    // Drawing narrows the clip to the page body. Without the restore, the next page on the same
    // surface would start with that clip and its frame would be cut off.
    const int nSaved = pDC->SaveDC();
    DrawReport(*pInfo->pInput, *pInfo->pLayout, pDC, pInfo, &PM.m_rectPage, false);
    pDC->RestoreDC(nSaved);
}
