#pragma once

#include "DeviceCaps.h"
#include "DrawSurface.h"
#include "SurfaceState.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QTransform>

#include <memory>
#include <vector>

class QPainter;

// The QFont a report font is drawn with: the face by name, the height as a pixel size in
// the units it is drawn in (a point size would be resolved at the device's resolution and
// scaled by the mapping again), outlines without hinting so that widths scale linearly.
QFont MakeQFont(const SReportFont& font);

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
    // A report font as the painter draws it. Most report text (Japanese, Latin, digits)
    // needs no shaping: each character is one glyph of the font with its own advance.
    // Such text is measured and drawn from per-character tables as glyph runs, so its
    // measured width is exactly its drawn width and nothing is shaped twice. Other text
    // (combining marks, complex scripts, characters the face lacks) goes through Qt's
    // shaping and font fallback, with its widths kept by text.
    struct SFontEntry
    {
        explicit SFontEntry(const SReportFont& fontReport);

        SReportFont font;
        QFont qfont;
        QFontMetricsF metrics;
        QRawFont rawFont;
        qreal fAscent = 0;
        int nLineHeight = 0;
        std::vector<float> arrAdvance;  // per UTF-16 unit; < 0: not known yet, or shaped
        std::vector<quint32> arrGlyph;  // per UTF-16 unit
        QHash<QString, qreal> mapWidth; // shaped widths of short texts

        // True with the glyphs and the width of the text when it needs no shaping.
        bool SimpleGlyphs(QStringView str, QList<quint32>* pGlyphs, qreal* pfWidth);
        qreal Width(QStringView str);
    };
    struct SGlyphScratch
    {
        QList<quint32> arrGlyph;
        QList<QPointF> arrPos;
    };

    void ApplyMapping();
    SFontEntry* FindFont(const SReportFont* pFont);
    // Draws one line of text with its left end at x and its top at y.
    void DrawLine(SFontEntry& font, QStringView str, qreal fX, int nTop);

    QPainter* m_pPainter;
    SDeviceCaps m_caps;
    QTransform m_transformDevice;
    SSurfaceState m_state;
    CSurfaceStateStack m_saved;
    QPoint m_ptCurrent{0, 0};
    std::vector<std::unique_ptr<SFontEntry>> m_arrFonts;
    SFontEntry* m_pFontEntry = nullptr; // entry of m_state.pFont
    SGlyphScratch m_scratch;
};
