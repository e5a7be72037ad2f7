#pragma once

#include "ReportJob.h"

#include <QString>

class CFileChooser;
class CMessageSink;

// PDF保存...: the report as shown (the comparison while there is one) saved as a PDF
// where the user chooses, and recorded in the history as issued to that file.
//
// The chooser opens in *pstrFolder (the folder of the PDF saved last, kept across
// previews; may be null), else beside the diagnosis file, except for a report kept in the
// history, whose file is in a folder that goes with the preview. Returns the PDF written,
// as an absolute path; empty when the user cancelled or the PDF could not be made (then
// said).
QString SavePreviewPdf(const SReportJob& job, bool bStoredReport, QString* pstrFolder, CFileChooser& files,
                       CMessageSink& messages);
