#pragma once

#include <QString>

#include <functional>

struct SPageMetrics;
struct SReportInput;
struct SReportJob;
class CPrintBackend;
class CMessageSink;

// The print job: asks for a printer, refuses one that cannot take the report (message
// 1003, the dialog again), prints every page of the report through the back end and
// tells the user when a job failed or was aborted (message 1005), or was not printed
// because the report has more pages than a page number can name (message 1008).
// Cancelling is silent. The job is named after the input's diagnosis file; its page
// metrics go to pMetrics when given (the main dialog keeps those of its last job).
void PrintReport(const SReportJob& job, CPrintBackend& backend, CMessageSink& messages,
                 SPageMetrics* pMetrics = nullptr);

// Called after every job that went out whole, with what it printed and the printer's
// name: the history records it there. Whatever it does, it must not fail or change the print; false when
// the record was lost, which the print command then says.
using FReportIssued = std::function<bool(const SReportInput& input, const QString& strPrinter)>;
void SetReportIssuedHandler(FReportIssued fnIssued);

// Document name of the job: string 2000, a space, and the diagnosis file's name without
// its folder and its last extension.
QString MakeDocumentName(const QString& strDiagFile);
