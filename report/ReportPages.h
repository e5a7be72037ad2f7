#pragma once

#include "PainterSurface.h"
#include "PrintInfo.h"
#include "ReportJob.h"

#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

// A report laid out once on one device's metrics (a printer's, a PDF's) whose pages are
// then drawn onto anything at any scale: the preview's screen images and the PNG pictures
// of a PDF show the very pages that device puts on paper, with its page breaks and page
// count, however many pixels the picture has.
//
// The pages are a job of their own on the input they are given, with their own layout:
// other jobs of the same input (a print, a PDF) leave them as they are.
class CReportPages
{
public:
    CReportPages(SReportJob job, const SDeviceCaps& caps);

    // Runs the counting pass on the device's metrics; returns the page count.
    int Layout();
    int PageCount() const { return m_nPageCount; }
    // True when the report has more pages than a page number can name; only the first
    // pages would show, so callers refuse it as a print does.
    bool HasTooManyPages() const { return m_info.HasTooManyPages(); }
    const SDeviceCaps& Caps() const { return m_caps; }
    const SReportJob& Job() const { return m_job; }

    // The whole sheet of page nPage (from 1), white, scaled into rectTarget of the
    // painter's device.
    void DrawPage(int nPage, QPainter* pPainter, const QRectF& rectTarget);
    // The same as an image of the given size.
    QImage PageImage(int nPage, QSize sizeImage);
    // The drawing pass of page nPage on a surface of the caller's (which must answer the
    // same device capabilities), as a print job runs it.
    void DrawPageOn(int nPage, CDrawSurface* pSurface);

private:
    SReportJob m_job;
    SDeviceCaps m_caps;
    SPrintInfo m_info;
    int m_nPageCount = 0;
};
