#pragma once

#include "PainterSurface.h"
#include "ReportJob.h"

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

// How a report is put on paper outside a printer: an A4 sheet without unprintable strips,
// measured as a PDF page measures it (595 x 842 points).
struct SReportSheet
{
    int nDpi = 600;
    bool bLandscape = false;

    SDeviceCaps Caps() const;
};

constexpr int kReportTooLong = -1;

// Called after each page with its number and the page count.
using FReportProgress = std::function<void(int nPage, int nPageCount)>;

// Runs a print job's page loop (counting pass, then one drawing pass per page) on a PDF
// written to pDevice, with the fonts embedded. Returns the page count, 0 when the PDF
// could not be written, or kReportTooLong, with nothing drawn, for a report of more pages
// than a page number can name. The job's input must hold a diagnosis document.
int WriteReportPdf(const SReportJob& job, QIODevice* pDevice, const SReportSheet& sheet,
                   const QString& strTitle, const FReportProgress& fnProgress = {});

// The report's PDF as the program gives it to the user (A4 at the sheet's resolution, titled
// with the document name), saved to strPath in one piece: a failure leaves an older file of
// that name as it was. Returns the page count, 0 when the PDF could not be made or saved,
// or kReportTooLong (nothing saved) as WriteReportPdf does.
// The command-line tool and the desktop program both write their PDFs here.
int SaveReportPdf(const SReportJob& job, const QString& strPath, const SReportSheet& sheet = {},
                  const FReportProgress& fnProgress = {});

// Pictures of the PDF's pages as PNG images of the whole sheet, "page-1.png" and on, in
// strDir: the report is laid out once on the sheet (the PDF's metrics) and each page drawn
// scaled onto an image of nImageDpi pixels per inch, so there is one image per PDF page
// whatever the image resolution. Returns the page count, or 0 when an image could not be
// written.
int WriteReportPngs(const SReportJob& job, const QString& strDir, const SReportSheet& sheet, int nImageDpi,
                    QStringList* pFiles = nullptr, const FReportProgress& fnProgress = {});
