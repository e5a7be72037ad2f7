/*
 * Turns a sheet size in millimetres into device pixels and answers capability queries from the
 * result. DeviceCapsForPdf fills an SDeviceCaps, and Get picks the field that belongs to an
 * EDeviceCap.
 */
#include "DeviceCaps.h"

#include <QtMath>

#include <algorithm>

SDeviceCaps DeviceCapsForPdf(QSizeF sheetMm, int nDpi, QMarginsF unprintableMm)
{
    // 25.4 mm make an inch: 210 mm at 600 dpi is 4960.6, rounded to 4961.
    auto toPixels = [nDpi](qreal fMm) { return qRound(fMm * nDpi / 25.4); };
    SDeviceCaps caps;
    caps.nLogPixelsX = nDpi;
    caps.nLogPixelsY = nDpi;
    caps.nPhysicalWidth = toPixels(sheetMm.width());
    caps.nPhysicalHeight = toPixels(sheetMm.height());
    caps.nPhysicalOffsetX = toPixels(unprintableMm.left());
    caps.nPhysicalOffsetY = toPixels(unprintableMm.top());
    // Subtracts the rounded strips from the rounded sheet, so the parts add up exactly: with 5 mm
    // (118 pixels) on either side, 4961 leaves 4725. Strips wider than the sheet give 0, not a
    // negative width.
    caps.nHorzRes =
        std::max(0, caps.nPhysicalWidth - caps.nPhysicalOffsetX - toPixels(unprintableMm.right()));
    caps.nVertRes =
        std::max(0, caps.nPhysicalHeight - caps.nPhysicalOffsetY - toPixels(unprintableMm.bottom()));
    caps.nRasterCaps = kRasterCapBitBlt;
    return caps;
}

int SDeviceCaps::Get(EDeviceCap eCap) const
{
    switch (eCap)
    {
    case EDeviceCap::HorzRes:
        return nHorzRes;
    case EDeviceCap::VertRes:
        return nVertRes;
    case EDeviceCap::LogPixelsX:
        return nLogPixelsX;
    case EDeviceCap::LogPixelsY:
        return nLogPixelsY;
    case EDeviceCap::PhysicalWidth:
        return nPhysicalWidth;
    case EDeviceCap::PhysicalHeight:
        return nPhysicalHeight;
    case EDeviceCap::PhysicalOffsetX:
        return nPhysicalOffsetX;
    case EDeviceCap::PhysicalOffsetY:
        return nPhysicalOffsetY;
    case EDeviceCap::RasterCaps:
        return nRasterCaps;
    }
    return 0;
}
