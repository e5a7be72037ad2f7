/*
 * Measures text by simple arithmetic on the selected font's height, with no real font involved.
 * SelectFont, SaveDC and RestoreDC change the shared m_state, from which GetTextExtent and
 * DrawText take the font for CharWidth and LineHeight.
 */
#include "FixedMetricsSurface.h"

#include "TextWrap.h"

int CFixedMetricsSurface::GetDeviceCaps(EDeviceCap eCap) const
{
    return m_caps.Get(eCap);
}

int CFixedMetricsSurface::SaveDC()
{
    return m_saved.Push(m_state);
}

void CFixedMetricsSurface::RestoreDC(int nSaved)
{
    m_saved.PopTo(nSaved, &m_state);
}

// Keeps the pointer, not a copy, so the font must outlive its selection and any saved state that
// holds it.
const SReportFont* CFixedMetricsSurface::SelectFont(const SReportFont* pFont)
{
    const SReportFont* pOld = m_state.pFont;
    m_state.pFont = pFont;
    return pOld;
}

const SReportPen* CFixedMetricsSurface::SelectPen(const SReportPen* pPen)
{
    const SReportPen* pOld = m_state.pPen;
    m_state.pPen = pPen;
    return pOld;
}

// No font, or a height not above 0, counts as 12. The division drops the remainder: height 13
// gives width 6.
int CFixedMetricsSurface::CharWidth(const SReportFont* pFont)
{
    return (pFont && pFont->nHeight > 0 ? pFont->nHeight : 12) / 2;
}

int CFixedMetricsSurface::LineHeight(const SReportFont* pFont)
{
    return pFont && pFont->nHeight > 0 ? pFont->nHeight : 12;
}

// Counts UTF-16 units, so a character stored as a surrogate pair is two widths wide.
QSize CFixedMetricsSurface::GetTextExtent(const QString& strText)
{
    return QSize(static_cast<int>(strText.size()) * CharWidth(m_state.pFont), LineHeight(m_state.pFont));
}

int CFixedMetricsSurface::DrawText(const QString& strText, SRect* pRect, unsigned nFormat)
{
    const int nCharWidth = CharWidth(m_state.pFont);
    const int nLineHeight = LineHeight(m_state.pFont);
    // Single line is tested first and rules out wrapping. Five characters at height 12 measure 30
    // by 12; without kDtCalcRect the rectangle stays as it was.
    if (nFormat & kDtSingleLine)
    {
        if (nFormat & kDtCalcRect)
        {
            pRect->right = pRect->left + static_cast<int>(SingleLineText(strText).size()) * nCharWidth;
            pRect->bottom = pRect->top + nLineHeight;
        }
        return nLineHeight;
    }
    auto fnMeasure = [nCharWidth](QStringView str) { return qreal(str.size() * nCharWidth); };
    // The rectangle's width sets the wrapping and is not changed: three lines at height 12 return
    // 36 and, when measuring, move only the bottom edge.
    const int nHeight =
        static_cast<int>(WrapText(strText, pRect->right - pRect->left, fnMeasure).size()) * nLineHeight;
    if (nFormat & kDtCalcRect)
        pRect->bottom = pRect->top + nHeight;
    return nHeight;
}
