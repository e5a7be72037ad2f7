/*
 * Turns the device's resolution, sheet size and unprintable edges into the metrics that the report
 * is laid out with. The content area is measured in printer pixels and converted to display
 * pixels, which become the logical unit. The surface gets the matching mapping, and paddings and
 * average character sizes are then derived in logical units. DrawPageFrame builds its rows from
 * these values.
 */
#include "ReportState.h"

#include "ReportDrawing.h"

#include <algorithm>
#include <limits>

using namespace ReportDrawing;

namespace
{
const QString kCharSample = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
} // namespace

// Computes a * b / c through a 64-bit product, rounding halves away from zero: 7 * 1 / 2 gives 4
// and -7 * 1 / 2 gives -4. It returns -1 for a zero divisor or a result outside int, which cannot
// be told from a genuine -1.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long nProduct = static_cast<long long>(a) * b;
    const bool bNegative = (nProduct < 0) != (c < 0);
    // Negating in unsigned arithmetic is defined for every value, the smallest int as divisor
    // included.
    const unsigned long long nAbsProduct =
        nProduct < 0 ? 0ULL - static_cast<unsigned long long>(nProduct) : nProduct;
    const unsigned long long nAbsDivisor =
        c < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(c)) : c;
    const unsigned long long nQuotient = (nAbsProduct + nAbsDivisor / 2) / nAbsDivisor;
    // A negative result may be one larger in magnitude, since int reaches -2147483648 but only
    // 2147483647.
    if (nQuotient > static_cast<unsigned long long>(std::numeric_limits<int>::max()) + (bNegative ? 1 : 0))
        return -1;
    return bNegative ? static_cast<int>(0 - static_cast<long long>(nQuotient)) : static_cast<int>(nQuotient);
}

void CReportState::SetupPageMetrics(CDrawSurface* pDC)
{
    const int nVertRes = pDC->GetDeviceCaps(EDeviceCap::VertRes);
    const int nHorzRes = pDC->GetDeviceCaps(EDeviceCap::HorzRes);
    const int nLogPixelsY = pDC->GetDeviceCaps(EDeviceCap::LogPixelsY);
    const int nLogPixelsX = pDC->GetDeviceCaps(EDeviceCap::LogPixelsX);
    const int nPhysicalHeight = pDC->GetDeviceCaps(EDeviceCap::PhysicalHeight);
    const int nPhysicalWidth = pDC->GetDeviceCaps(EDeviceCap::PhysicalWidth);
    const int nOffsetY = pDC->GetDeviceCaps(EDeviceCap::PhysicalOffsetY);
    const int nOffsetX = pDC->GetDeviceCaps(EDeviceCap::PhysicalOffsetX);

    // A square sheet counts as landscape.
    m_nOrientation = nPhysicalWidth < nPhysicalHeight ? 1 : 2;

    // The right and bottom strips are what remains of the sheet after the offset and the printable
    // size.
    const int nStripRight = std::max(0, nPhysicalWidth - nOffsetX - nHorzRes);
    const int nStripBottom = std::max(0, nPhysicalHeight - nOffsetY - nVertRes);

    // 20 mm is 787 thousandths of an inch.
    const int nNominalX = nLogPixelsX * 787 / 1000;
    const int nNominalY = nLogPixelsY * 787 / 1000;
    // Margins are 20 mm, or the unprintable edge where that is wider. At 600 dpi the nominal
    // margin is 600 * 787 / 1000 = 472 pixels.
    const int nMarginLeft = std::max(nOffsetX, nNominalX);
    const int nMarginRight = std::max(nStripRight, nNominalX);
    const int nMarginTop = std::max(nOffsetY, nNominalY);
    const int nMarginBottom = std::max(nStripBottom, nNominalY);

    const int nContentWidth = nPhysicalWidth - nMarginLeft - nMarginRight;
    const int nContentHeight = nPhysicalHeight - nMarginTop - nMarginBottom;

    const QSize sizeDisplayDpi = QueryDisplayDpi();
    const int nDisplayDpiX = sizeDisplayDpi.width();
    const int nDisplayDpiY = sizeDisplayDpi.height();

    // Window and viewport describe the same area in two units. A content width of 4016 pixels at
    // 600 dpi becomes 643 units on a 96 dpi display.
    m_sizeWindowExt = QSize(MulDiv(nContentWidth, nDisplayDpiX, nLogPixelsX),
                            MulDiv(nContentHeight, nDisplayDpiY, nLogPixelsY));
    m_sizeViewportExt = QSize(nContentWidth, nContentHeight);
    // Device coordinates start at the printable corner, so the offset is taken off: a margin of
    // 472 with an offset of 100 gives 372.
    m_ptViewportOrg = QPoint(nMarginLeft - nOffsetX, nMarginTop - nOffsetY);

    pDC->SetWindowExt(m_sizeWindowExt);
    pDC->SetViewportExt(m_sizeViewportExt);
    pDC->SetViewportOrg(m_ptViewportOrg);

    m_rectPage = {0, 0, m_sizeWindowExt.width(), m_sizeWindowExt.height()};
    m_nPrinterDpiX = nLogPixelsX;
    m_nPrinterDpiY = nLogPixelsY;
    m_nScreenDpiX = nDisplayDpiX;
    m_nScreenDpiY = nDisplayDpiY;

    if (m_nScreenDpiX > 0)
    {
        // Both paddings come from the horizontal resolution and are therefore equal. At 96 dpi the
        // padding is 3, the indent 18 and the gap 7.
        m_nPadX = m_nPadY = m_nScreenDpiX * 39 / 1000;
        m_nIndent = m_nScreenDpiX * 197 / 1000;
        m_nGap = m_nScreenDpiX * 79 / 1000;
    }
    else
    {
        m_nPadX = m_nPadY = m_nIndent = m_nGap = -1;
    }

    const SReportFont* pOldFont = pDC->SelectFont(&m_fontTitle);
    auto measure = [&](const SReportFont& font)
    {
        pDC->SelectFont(&font);
        const QSize size = pDC->GetTextExtent(kCharSample);
        // The sample has 10 digits and 52 letters, hence 62. The average is cut to whole units: a
        // width of 500 gives 8.
        return QSize(size.width() / 62, size.height());
    };
    m_sizeTitleChar = measure(m_fontTitle);
    m_sizeHeadingChar = measure(m_fontHeading);
    m_sizeTextChar = measure(m_fontText);
    m_sizeBoldChar = measure(m_fontTextBold);
    pDC->SelectFont(pOldFont);
}
