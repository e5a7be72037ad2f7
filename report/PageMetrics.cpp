/*
 * Turns a device's capabilities and the display's resolution into the mapping, spacing and
 * character sizes a report is laid out with. MakePageMetrics works out margins and content area in
 * device pixels, converts the area to display-based logical units with MulDiv, sets that mapping
 * on the surface and only then measures the fonts under it.
 */
#include "PageMetrics.h"

#include <algorithm>
#include <limits>

namespace
{
// 62 characters; the average width in MakePageMetrics divides by that number, so both must change
// together.
const QString kCharSample = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
} // namespace

// Divides magnitudes and applies the sign last, so adding half the divisor rounds halves away from
// zero: 5 * 1 / 2 gives 3, and -5 * 1 / 2 gives -3. A genuine result of -1 looks the same as
// failure.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long nProduct = static_cast<long long>(a) * b;
    const bool bNegative = (nProduct < 0) != (c < 0);
    const unsigned long long nAbsProduct =
        nProduct < 0 ? 0ULL - static_cast<unsigned long long>(nProduct) : nProduct;
    const unsigned long long nAbsDivisor =
        c < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(c)) : c;
    const unsigned long long nQuotient = (nAbsProduct + nAbsDivisor / 2) / nAbsDivisor;
    // A negative result may be one larger in magnitude, so that the smallest int still fits.
    if (nQuotient > static_cast<unsigned long long>(std::numeric_limits<int>::max()) + (bNegative ? 1 : 0))
        return -1;
    return bNegative ? static_cast<int>(0 - static_cast<long long>(nQuotient)) : static_cast<int>(nQuotient);
}

SPageMetrics MakePageMetrics(CDrawSurface* pDC, const SReportFonts& fonts, QSize sizeDisplayDpi)
{
    SPageMetrics PM;
    const int nVertRes = pDC->GetDeviceCaps(EDeviceCap::VertRes);
    const int nHorzRes = pDC->GetDeviceCaps(EDeviceCap::HorzRes);
    const int nLogPixelsY = pDC->GetDeviceCaps(EDeviceCap::LogPixelsY);
    const int nLogPixelsX = pDC->GetDeviceCaps(EDeviceCap::LogPixelsX);
    const int nPhysicalHeight = pDC->GetDeviceCaps(EDeviceCap::PhysicalHeight);
    const int nPhysicalWidth = pDC->GetDeviceCaps(EDeviceCap::PhysicalWidth);
    const int nOffsetY = pDC->GetDeviceCaps(EDeviceCap::PhysicalOffsetY);
    const int nOffsetX = pDC->GetDeviceCaps(EDeviceCap::PhysicalOffsetX);

    // A square sheet counts as landscape.
    PM.m_nOrientation = nPhysicalWidth < nPhysicalHeight ? 1 : 2;

    // The device reports only the left and top offsets, so the opposite strips are what remains:
    // 4960 - 100 - 4760 leaves 100. Inconsistent values are held at 0.
    const int nStripRight = std::max(0, nPhysicalWidth - nOffsetX - nHorzRes);
    const int nStripBottom = std::max(0, nPhysicalHeight - nOffsetY - nVertRes);

    // 20 mm is 787 thousandths of an inch.
    const int nNominalX = nLogPixelsX * 787 / 1000;
    const int nNominalY = nLogPixelsY * 787 / 1000;
    // Each margin is 20 mm or the unprintable strip, whichever is larger. At 600 dpi the nominal
    // margin is 472 pixels.
    const int nMarginLeft = std::max(nOffsetX, nNominalX);
    const int nMarginRight = std::max(nStripRight, nNominalX);
    const int nMarginTop = std::max(nOffsetY, nNominalY);
    const int nMarginBottom = std::max(nStripBottom, nNominalY);

    const int nContentWidth = nPhysicalWidth - nMarginLeft - nMarginRight;
    const int nContentHeight = nPhysicalHeight - nMarginTop - nMarginBottom;

    const int nDisplayDpiX = sizeDisplayDpi.width();
    const int nDisplayDpiY = sizeDisplayDpi.height();

    // 4016 pixels at 600 dpi on a 96 dpi display become 643 units. A device resolution of 0 gives
    // an extent of -1.
    PM.m_sizeWindowExt = QSize(MulDiv(nContentWidth, nDisplayDpiX, nLogPixelsX),
                               MulDiv(nContentHeight, nDisplayDpiY, nLogPixelsY));
    PM.m_sizeViewportExt = QSize(nContentWidth, nContentHeight);
    // Margins count from the sheet's edge but device coordinates from the printable corner, hence
    // the subtraction: 472 - 100 = 372. It cannot go negative for a margin that is at least the
    // offset.
    PM.m_ptViewportOrg = QPoint(nMarginLeft - nOffsetX, nMarginTop - nOffsetY);

    pDC->SetWindowExt(PM.m_sizeWindowExt);
    pDC->SetViewportExt(PM.m_sizeViewportExt);
    pDC->SetViewportOrg(PM.m_ptViewportOrg);

    PM.m_rectPage = {0, 0, PM.m_sizeWindowExt.width(), PM.m_sizeWindowExt.height()};
    PM.m_nPrinterDpiX = nLogPixelsX;
    PM.m_nPrinterDpiY = nLogPixelsY;
    PM.m_nScreenDpiX = nDisplayDpiX;
    PM.m_nScreenDpiY = nDisplayDpiY;

    if (PM.m_nScreenDpiX > 0)
    {
        // Truncated thousandths of an inch: 96 dpi gives padding 3, indent 18 and gap 7. Vertical
        // padding follows the horizontal resolution too.
        PM.m_nPadX = PM.m_nPadY = PM.m_nScreenDpiX * 39 / 1000;
        PM.m_nIndent = PM.m_nScreenDpiX * 197 / 1000;
        PM.m_nGap = PM.m_nScreenDpiX * 79 / 1000;
    }
    else
    {
        PM.m_nPadX = PM.m_nPadY = PM.m_nIndent = PM.m_nGap = -1;
    }

    // Selected here just to learn the caller's font, which is selected again after measuring.
    const SReportFont* pOldFont = pDC->SelectFont(&fonts.title);
    auto measure = [&](const SReportFont& font)
    {
        pDC->SelectFont(&font);
        const QSize size = pDC->GetTextExtent(kCharSample);
        return QSize(size.width() / 62, size.height());
    };
    PM.m_sizeTitleChar = measure(fonts.title);
    PM.m_sizeHeadingChar = measure(fonts.heading);
    PM.m_sizeTextChar = measure(fonts.text);
    PM.m_sizeBoldChar = measure(fonts.textBold);
    pDC->SelectFont(pOldFont);
    return PM;
}
