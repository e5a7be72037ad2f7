/*
 * Bundles a report's input with the fonts and display resolution of a state, and builds a new
 * state from such a bundle. PreviewReportOf goes from state to report, MakeReportState from report
 * to state. The new state shares the input's documents by pointer but gets its own copy of the
 * company information.
 */
#include "PreviewReport.h"

#include "ReportState.h"

SPreviewReport SPreviewReport::WithInput(std::shared_ptr<const SReportInput> pOther) const
{
    SPreviewReport report = *this;
    report.pInput = std::move(pOther);
    return report;
}

SPreviewReport PreviewReportOf(const CReportState& state)
{
    return PreviewReportOf(state, std::make_shared<const SReportInput>(state.MakeInput()));
}

SPreviewReport PreviewReportOf(const CReportState& state, std::shared_ptr<const SReportInput> pInput)
{
    return {std::move(pInput), state.Fonts(), state.QueryDisplayDpi()};
}

// The copy goes field by field, so a field added to the class reaches the new state only when it
// is added here too. Without ClearLogo a target that had a logo would keep it when the source has
// none.
void CopyCompanyInfo(const CXmlDocCompanyInfo& from, CXmlDocCompanyInfo* pTo)
{
    pTo->m_strFilePath = from.m_strFilePath;
    pTo->m_strName = from.m_strName;
    pTo->m_strPerson = from.m_strPerson;
    pTo->m_strZipCode = from.m_strZipCode;
    pTo->m_strAddress = from.m_strAddress;
    pTo->m_strTel = from.m_strTel;
    pTo->m_strFax = from.m_strFax;
    pTo->m_strEMail = from.m_strEMail;
    pTo->m_strTester = from.m_strTester;
    pTo->m_readEnd = from.m_readEnd;
    pTo->m_arrNotKept = from.m_arrNotKept;
    if (from.HasLogo())
        pTo->SetLogoPng(from.LogoPng());
    else
        pTo->ClearLogo();
}

QString DiagFileOf(const SReportInput& input)
{
    return input.pDiagDoc ? input.pDiagDoc->m_strFilePath : QString();
}

// The report must have an input, since Input() dereferences pInput unchecked.
std::unique_ptr<CReportState> MakeReportState(const SPreviewReport& report)
{
    const SReportInput& input = report.Input();
    auto pState = std::make_unique<CReportState>();
    SetVehicleFields(pState.get(), input.vehicle);
    pState->m_strDiagFile = DiagFileOf(input);
    // The state's jobs only read the documents; it holds them as it would hold its own.
    pState->m_pDiagDoc = std::const_pointer_cast<CXmlDocDtc>(input.pDiagDoc);
    pState->m_pComparison = std::const_pointer_cast<CComparison>(input.pComparison);
    CopyCompanyInfo(CompanyOf(input), &pState->m_docCompanyInfo);

    pState->m_fontTitle = report.fonts.title;
    pState->m_fontHeading = report.fonts.heading;
    pState->m_fontText = report.fonts.text;
    pState->m_fontTextBold = report.fonts.textBold;
    pState->SetDisplayDpi(report.sizeDisplayDpi);
    return pState;
}
