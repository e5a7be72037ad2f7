#pragma once

#include "DeviceCaps.h"
#include "DrawSurface.h"
#include "GlyphCache.h"
#include "SurfaceState.h"

#include <QList>
#include <QPointF>
#include <QTransform>

#include <utility>
#include <vector>

class QPainter;

// A drawing surface over a QPainter: printers, PDF writers, images.
//
// The painter's device pixel (0, 0) is the corner of the whole sheet. As on a printer,
// the surface's device coordinates start at the corner of the printable area, that is at
// (nPhysicalOffsetX, nPhysicalOffsetY) of the painter's device, and the report mapping
// is laid over them.
class CPainterSurface : public CDrawSurface
{
public:
    // transformDevice maps the surface's device pixels onto the painter's device; a
    // sheet drawn smaller or larger than its device (a preview, a page image) is the same
    // page, laid out on the same metrics, only scaled.
    CPainterSurface(QPainter* pPainter, const SDeviceCaps& caps,
                    const QTransform& transformDevice = QTransform());
    ~CPainterSurface() override;

    int GetDeviceCaps(EDeviceCap eCap) const override;

    void SetWindowExt(QSize size) override;
    void SetViewportExt(QSize size) override;
    void SetViewportOrg(QPoint pt) override;

    int SaveDC() override;
    void RestoreDC(int nSaved) override;

    const SReportFont* SelectFont(const SReportFont* pFont) override;
    const SReportPen* SelectPen(const SReportPen* pPen) override;

    int GetBkMode() const override;
    void SetBkMode(int nMode) override;

    void IntersectClipRect(const SRect& rect) override;

    QSize GetTextExtent(const QString& strText) override;
    int DrawText(const QString& strText, SRect* pRect, unsigned nFormat) override;

    void MoveTo(QPoint pt) override;
    void LineTo(QPoint pt) override;
    void FillSolidRect(const SRect& rect, QRgb rgb) override;
    void DrawImage(const SRect& rect, const QImage& image) override;

    const SDeviceCaps& DeviceCaps() const { return m_caps; }

private:
    struct SGlyphScratch
    {
        QList<quint32> arrGlyph;
        QList<QPointF> arrPos;
    };

    void ApplyMapping();
    CGlyphCache* FindFont(const SReportFont* pFont);
    // Draws one line of text with its left end at x and its top at y.
    void DrawLine(CGlyphCache& font, QStringView str, qreal fX, int nTop);

    QPainter* m_pPainter;
    SDeviceCaps m_caps;
    QTransform m_transformDevice;
    SSurfaceState m_state;
    CSurfaceStateStack m_saved;
    QPoint m_ptCurrent{0, 0};
    // The fonts this surface met, each with the cache that all surfaces share.
    std::vector<std::pair<SReportFont, CGlyphCache*>> m_arrFonts;
    CGlyphCache* m_pGlyphs = nullptr; // cache of m_state.pFont
    SGlyphScratch m_scratch;
};
