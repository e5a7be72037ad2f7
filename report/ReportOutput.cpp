#include "ReportOutput.h"

#include "ReportState.h"

#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

SDeviceCaps SReportSheet::Caps() const
{
    // From the sheet's millimetres, as a printer reports it (4960 x 7016 at 600 dpi); Qt's
    // A4 in points is a little narrower and would make the logical page one unit smaller.
    QSizeF sizeMm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    if (bLandscape)
        sizeMm.transpose();
    return DeviceCapsForPdf(sizeMm, nDpi);
}

int WriteReportPdf(CReportState& state, QIODevice* pDevice, const SReportSheet& sheet,
                   const QString& strTitle, const FReportProgress& fnProgress)
{
    QPdfWriter writer(pDevice);
    writer.setResolution(sheet.nDpi);
    writer.setTitle(strTitle);
    writer.setCreator(QStringLiteral("Karvello"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     sheet.bLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF()));

    QPainter painter;
    if (!painter.begin(&writer))
        return 0;
    CPainterSurface surface(&painter, sheet.Caps());
    SPrintInfo info;
    state.BeginReportPrinting(&surface, &info);
    if (info.HasTooManyPages())
    {
        painter.end();
        return kReportTooLong;
    }
    const int nPages = info.nMaxPage;
    for (int nPage = info.nMinPage; nPage <= nPages; ++nPage)
    {
        if (nPage > info.nMinPage && !writer.newPage())
        {
            painter.end();
            return 0;
        }
        info.nCurPage = nPage;
        state.PrintReportPage(&surface, &info);
        if (fnProgress)
            fnProgress(nPage, nPages);
    }
    if (!painter.end())
        return 0;
    return nPages;
}

int WriteReportPngs(CReportState& state, const QString& strDir, const SReportSheet& sheet,
                    QStringList* pFiles, const FReportProgress& fnProgress)
{
    const SDeviceCaps caps = sheet.Caps();
    QImage image(caps.nPhysicalWidth, caps.nPhysicalHeight, QImage::Format_RGB32);
    if (image.isNull())
        return 0;
    const int nDotsPerMeter = qRound(sheet.nDpi / 0.0254);
    image.setDotsPerMeterX(nDotsPerMeter);
    image.setDotsPerMeterY(nDotsPerMeter);

    // The counting pass on a surface of its own, as a print job runs it.
    SPrintInfo info;
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        CPainterSurface surface(&painter, caps);
        state.BeginReportPrinting(&surface, &info);
    }
    const int nPages = info.nMaxPage;
    const QDir dir(strDir);
    for (int nPage = info.nMinPage; nPage <= nPages; ++nPage)
    {
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            CPainterSurface surface(&painter, caps);
            info.nCurPage = nPage;
            state.PrintReportPage(&surface, &info);
        }
        const QString strFile = dir.filePath(QStringLiteral("page-%1.png").arg(nPage));
        if (!image.save(strFile, "PNG"))
            return 0;
        if (pFiles)
            pFiles->append(strFile);
        if (fnProgress)
            fnProgress(nPage, nPages);
    }
    return nPages;
}
