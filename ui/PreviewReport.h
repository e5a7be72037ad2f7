#pragma once

#include "ReportFonts.h"
#include "ReportInput.h"

#include <QSize>
#include <QString>

#include <memory>

class CReportState;

// What the preview shows and its commands issue: the report's input, never changed once
// made, and what drawing it takes besides (the report fonts and the display resolution
// the logical unit is based on). A command that makes another report (a comparison, a
// print that read the files again) gives a new value; none changes the one it was given.
struct SPreviewReport
{
    std::shared_ptr<const SReportInput> pInput;
    SReportFonts fonts;
    QSize sizeDisplayDpi{96, 96};

    const SReportInput& Input() const { return *pInput; }
    // The same fonts and resolution for another input.
    SPreviewReport WithInput(std::shared_ptr<const SReportInput> pOther) const;
};

// The report as the state stands now, or the input given with the state's fonts and
// resolution.
SPreviewReport PreviewReportOf(const CReportState& state);
SPreviewReport PreviewReportOf(const CReportState& state, std::shared_ptr<const SReportInput> pInput);

// The diagnosis file the input was read from; empty without a diagnosis document.
QString DiagFileOf(const SReportInput& input);

// The report as a state of its own, for the routines that still draw and write from a
// state (the pages, the PDF, the mailer, the before-file chooser): its documents and
// comparison are the input's own, its company information a copy of the input's. Each
// call makes a new one, so no job of it reaches another's state.
std::unique_ptr<CReportState> MakeReportState(const SPreviewReport& report);
// What a report carries of the company information, and what its load found, copied.
void CopyCompanyInfo(const CXmlDocCompanyInfo& from, CXmlDocCompanyInfo* pTo);
