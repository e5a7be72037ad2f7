/*
 * Gathers the vehicle texts, documents, fonts and display resolution into a job and leaves the
 * drawing to free functions. A print calls BeginReportPrinting once, then PrintReportPage for a
 * page; both copy the job layout's metrics back into this object's SPageMetrics base.
 * CreateReportFonts has to run before a job is made, since Fonts() hands over the font members as
 * they stand.
 */
#include "ReportState.h"

#include "ReportRenderer.h"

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
    input.pDiagDoc = m_pDiagDoc;
    input.pCompanyInfo = m_docCompanyInfo.Snapshot();
    return input;
}

SReportJob CReportState::MakeJob() const
{
    return {std::make_shared<const SReportInput>(MakeInput()), Fonts(), QueryDisplayDpi()};
}

void CReportState::CreateReportFonts()
{
    const SReportFonts fonts = MakeReportFonts();
    m_fontTitle = fonts.title;
    m_fontHeading = fonts.heading;
    m_fontText = fonts.text;
    m_fontTextBold = fonts.textBold;
}

void CReportState::SetupPageMetrics(CDrawSurface* pDC)
{
    // The cast limits the assignment to the base's metrics; texts, fonts and documents stay as
    // they are.
    static_cast<SPageMetrics&>(*this) = MakePageMetrics(pDC, Fonts(), QueryDisplayDpi());
}

QString CReportState::MakeTitleText() const
{
    // The :: is needed, as the member of the same name hides the free function.
    return ::MakeTitleText(MakeInput());
}

SRect CReportState::LogoRect(CDrawSurface* pDC, const QString& strTitle, const SRect& P,
                             CReportLayout* pLayout) const
{
    CReportLayout layoutOwn(*this, Fonts());
    return ::LogoRect(MakeInput(), pLayout ? *pLayout : layoutOwn, pDC, strTitle, P);
}

void CReportState::BeginReportPrinting(CDrawSurface* pDC, SPrintInfo* pInfo)
{
    BeginReportJob(MakeJob(), pDC, pInfo);
    // Reads the layout through pInfo, so it must follow BeginReportJob.
    static_cast<SPageMetrics&>(*this) = pInfo->pLayout->m_metrics;
}

void CReportState::PrintReportPage(CDrawSurface* pDC, SPrintInfo* pInfo)
{
    // A drawing pass without a counting pass lays out on the metrics in force.
    if (!pInfo->pInput)
        pInfo->pInput = std::make_shared<const SReportInput>(MakeInput());
    if (!pInfo->pLayout)
        pInfo->pLayout = std::make_shared<CReportLayout>(*this, Fonts());
    // Another job may have run on this state since this one's counting pass.
    static_cast<SPageMetrics&>(*this) = pInfo->pLayout->m_metrics;
    DrawReportPage(pDC, pInfo);
}
