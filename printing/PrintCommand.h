#pragma once

class CReportState;
class CPrintBackend;
class CMessageSink;

// The print button's command, once the controls were read into the state: checks the
// diagnosis file path (1000), loads the file into a new document in state.m_pDiagDoc
// (1001), requires a diagnosis (1002), reloads the company information from
// state.m_strCompanyInfoFile whatever the result, then runs the print job.
void RunPrintCommand(CReportState& state, CPrintBackend& backend, CMessageSink& messages);
