#pragma once

#include "DrawSurface.h"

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
