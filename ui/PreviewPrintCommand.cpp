#include "PreviewPrintCommand.h"

#include "PreviewReport.h"
#include "PrintCommand.h"
#include "ReportState.h"

std::shared_ptr<const SReportInput> PrintShownReport(CReportState& state, const SReportInput& shown,
                                                     CPrintBackend& backend, CMessageSink& messages,
                                                     const QString& strToldNote)
{
    if (!shown.pComparison)
    {
        RunPrintCommand(state, backend, messages, strToldNote);
        return std::make_shared<const SReportInput>(state.MakeInput());
    }

    // The comparison prints from a state of its own that reads the files as the owner's
    // would; what it read is the owner's afterwards, as after the owner's own print.
    auto pShown = std::make_shared<SReportInput>(state.MakeInput());
    pShown->pComparison = shown.pComparison;
    const std::unique_ptr<CReportState> pJob = MakeReportState(PreviewReportOf(state, std::move(pShown)));
    pJob->m_strDiagFile = state.m_strDiagFile;
    pJob->m_strCompanyInfoFile = state.m_strCompanyInfoFile;
    RunPrintCommand(*pJob, backend, messages, strToldNote);
    state.m_pDiagDoc = pJob->m_pDiagDoc;
    CopyCompanyInfo(pJob->m_docCompanyInfo, &state.m_docCompanyInfo);
    return std::make_shared<const SReportInput>(pJob->MakeInput());
}
