#pragma once

class CReportState;
class CPrintBackend;
class CMessageSink;

// The print button's command, once the controls were read into the state: checks the
// diagnosis file path (1000), loads the file into a new document in state.m_pDiagDoc
// (1001), requires a diagnosis (1002), reloads the company information from
// state.m_strCompanyInfoFile whatever the result, then runs the print job.
void RunPrintCommand(CReportState& state, CPrintBackend& backend, CMessageSink& messages);

// The command's checks of the diagnosis file alone, shared with the command-line tool:
// replaces state.m_pDiagDoc by a document loaded from state.m_strDiagFile. Returns 0 when
// it holds a diagnosis, otherwise the number of the message that says why not (1000,
// 1001 or 1002).
int LoadDiagnosisForPrint(CReportState& state);

// The print button's checks and fresh reading of the files without the job, for what else
// shows the report (the preview): LoadDiagnosisForPrint, then the company information
// from state.m_strCompanyInfoFile. Returns 0 or the number of the message to show.
int LoadReportForPrint(CReportState& state);
