#pragma once

#include "ReportInput.h"

#include <functional>
#include <memory>

// 印刷... in the preview: the owner's print command (the main window's OnPrintReport) run
// for the report shown, a comparison printed as shown. It gives back what it printed, the
// files read afresh as every print reads them, so that the preview shows that; null when
// it has nothing to show (the owner keeps no report).
using FPreviewPrint = std::function<std::shared_ptr<const SReportInput>(const SReportInput& shown)>;
