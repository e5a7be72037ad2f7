/*
 * Answers a job's repeated text measurements and logo requests from memory, so only the first one
 * costs a drawing call or a PNG decode.
 */
#include "ReportLayout.h"

SRect CReportLayout::MeasureText(CDrawSurface* pDC, const SReportFont* pFont, const QString& strText,
                                 const SRect& rect, unsigned nFormat)
{
    // An unwrapped line does not depend on the width, so its key holds 0 and cells 80 and 120
    // units wide share one entry.
    const int nWidth = (nFormat & kDtSingleLine) ? 0 : rect.right - rect.left;
    const SMeasureKey key{pFont, strText, nWidth, nFormat};
    auto it = m_mapMeasured.constFind(key);
    if (it == m_mapMeasured.constEnd())
    {
        // Measured from the origin, so the cached result fits a rectangle anywhere once shifted by
        // its corner.
        SRect rc{0, 0, rect.right - rect.left, rect.bottom - rect.top};
        const SReportFont* pOld = pDC->SelectFont(pFont);
        pDC->DrawText(strText, &rc, nFormat);
        pDC->SelectFont(pOld);
        it = m_mapMeasured.insert(key, rc);
    }
    const SRect& rc = it.value();
    return {rect.left + rc.left, rect.top + rc.top, rect.left + rc.right, rect.top + rc.bottom};
}

const QImage& CReportLayout::LogoImage(const QByteArray& png)
{
    // The same bytes are the same logo; no page compares the bytes themselves.
    if (png.constData() != m_arrLogoDecoded.constData() || png.size() != m_arrLogoDecoded.size())
    {
        // Holding the array keeps its buffer alive, so a matching address still means the same
        // bytes.
        m_arrLogoDecoded = png;
        m_imgLogo = png.isEmpty() ? QImage() : QImage::fromData(png, "PNG");
    }
    return m_imgLogo;
}
