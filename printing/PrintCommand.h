#pragma once

#include <QString>

#include <memory>

class CComparison;
class CReportState;
class CPrintBackend;
class CMessageSink;
class CXmlDocCompanyInfo;
class CXmlDocDtc;
struct SReportInput;
struct SReportJob;

// The print button's command, once the controls were read into the state: checks the
// diagnosis file path (1000), loads the file into a new document in state.m_pDiagDoc
// (1001), requires a diagnosis (1002); once those passed, reloads the company information
// from state.m_strCompanyInfoFile whatever that load gives, then runs the print job on the input
// the state then holds, with pComparison in place of the diagnosis results when given
// (a comparison shown in a preview prints as shown, never becoming the state's); the
// state keeps the job's page metrics. Returns that input as the command read it, also
// when a check refused.
// A file that stopped being readable part of the way prints what was read, once the user
// said OK to the message that says so; strToldNote is a note the user sees already (the
// preview's), which is not asked again. The state is the main dialog's own (the documents
// it keeps are those of its last print), so the command reads into it.
std::shared_ptr<const SReportInput> RunPrintCommand(CReportState& state, CPrintBackend& backend,
                                                    CMessageSink& messages,
                                                    const QString& strToldNote = QString(),
                                                    std::shared_ptr<const CComparison> pComparison = {});

// The command past its diagnosis checks (the job's diagnosis document passed them): the
// job's input with the company information read again from strCompanyFile whatever the
// result, then the print job.
void PrintCheckedReport(const SReportJob& job, const QString& strCompanyFile, CPrintBackend& backend,
                        CMessageSink& messages);

// The company information read from strPath for a report: what the load left, also when
// it failed (*pbRead false then).
std::shared_ptr<const CXmlDocCompanyInfo> LoadCompanyForReport(const QString& strPath,
                                                               bool* pbRead = nullptr);

// The command's checks of the diagnosis file alone: replaces state.m_pDiagDoc by a
// document loaded from state.m_strDiagFile. Returns 0 when it holds a diagnosis,
// otherwise the number of the message that says why not (1000, 1001 or 1002).
int LoadDiagnosisForPrint(CReportState& state);

// What the user is told of a diagnosis file that stopped being readable part of the way
// (what was read stands and prints): message 1060 with the line; empty for a file read to
// its end.
QString DiagnosisStopNote(const CXmlDocDtc& doc);

// The same checks without a state: *ppDoc becomes the document loaded from strPath (none
// for an empty path; one that failed stays there, for the reason). For the commands that
// make their input themselves and for what needs no window, font or printer (compare
// --json).
int LoadDiagnosisChecked(const QString& strPath, std::unique_ptr<CXmlDocDtc>* ppDoc);

// The print button's checks and fresh reading of the files without the job, for what else
// shows the report (the preview): LoadDiagnosisForPrint, then the company information
// from state.m_strCompanyInfoFile. Returns 0 or the number of the message to show.
int LoadReportForPrint(CReportState& state);
