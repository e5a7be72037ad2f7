#pragma once

#include <QString>

// What poppler's tools read from a PDF.

// The text of every page; by default laid out as on the page (pdftotext -layout),
// otherwise in reading order.
QString PdfText(const QString& strPdf, bool bLayout = true);

// What pdfinfo says of the file.
QString PdfInfo(const QString& strPdf);

// The number of pages, -1 when it cannot be read.
int PdfPages(const QString& strPdf);
