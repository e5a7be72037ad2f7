#pragma once

#include "DrawSurface.h"

#include <QMarginsF>
#include <QSizeF>

// What a device reports about itself, in its own pixels.
struct SDeviceCaps
{
    int nHorzRes = 0;    // printable width
    int nVertRes = 0;    // printable height
    int nLogPixelsX = 0; // pixels per inch
    int nLogPixelsY = 0;
    int nPhysicalWidth = 0; // whole sheet
    int nPhysicalHeight = 0;
    int nPhysicalOffsetX = 0; // printable area's distance from the sheet's left and top edges
    int nPhysicalOffsetY = 0;
    int nRasterCaps = kRasterCapBitBlt;

    // The value a surface answers for eCap.
    int Get(EDeviceCap eCap) const;
};

// The capabilities of a sheet of sheetMm at nDpi whose edges cannot be printed on as far
// as unprintableMm reaches (a PDF page or an image has no such strip).
SDeviceCaps DeviceCapsForPdf(QSizeF sheetMm, int nDpi, QMarginsF unprintableMm = {});
