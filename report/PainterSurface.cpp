/*
 * Carries out the report's drawing calls on a QPainter. Mapping, font, pen and background mode
 * live in a state of the surface's own, which is saved and restored in step with the painter's.
 * Text is measured and drawn through the glyph cache of the selected font, so line breaks found
 * while measuring hold when drawing. Selecting a font or restoring a state has to refresh the
 * cache pointer, and a change to the mapping has to reach the painter through ApplyMapping.
 */
#include "PainterSurface.h"

#include "TextWrap.h"

#include <QGlyphRun>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace
{
const SReportFont& DefaultFont()
{
    static const SReportFont font{QStringLiteral("Sans"), 12, 400};
    return font;
}

QRectF ToRectF(const SRect& rect)
{
    return QRectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}
} // namespace

// Places characters by the advances they were measured with: advances of 6, 6 and 4 give positions
// 0, 6 and 12. Text that needs shaping goes to drawText instead. Both calls expect the baseline,
// hence the ascent added to the top.
void CPainterSurface::DrawLine(CGlyphCache& font, QStringView str, qreal fX, int nTop)
{
    qreal fWidth = 0;
    if (font.SimpleGlyphs(str, &m_scratch.arrGlyph, &fWidth))
    {
        // The scratch lists are members, so their storage can be reused from line to line.
        m_scratch.arrPos.resize(str.size());
        qreal fPos = 0;
        for (qsizetype i = 0; i < str.size(); ++i)
        {
            m_scratch.arrPos[i] = QPointF(fPos, 0);
            fPos += font.Advance(str[i].unicode());
        }
        QGlyphRun run;
        run.setRawFont(font.RawFont());
        run.setGlyphIndexes(m_scratch.arrGlyph);
        run.setPositions(m_scratch.arrPos);
        m_pPainter->drawGlyphRun(QPointF(fX, nTop + font.Ascent()), run);
        return;
    }
    m_pPainter->setFont(font.Font());
    m_pPainter->drawText(QPointF(fX, nTop + font.Ascent()), str.toString());
}

// The painter is borrowed: it must outlive the surface and is not deleted by it.
CPainterSurface::CPainterSurface(QPainter* pPainter, const SDeviceCaps& caps,
                                 const QTransform& transformDevice)
    : m_pPainter(pPainter), m_caps(caps), m_transformDevice(transformDevice)
{
    m_pPainter->setPen(QPen(Qt::black, 0)); // width 0: one device pixel whatever the mapping
    m_pPainter->setBrush(Qt::NoBrush);
    m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    m_pPainter->setRenderHint(QPainter::TextAntialiasing, true);
    // With no font selected yet the default font's cache is used, so text calls have a valid cache
    // from the start.
    m_pGlyphs = FindFont(nullptr);
    ApplyMapping();
}

CPainterSurface::~CPainterSurface() = default;

int CPainterSurface::GetDeviceCaps(EDeviceCap eCap) const
{
    return m_caps.Get(eCap);
}

// An extent of zero cannot be divided by; like a device context, the surface refuses it
// and keeps the previous one.
void CPainterSurface::SetWindowExt(QSize size)
{
    if (size.width() == 0 || size.height() == 0)
        return;
    m_state.sizeWindowExt = size;
    ApplyMapping();
}

void CPainterSurface::SetViewportExt(QSize size)
{
    if (size.width() == 0 || size.height() == 0)
        return;
    m_state.sizeViewportExt = size;
    ApplyMapping();
}

void CPainterSurface::SetViewportOrg(QPoint pt)
{
    m_state.ptViewportOrg = pt;
    ApplyMapping();
}

void CPainterSurface::ApplyMapping()
{
    if (!m_transformDevice.isIdentity())
    {
        // The report mapping as a matrix, followed by the device's own scale; extents are
        // never zero (the setters refuse it).
        const QSize sizeWindow = m_state.sizeWindowExt;
        const QSize sizeViewport = m_state.sizeViewportExt;
        // The device's printable offset is added to the viewport origin because the painter counts
        // from the sheet's corner. An origin of 372 and an offset of 100 put logical zero at 472,
        // and a device scale of one half then moves it to 236.
        const QTransform transformReport(qreal(sizeViewport.width()) / sizeWindow.width(), 0, 0,
                                         qreal(sizeViewport.height()) / sizeWindow.height(),
                                         m_state.ptViewportOrg.x() + m_caps.nPhysicalOffsetX,
                                         m_state.ptViewportOrg.y() + m_caps.nPhysicalOffsetY);
        // The matrix already contains the window and viewport mapping, so leaving Qt's own on
        // would apply it twice.
        m_pPainter->setViewTransformEnabled(false);
        m_pPainter->setWorldTransform(transformReport * m_transformDevice);
        return;
    }
    m_pPainter->setWindow(0, 0, m_state.sizeWindowExt.width(), m_state.sizeWindowExt.height());
    m_pPainter->setViewport(m_state.ptViewportOrg.x() + m_caps.nPhysicalOffsetX,
                            m_state.ptViewportOrg.y() + m_caps.nPhysicalOffsetY,
                            m_state.sizeViewportExt.width(), m_state.sizeViewportExt.height());
}

// The painter's state and the surface's are pushed together, and RestoreDC depends on the two
// stacks staying equally deep.
int CPainterSurface::SaveDC()
{
    m_pPainter->save();
    return m_saved.Push(m_state);
}

void CPainterSurface::RestoreDC(int nSaved)
{
    const int nDropped = m_saved.PopTo(nSaved, &m_state);
    if (nDropped == 0)
        return;
    // One painter restore for each state dropped: going back over two saves takes two.
    for (int i = 0; i < nDropped; ++i)
        m_pPainter->restore();
    // The restored state brings back a font pointer, which is read here, so a font must still
    // exist when a state that selected it is restored.
    m_pGlyphs = FindFont(m_state.pFont);
    ApplyMapping();
}

// Fonts are matched by their values, not by address, so equal fonts at different addresses share
// an entry. The caches belong to the calling thread, which ties the surface to that thread as
// well.
CGlyphCache* CPainterSurface::FindFont(const SReportFont* pFont)
{
    const SReportFont& font = pFont ? *pFont : DefaultFont();
    for (const auto& [fontSeen, pCache] : m_arrFonts)
    {
        if (fontSeen.nHeight == font.nHeight && fontSeen.nWeight == font.nWeight &&
            fontSeen.strFace == font.strFace)
            return pCache;
    }
    CGlyphCache* pCache = &CGlyphCache::For(font);
    m_arrFonts.emplace_back(font, pCache);
    return pCache;
}

// Only the pointer is kept, so the font must outlive its selection. The old pointer is returned
// for the caller to select again, and null stands for the default font.
const SReportFont* CPainterSurface::SelectFont(const SReportFont* pFont)
{
    const SReportFont* pOld = m_state.pFont;
    m_state.pFont = pFont;
    m_pGlyphs = FindFont(pFont);
    return pOld;
}

const SReportPen* CPainterSurface::SelectPen(const SReportPen* pPen)
{
    const SReportPen* pOld = m_state.pPen;
    m_state.pPen = pPen;
    return pOld;
}

int CPainterSurface::GetBkMode() const
{
    return m_state.nBkMode;
}

void CPainterSurface::SetBkMode(int nMode)
{
    m_state.nBkMode = nMode;
}

void CPainterSurface::IntersectClipRect(const SRect& rect)
{
    // A reversed rectangle becomes an empty one, which clips everything away.
    const QRect rc(rect.left, rect.top, std::max(0, rect.right - rect.left),
                   std::max(0, rect.bottom - rect.top));
    m_pPainter->setClipRect(rc, m_pPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

QSize CPainterSurface::GetTextExtent(const QString& strText)
{
    // The width is rounded up so that a box of this size holds the text: 41.2 gives 42.
    return QSize(qCeil(m_pGlyphs->Width(strText)), m_pGlyphs->LineHeight());
}

// Returns the text's height in both modes. With kDtCalcRect nothing is drawn and the rectangle is
// adjusted instead: right and bottom for a single line, only the bottom for wrapped text, whose
// width is given.
int CPainterSurface::DrawText(const QString& strText, SRect* pRect, unsigned nFormat)
{
    CGlyphCache& font = *m_pGlyphs;
    const int nLineHeight = font.LineHeight();
    SRect& rect = *pRect;
    const int nWidth = rect.right - rect.left;
    const int nHeight = rect.bottom - rect.top;

    if (nFormat & kDtSingleLine)
    {
        const QString str = SingleLineText(strText);
        const qreal fWidth = font.Width(str);
        if (nFormat & kDtCalcRect)
        {
            rect.right = rect.left + qCeil(fWidth);
            rect.bottom = rect.top + nLineHeight;
            return nLineHeight;
        }
        if (str.isEmpty())
            return nLineHeight;
        qreal fX = rect.left;
        // Text wider than the rectangle starts left of it: 120 units in a width of 100 begin 10 to
        // the left, and the clip cuts both ends.
        if (nFormat & kDtCenter)
            fX = rect.left + (nWidth - fWidth) / 2;
        // The painter is saved and clipped only when something would stick out, so text that fits
        // skips that work.
        const bool bClip = fX < rect.left || fX + fWidth > rect.right || nLineHeight > nHeight;
        if (bClip)
        {
            m_pPainter->save();
            m_pPainter->setClipRect(ToRectF(rect),
                                    m_pPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        }
        DrawLine(font, str, fX, rect.top);
        if (bClip)
            m_pPainter->restore();
        return nLineHeight;
    }

    auto fnMeasure = [&font](QStringView str) { return font.Width(str); };
    // Lines are start and length within strText, which is why they are sliced from the same string
    // further down.
    const QList<STextLine> arrLines = WrapText(strText, nWidth, fnMeasure);
    const int nTextHeight = static_cast<int>(arrLines.size()) * nLineHeight;
    if (nFormat & kDtCalcRect)
    {
        rect.bottom = rect.top + nTextHeight;
        return nTextHeight;
    }
    bool bClipped = false;
    int nY = rect.top;
    for (qsizetype i = 0; i < arrLines.size(); ++i, nY += nLineHeight)
    {
        // A line that would show only in part is left out, but the first one is always
        // drawn (cut off) so that a short rectangle still shows what it can.
        if (i > 0 && nY + nLineHeight > rect.bottom)
            break;
        const QStringView strLine = QStringView(strText).sliced(arrLines[i].nStart, arrLines[i].nLength);
        // A blank line draws nothing but keeps its height, since the loop header advances nY.
        if (strLine.isEmpty())
            continue;
        // The clip is set once, at the first line that needs it, and stays for the lines after it,
        // so a single restore is enough.
        if (!bClipped && (nY + nLineHeight > rect.bottom || arrLines[i].fWidth > nWidth))
        {
            m_pPainter->save();
            m_pPainter->setClipRect(ToRectF(rect),
                                    m_pPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
            bClipped = true;
        }
        DrawLine(font, strLine, rect.left, nY);
    }
    if (bClipped)
        m_pPainter->restore();
    return nTextHeight;
}

void CPainterSurface::MoveTo(QPoint pt)
{
    m_ptCurrent = pt;
}

// The end becomes the new current point, so successive calls draw a connected path.
void CPainterSurface::LineTo(QPoint pt)
{
    m_pPainter->drawLine(m_ptCurrent, pt);
    m_ptCurrent = pt;
}

void CPainterSurface::FillSolidRect(const SRect& rect, QRgb rgb)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // QColor built from a QRgb ignores its alpha, so the fill is opaque.
    m_pPainter->fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                         QColor(rgb));
}

void CPainterSurface::DrawImage(const SRect& rect, const QImage& image)
{
    // LogoRect reports a lack of room as an empty rectangle, which draws nothing here.
    if (image.isNull() || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // A logo of up to a thousand pixels lands on a few dozen screen pixels in a preview;
    // without smoothing it would show as noise. A PDF keeps the image whole, and without
    // JPEG's artefacts around a logo's sharp edges.
    m_pPainter->save();
    m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_pPainter->setRenderHint(QPainter::LosslessImageRendering, true);
    m_pPainter->drawImage(ToRectF(rect), image);
    m_pPainter->restore();
}
