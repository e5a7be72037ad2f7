#pragma once

#include "ReportInput.h"

#include <QString>

#include <functional>
#include <memory>

class CMessageSink;
class CPrintBackend;
class CReportState;

// 印刷... in the preview: the owner's print command run for the report shown. It gives
// back what it printed, the files read afresh as every print reads them, so that the
// preview shows that; null when it has nothing to show (the owner keeps no report).
using FPreviewPrint = std::function<std::shared_ptr<const SReportInput>(const SReportInput& shown)>;

// The main window's print command (the checks, a fresh reading of the diagnosis and
// company files into the state, the print job) for the report shown in a preview: a
// comparison shown is printed as shown, without ever being the state's. strToldNote is a
// note on the diagnosis file the user sees already, not asked about again. Returns the
// report as the command read it, with the comparison shown.
std::shared_ptr<const SReportInput> PrintShownReport(CReportState& state, const SReportInput& shown,
                                                     CPrintBackend& backend, CMessageSink& messages,
                                                     const QString& strToldNote);
