#include "PreviewPrintCommand.h"

#include "PrintCommand.h"
#include "ReportState.h"

namespace
{
// What the company information's load left, copied: the report's fields and logo, and
// what the load found of the file.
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
} // namespace

std::shared_ptr<const SReportInput> PrintShownReport(CReportState& state, const SReportInput& shown,
                                                     CPrintBackend& backend, CMessageSink& messages,
                                                     const QString& strToldNote)
{
    if (!shown.pComparison)
    {
        RunPrintCommand(state, backend, messages, strToldNote);
        return std::make_shared<const SReportInput>(state.MakeInput());
    }

    // The print command prints what its state holds, so the comparison prints from a state
    // of its own that reads the files as the owner's would; what it read (the documents,
    // the job's page metrics) is the owner's afterwards, as after the owner's own print.
    // It starts as the owner's, so that a check that refuses leaves the owner as it was.
    CReportState job;
    SetVehicleFields(&job, VehicleFieldsOf(state));
    job.m_strDiagFile = state.m_strDiagFile;
    job.m_strCompanyInfoFile = state.m_strCompanyInfoFile;
    job.m_pDiagDoc = state.m_pDiagDoc;
    CopyCompanyInfo(state.m_docCompanyInfo, &job.m_docCompanyInfo);
    job.m_fontTitle = state.m_fontTitle;
    job.m_fontHeading = state.m_fontHeading;
    job.m_fontText = state.m_fontText;
    job.m_fontTextBold = state.m_fontTextBold;
    job.SetDisplayDpi(state.QueryDisplayDpi());
    static_cast<SPageMetrics&>(job) = state;
    job.m_pComparison = std::const_pointer_cast<CComparison>(shown.pComparison);
    RunPrintCommand(job, backend, messages, strToldNote);
    state.m_pDiagDoc = job.m_pDiagDoc;
    CopyCompanyInfo(job.m_docCompanyInfo, &state.m_docCompanyInfo);
    static_cast<SPageMetrics&>(state) = job;
    return std::make_shared<const SReportInput>(job.MakeInput());
}
