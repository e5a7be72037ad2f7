#pragma once

#include "DrawSurface.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QSizeF>

#include <memory>
#include <vector>

class QPainter;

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
};

// The capabilities of a sheet of sheetMm at nDpi whose edges cannot be printed on as far
// as unprintableMm reaches (a PDF page or an image has no such strip).
SDeviceCaps DeviceCapsForPdf(QSizeF sheetMm, int nDpi, QMarginsF unprintableMm = {});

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
    CPainterSurface(QPainter* pPainter, const SDeviceCaps& caps);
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

    const SDeviceCaps& DeviceCaps() const { return m_caps; }

private:
    struct SFontEntry
    {
        SReportFont font;
        QFont qfont;
        QFontMetricsF metrics;
        qreal fAscent = 0;
        int nLineHeight = 0;
    };
    struct SState
    {
        QSize sizeWindowExt{1, 1};
        QSize sizeViewportExt{1, 1};
        QPoint ptViewportOrg{0, 0};
        const SReportFont* pFont = nullptr;
        const SReportPen* pPen = nullptr;
        int nBkMode = kBkOpaque;
    };

    void ApplyMapping();
    SFontEntry* FindFont(const SReportFont* pFont);
    void UseFontOnPainter();

    QPainter* m_pPainter;
    SDeviceCaps m_caps;
    SState m_state;
    std::vector<SState> m_arrSaved;
    QPoint m_ptCurrent{0, 0};
    std::vector<std::unique_ptr<SFontEntry>> m_arrFonts;
    SFontEntry* m_pFontEntry = nullptr;         // entry of m_state.pFont
    const SFontEntry* m_pPainterFont = nullptr; // what the painter was last given
};
