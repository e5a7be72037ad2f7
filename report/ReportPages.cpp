/*
 * Lays a report out once and then draws its pages at any scale. Layout() must run first: it keeps
 * the print information, with input and layout, that every later page starts from. An image
 * request goes through the scaled drawing, which in turn runs the plain drawing pass.
 */
#include "ReportPages.h"

#include "ReportRenderer.h"

#include <QPainter>

CReportPages::CReportPages(SReportJob job, const SDeviceCaps& caps) : m_job(std::move(job)), m_caps(caps) {}

int CReportPages::Layout()
{
    // Measuring needs a painter but draws nothing: a one-pixel image carries it.
    QImage image(1, 1, QImage::Format_RGB32);
    QPainter painter(&image);
    CPainterSurface surface(&painter, m_caps);
    m_info = SPrintInfo();
    m_info.rectDraw = {0, 0, m_caps.nHorzRes, m_caps.nVertRes};
    BeginReportJob(m_job, &surface, &m_info);
    // Both ends count: pages 1 to 12 give 12.
    m_nPageCount = m_info.nMaxPage >= m_info.nMinPage ? m_info.nMaxPage - m_info.nMinPage + 1 : 0;
    return m_nPageCount;
}

void CReportPages::DrawPageOn(int nPage, CDrawSurface* pSurface)
{
    if (nPage < 1 || nPage > m_nPageCount)
        return;
    // A copy, because the pass writes to it; the kept record stays as counted, while the layout
    // behind it is shared.
    SPrintInfo info = m_info;
    info.nCurPage = m_info.nMinPage + nPage - 1;
    DrawReportPage(pSurface, &info);
}

void CReportPages::DrawPage(int nPage, QPainter* pPainter, const QRectF& rectTarget)
{
    // Also keeps the divisions below from dividing by zero.
    if (m_caps.nPhysicalWidth <= 0 || m_caps.nPhysicalHeight <= 0)
        return;
    pPainter->save();
    // rectTarget is in device pixels, so a transform the caller had set must not move it.
    pPainter->resetTransform();
    pPainter->fillRect(rectTarget, Qt::white);
    pPainter->setClipRect(rectTarget);
    QTransform transform;
    transform.translate(rectTarget.left(), rectTarget.top());
    // A sheet 4960 pixels wide on a target of 794 gives a factor of about 0.16.
    transform.scale(rectTarget.width() / m_caps.nPhysicalWidth, rectTarget.height() / m_caps.nPhysicalHeight);
    {
        CPainterSurface surface(pPainter, m_caps, transform);
        DrawPageOn(nPage, &surface);
    }
    pPainter->restore();
}

QImage CReportPages::PageImage(int nPage, QSize sizeImage)
{
    QImage image(sizeImage, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // A new QImage is uninitialised; the fill keeps it white even where DrawPage returns early.
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawPage(nPage, &painter, QRectF(QPointF(0, 0), QSizeF(sizeImage)));
    return image;
}
