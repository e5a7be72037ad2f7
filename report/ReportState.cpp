#include "ReportState.h"

#include "ReportDrawing.h"
#include "ReportFonts.h"
#include "StringTable.h"

#include <algorithm>
#include <cstdint>

using namespace ReportDrawing;

CReportState::CReportState() = default;
CReportState::~CReportState() = default;

QSize CReportState::QueryDisplayDpi() const
{
    return m_sizeDisplayDpi;
}

SReportInput CReportState::MakeInput() const
{
    SReportInput input;
    input.vehicle = VehicleFieldsOf(*this);
    input.strDiagFile = m_strDiagFile;
    input.pDiagDoc = m_pDiagDoc;
    input.pCompanyInfo = m_docCompanyInfo.Snapshot();
    input.pComparison = m_pComparison;
    return input;
}

void CReportState::CreateReportFonts()
{
    const QString strFace = QString::fromUtf16(kReportFontFace);
    m_fontTitle = {strFace, 16, 700};
    m_fontHeading = {strFace, 14, 700};
    m_fontText = {strFace, 12, 400};
    m_fontTextBold = {strFace, 12, 700};
}

CReportLayout& CReportState::JobLayout(SPrintInfo* pInfo)
{
    if (!pInfo->pLayout)
        pInfo->pLayout = std::make_shared<CReportLayout>(*this);
    return *pInfo->pLayout;
}

QString CReportState::MakeHeadingText() const
{
    if (!m_pComparison)
        return LoadString(StringId::LabelDiagnosisResult);
    const QString strFormat = LoadString(StringId::TextStatusCount);
    const QString strSeparator = LoadString(StringId::TextStatusCountSeparator);
    return LoadString(StringId::LabelCompareResult) +
           strFormat.arg(CompareStatusText(ECompareStatus::Cleared),
                         QString::number(m_pComparison->m_nCleared)) +
           strSeparator +
           strFormat.arg(CompareStatusText(ECompareStatus::Remaining),
                         QString::number(m_pComparison->m_nRemaining)) +
           strSeparator +
           strFormat.arg(CompareStatusText(ECompareStatus::New), QString::number(m_pComparison->m_nNew)) +
           strSeparator +
           strFormat.arg(CompareStatusText(ECompareStatus::Unchecked),
                         QString::number(m_pComparison->m_nUnchecked));
}

void CReportState::DrawReport(CDrawSurface* pDC, SPrintInfo* pInfo, const SRect* pPage, bool bCountOnly)
{
    if (!m_pDiagDoc && !m_pComparison)
        return;

    const SRect rectBody = DrawPageFrame(pDC, pInfo, pPage, bCountOnly);
    if (!bCountOnly)
        pDC->IntersectClipRect({rectBody.left, rectBody.top, rectBody.right + 1, rectBody.bottom + 1});

    const int nOldBkMode = pDC->GetBkMode();
    pDC->SetBkMode(kBkTransparent);
    const SReportFont* pOldFont = pDC->SelectFont(&m_fontHeading);
    const SReportPen* pOldPen = pDC->SelectPen(&kFramePen);

    const SRect rectHeading{rectBody.left, rectBody.top, rectBody.right,
                            rectBody.top + m_sizeHeadingChar.height() + 2 * m_nPadY};
    if (!bCountOnly)
        DrawIn(pDC, MakeHeadingText(), Inset(rectHeading, m_nPadX, m_nPadY), kFmtSingle);

    const SRect rectArea{rectBody.left + m_nIndent, rectHeading.bottom + m_nGap, rectBody.right - m_nIndent,
                         rectBody.bottom - m_nGap};
    pDC->SelectFont(&m_fontText);
    const int nPages = DrawDiagnosisResults(pDC, pInfo, rectArea, bCountOnly);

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
        pInfo->nLaidOutPages = std::max(nPages, 1);
    }
    else
    {
        pInfo->bContinuePrinting = nLast < pInfo->nMaxPage;
    }
}

void CReportState::BeginReportPrinting(CDrawSurface* pDC, SPrintInfo* pInfo)
{
    SetupPageMetrics(pDC);
    pInfo->pLayout = std::make_shared<CReportLayout>(*this);
    DrawReport(pDC, pInfo, &m_rectPage, true);
}

void CReportState::PrintReportPage(CDrawSurface* pDC, SPrintInfo* pInfo)
{
    // Another job may have run on this state since this one's counting pass.
    static_cast<SPageMetrics&>(*this) = JobLayout(pInfo).m_metrics;
    pDC->SetWindowExt(m_sizeWindowExt);
    pDC->SetViewportExt(m_sizeViewportExt);
    pDC->SetViewportOrg(m_ptViewportOrg);
    const int nSaved = pDC->SaveDC();
    DrawReport(pDC, pInfo, &m_rectPage, false);
    pDC->RestoreDC(nSaved);
}
