#pragma once

#include "DrawSurface.h"
#include "PrintInfo.h"
#include "ReportInput.h"
#include "ReportJob.h"
#include "ReportLayout.h"

#include <QString>

#include <memory>

// The report's drawing passes. Each draws the input with the job's layout; neither is
// changed by a pass other than the layout's measurements and page starts.

// A counting pass (bCountOnly) sets the page range in pInfo and draws nothing; a drawing
// pass draws the page pInfo->nCurPage.
void DrawReport(const SReportInput& input, CReportLayout& layout, CDrawSurface* pDC, SPrintInfo* pInfo,
                const SRect* pPage, bool bCountOnly);
// The title, vehicle block, company block and page number around the page; returns the
// body left for the results.
SRect DrawPageFrame(const SReportInput& input, CReportLayout& layout, CDrawSurface* pDC, SPrintInfo* pInfo,
                    const SRect* pPage, bool bCountOnly);
// Lays out the results table in the area (bottom is the limit no row may pass) and
// returns the page count, at least 1.
int DrawDiagnosisResults(const SReportInput& input, CReportLayout& layout, CDrawSurface* pDC,
                         SPrintInfo* pInfo, const SRect& rectArea, bool bCountOnly);

// The page title: the report's, or the comparison's when one is shown.
QString MakeTitleText(const SReportInput& input);
// Where the company's logo goes on the page P: right-aligned with the frame, in the band
// of the title line right of the title strTitle, its aspect kept; empty when there is no
// logo or no room.
SRect LogoRect(const SReportInput& input, CReportLayout& layout, CDrawSurface* pDC, const QString& strTitle,
               const SRect& P);

// The two halves of a job around its page loop. BeginReportJob gives pInfo the input and
// a new layout on the metrics and fonts, and runs the counting pass; DrawReportPage draws
// the page pInfo->nCurPage with them.
void BeginReportJob(std::shared_ptr<const SReportInput> pInput, const SPageMetrics& metrics,
                    const SReportFonts& fonts, CDrawSurface* pDC, SPrintInfo* pInfo);
void DrawReportPage(CDrawSurface* pDC, SPrintInfo* pInfo);
// The same with the job's page metrics made on pDC first (leaving the report mapping in
// force on it), as every job on a device begins.
void BeginReportJob(const SReportJob& job, CDrawSurface* pDC, SPrintInfo* pInfo);
