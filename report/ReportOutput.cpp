/*
 * Turns a report job into a PDF or into PNG page images. The PDF path runs the job directly on a
 * PDF writer: a counting pass fixes the page range, then the pages are drawn in turn on the same
 * surface. The PNG path lays the report out once at the sheet's resolution and scales those pages
 * onto images. Files are saved only from bytes already completed in memory.
 */
#include "ReportOutput.h"

#include "FileSave.h"
#include "ReportPages.h"
#include "ReportRenderer.h"
#include "StringTable.h"

#include <QBuffer>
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
    // Swapped before the conversion to pixels, so 210 x 297 mm becomes 297 x 210 and the pixel
    // sizes follow.
    if (bLandscape)
        sizeMm.transpose();
    return DeviceCapsForPdf(sizeMm, nDpi);
}

int WriteReportPdf(const SReportJob& job, QIODevice* pDevice, const SReportSheet& sheet,
                   const QString& strTitle, const FReportProgress& fnProgress)
{
    QPdfWriter writer(pDevice);
    // Must be the resolution that sheet.Caps() is computed from, or the drawing would not match
    // the page size.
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
    BeginReportJob(job, &surface, &info);
    // nMaxPage stops at 65535 and looks valid even then, so this has to be tested before the loop.
    if (info.HasTooManyPages())
    {
        painter.end();
        return kReportTooLong;
    }
    const int nPages = info.nMaxPage;
    // The counter is an int: a 16-bit one would wrap to 0 after page 65535 and the loop would not
    // end.
    for (int nPage = info.nMinPage; nPage <= nPages; ++nPage)
    {
        // The writer already stands on its first page when painting begins; asking for one there
        // would put a blank page in front.
        if (nPage > info.nMinPage && !writer.newPage())
        {
            painter.end();
            return 0;
        }
        info.nCurPage = nPage;
        DrawReportPage(&surface, &info);
        if (fnProgress)
            fnProgress(nPage, nPages);
    }
    if (!painter.end())
        return 0;
    return nPages;
}

int SaveReportPdf(const SReportJob& job, const QString& strPath, const SReportSheet& sheet,
                  const FReportProgress& fnProgress)
{
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly))
        return 0;
    const int nPages = WriteReportPdf(job, &buffer, sheet, LoadString(StringId::DocumentName), fnProgress);
    buffer.close();
    // kReportTooLong is negative, so it is picked out before the test below, which would turn it
    // into 0.
    if (nPages == kReportTooLong)
        return kReportTooLong;
    if (nPages <= 0 || !SaveFileData(strPath, data))
        return 0;
    return nPages;
}

int WriteReportPngs(const SReportJob& job, const QString& strDir, const SReportSheet& sheet, int nImageDpi,
                    QStringList* pFiles, const FReportProgress& fnProgress)
{
    SReportSheet sheetImage = sheet;
    sheetImage.nDpi = nImageDpi;
    const SDeviceCaps capsImage = sheetImage.Caps();
    const QSize sizeImage(capsImage.nPhysicalWidth, capsImage.nPhysicalHeight);
    // PNG stores its density per metre: 96 pixels per inch give 3779.5, rounded to 3780.
    const int nDotsPerMeter = qRound(nImageDpi / 0.0254);

    CReportPages pages(job, sheet.Caps());
    const int nPages = pages.Layout();
    const QDir dir(strDir);
    for (int nPage = 1; nPage <= nPages; ++nPage)
    {
        QImage image = pages.PageImage(nPage, sizeImage);
        if (image.isNull())
            return 0;
        image.setDotsPerMeterX(nDotsPerMeter);
        image.setDotsPerMeterY(nDotsPerMeter);
        const QString strFile = dir.filePath(QStringLiteral("page-%1.png").arg(nPage));
        // Through the one save path, as the PDF: an interrupted run or a full disk never
        // leaves a cut-off page, and an older page of the name stays whole until replaced.
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || !SaveFileData(strFile, png))
            return 0;
        // Added only once saved, so after a failure on page 3 the list has gained pages 1 and 2,
        // whose files remain.
        if (pFiles)
            pFiles->append(strFile);
        if (fnProgress)
            fnProgress(nPage, nPages);
    }
    return nPages;
}
