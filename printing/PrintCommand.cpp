#include "PrintCommand.h"

#include "MessageSink.h"
#include "PrintJob.h"
#include "ReportState.h"
#include "StringTable.h"

#include <memory>

void RunPrintCommand(CReportState& state, CPrintBackend& backend, CMessageSink& messages)
{
    // Only an empty field is refused here; white space is a path to try.
    if (state.m_strDiagFile.isEmpty())
    {
        messages.ShowMessage(StringId::MsgNoDiagFile);
        return;
    }

    // The previous document goes before the next is made; a failed one stays until then.
    state.m_pDiagDoc.reset();
    state.m_pDiagDoc = std::make_unique<CXmlDocDtc>(state.m_strDiagFile);
    if (!state.m_pDiagDoc->Load())
    {
        messages.ShowMessage(StringId::MsgDiagOpenFailed);
        return;
    }
    if (state.m_pDiagDoc->m_arrSystem.isEmpty() || state.m_pDiagDoc->CountDiagnoses() <= 0)
    {
        messages.ShowMessage(StringId::MsgNoDiagnosis);
        return;
    }

    // A missing or unreadable company file prints with what the load left.
    state.m_docCompanyInfo.m_strFilePath = state.m_strCompanyInfoFile;
    state.m_docCompanyInfo.Load();

    PrintReport(state, backend, messages);
}
