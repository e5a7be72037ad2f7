#include "PrintCommand.h"

#include "MessageSink.h"
#include "PrintJob.h"
#include "ReportJob.h"
#include "ReportState.h"
#include "StringTable.h"
#include "XmlDocCompanyInfo.h"
#include "XmlDocDtc.h"

#include <memory>

int LoadDiagnosisForPrint(CReportState& state)
{
    // Only an empty field is refused here; white space is a path to try.
    if (state.m_strDiagFile.isEmpty())
        return StringId::MsgNoDiagFile;

    // The previous document goes before the next is made; a failed one stays until then.
    state.m_pDiagDoc.reset();
    std::unique_ptr<CXmlDocDtc> pDoc;
    const int nMessage = LoadDiagnosisChecked(state.m_strDiagFile, &pDoc);
    state.m_pDiagDoc = std::move(pDoc);
    return nMessage;
}

std::shared_ptr<const CXmlDocCompanyInfo> LoadCompanyForReport(const QString& strPath, bool* pbRead)
{
    auto pCompany = std::make_shared<CXmlDocCompanyInfo>();
    pCompany->m_strFilePath = strPath;
    const bool bRead = pCompany->Load();
    if (pbRead)
        *pbRead = bRead;
    return pCompany;
}

int LoadReportForPrint(CReportState& state)
{
    if (const int nMessage = LoadDiagnosisForPrint(state); nMessage != 0)
        return nMessage;
    // A missing or unreadable company file prints with what the load left.
    state.m_docCompanyInfo.m_strFilePath = state.m_strCompanyInfoFile;
    state.m_docCompanyInfo.Load();
    return 0;
}

std::shared_ptr<const SReportInput> RunPrintCommand(CReportState& state, CPrintBackend& backend,
                                                    CMessageSink& messages, const QString& strToldNote,
                                                    std::shared_ptr<const CComparison> pComparison)
{
    const int nMessage = LoadReportForPrint(state);
    const SReportJob job = WithComparison(state.MakeJob(), std::move(pComparison));
    if (nMessage != 0)
    {
        messages.ShowMessage(nMessage);
        return job.pInput;
    }
    // Told before the print dialog: systems after the line are missing from the report.
    const QString strNote = DiagnosisStopNote(*state.m_pDiagDoc);
    if (!strNote.isEmpty() && strNote != strToldNote &&
        !messages.ConfirmText(StringId::MsgDiagReadStopped, strNote))
        return job.pInput;
    PrintReport(job, backend, messages, &state);
    return job.pInput;
}

void PrintCheckedReport(const SReportJob& job, const QString& strCompanyFile, CPrintBackend& backend,
                        CMessageSink& messages)
{
    auto pInput = std::make_shared<SReportInput>(job.pInput ? *job.pInput : SReportInput());
    // A missing or unreadable company file prints with what the load left.
    pInput->pCompanyInfo = LoadCompanyForReport(strCompanyFile);
    SReportJob printed = job;
    printed.pInput = std::move(pInput);
    PrintReport(printed, backend, messages);
}
