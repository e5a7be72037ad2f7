#pragma once

#include "DrawSurface.h"
#include "ReportFonts.h"

#include <QPoint>
#include <QSize>

// The page metrics: what MakePageMetrics derives from a job's device and the display, in
// logical units except where said. Every pass of the job lays the report out with them.
struct SPageMetrics
{
    int m_nPrinterDpiX = 0; // printer pixels per inch
    int m_nPrinterDpiY = 0;
    int m_nScreenDpiX = 0; // display pixels per inch: the logical unit
    int m_nScreenDpiY = 0;
    QSize m_sizeWindowExt{0, 0};   // the content area
    QSize m_sizeViewportExt{0, 0}; // the same in printer pixels
    QPoint m_ptViewportOrg{0, 0};  // its corner in printer pixels
    SRect m_rectPage;
    int m_nPadX = 0;
    int m_nPadY = 0;
    int m_nIndent = 0;
    int m_nGap = 0;
    // Average character width and line height of the four report fonts.
    QSize m_sizeTitleChar{0, 0};
    QSize m_sizeHeadingChar{0, 0};
    QSize m_sizeTextChar{0, 0};
    QSize m_sizeBoldChar{0, 0};
    int m_nOrientation = 0; // 1 portrait, 2 landscape
};

// Margins, report mapping, spacing and character metrics of the fonts on the job's
// surface, with sizeDisplayDpi the display pixels per inch that the logical unit is based
// on; leaves the report mapping in force on pDC.
SPageMetrics MakePageMetrics(CDrawSurface* pDC, const SReportFonts& fonts, QSize sizeDisplayDpi);

// a * b / c with a 64-bit intermediate, rounded to the nearest integer, halves away from
// zero; -1 when c is 0 or the result does not fit.
int MulDiv(int a, int b, int c);
