#include "PrintCommand.h"

#include "MessageSink.h"
#include "PrintJob.h"
#include "ReportState.h"
#include "StringTable.h"

#include <memory>

int LoadDiagnosisForPrint(CReportState& state)
{
    // Only an empty field is refused here; white space is a path to try.
    if (state.m_strDiagFile.isEmpty())
        return StringId::MsgNoDiagFile;

    // The previous document goes before the next is made; a failed one stays until then.
    state.m_pDiagDoc.reset();
    state.m_pDiagDoc = std::make_unique<CXmlDocDtc>(state.m_strDiagFile);
    if (!state.m_pDiagDoc->Load())
        return StringId::MsgDiagOpenFailed;
    if (state.m_pDiagDoc->m_arrSystem.isEmpty() || state.m_pDiagDoc->CountDiagnoses() <= 0)
        return StringId::MsgNoDiagnosis;
    return 0;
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

void RunPrintCommand(CReportState& state, CPrintBackend& backend, CMessageSink& messages)
{
    if (const int nMessage = LoadReportForPrint(state); nMessage != 0)
    {
        messages.ShowMessage(nMessage);
        return;
    }
    PrintReport(state, backend, messages);
}
