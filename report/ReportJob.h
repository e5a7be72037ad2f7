#pragma once

#include "ReportFonts.h"
#include "ReportInput.h"

#include <QSize>

#include <memory>

// What one job of a report needs besides its device: the input it draws, the report fonts
// and the display pixels per inch that the logical unit is based on. Each job makes its
// page metrics and layout from this and the device it runs on, so one value serves a
// preview, a PDF and a print alike, and none of them changes it.
struct SReportJob
{
    std::shared_ptr<const SReportInput> pInput;
    SReportFonts fonts;
    QSize sizeDisplayDpi{96, 96};
};

// The same job with pComparison shown in place of the diagnosis results (with none, the
// input's own comparison stays); the documents stay shared.
inline SReportJob WithComparison(SReportJob job, std::shared_ptr<const CComparison> pComparison)
{
    if (pComparison)
    {
        auto pInput = std::make_shared<SReportInput>(job.pInput ? *job.pInput : SReportInput());
        pInput->pComparison = std::move(pComparison);
        job.pInput = std::move(pInput);
    }
    return job;
}

// The path the job's diagnosis document was read from; empty without one.
inline QString DiagFileOf(const SReportJob& job)
{
    return job.pInput && job.pInput->pDiagDoc ? job.pInput->pDiagDoc->m_strFilePath : QString();
}
