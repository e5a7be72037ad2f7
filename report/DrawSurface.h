#pragma once

#include <QPoint>
#include <QRgb>
#include <QSize>
#include <QString>

class QImage;

// A rectangle as the report computes with it: integer edges, right and bottom exclusive.
struct SRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const SRect&, const SRect&) = default;
};

// Device capabilities the report reads.
enum class EDeviceCap
{
    HorzRes,    // printable width, device pixels
    VertRes,    // printable height, device pixels
    LogPixelsX, // device pixels per inch
    LogPixelsY,
    PhysicalWidth, // whole sheet, device pixels
    PhysicalHeight,
    PhysicalOffsetX, // printable area's distance from the sheet's edge
    PhysicalOffsetY,
    RasterCaps, // bit kRasterCapBitBlt: the device takes our page output
};
constexpr int kRasterCapBitBlt = 1;

// Text formats; "&" is always an ordinary character.
enum ETextFormat : unsigned
{
    kDtLeftTop = 0,
    kDtCenter = 0x0001,
    kDtWordBreak = 0x0010,
    kDtSingleLine = 0x0020,
    kDtCalcRect = 0x0400,
    kDtNoPrefix = 0x0800,
    kDtEditControl = 0x2000,
};

enum EBkMode
{
    kBkTransparent = 1,
    kBkOpaque = 2,
};

// A report font as requested: face, character height in logical units (the internal
// leading not counted) and weight (400 normal, 700 bold).
struct SReportFont
{
    QString strFace;
    int nHeight = 0;
    int nWeight = 400;
};

// A pen: solid, black, one device pixel wide whatever the mapping.
struct SReportPen
{
};

// The drawing surface the report is laid out and drawn on. Coordinates are logical
// units under the report mapping: a logical point (x, y) lands at device
// (x * viewport.cx / window.cx + org.x, y * viewport.cy / window.cy + org.y).
class CDrawSurface
{
public:
    virtual ~CDrawSurface() = default;

    virtual int GetDeviceCaps(EDeviceCap eCap) const = 0;

    virtual void SetWindowExt(QSize size) = 0;
    virtual void SetViewportExt(QSize size) = 0;
    virtual void SetViewportOrg(QPoint pt) = 0;

    // Saves mapping, clip, selections and background mode; returns the level to restore.
    virtual int SaveDC() = 0;
    virtual void RestoreDC(int nSaved) = 0;

    // Each returns what was selected before, so that the caller can select it again.
    virtual const SReportFont* SelectFont(const SReportFont* pFont) = 0;
    virtual const SReportPen* SelectPen(const SReportPen* pPen) = 0;

    virtual int GetBkMode() const = 0;
    virtual void SetBkMode(int nMode) = 0;

    virtual void IntersectClipRect(const SRect& rect) = 0;

    // Single-line extent of the text in the selected font.
    virtual QSize GetTextExtent(const QString& strText) = 0;

    // Draws (or with kDtCalcRect measures) text in a rectangle; returns the text height.
    // Measuring a single line sets right to left + width; measuring wrapped text sets
    // bottom to top + (number of lines * line height).
    virtual int DrawText(const QString& strText, SRect* pRect, unsigned nFormat) = 0;

    virtual void MoveTo(QPoint pt) = 0;
    virtual void LineTo(QPoint pt) = 0;
    virtual void FillSolidRect(const SRect& rect, QRgb rgb) = 0;
    // Draws the whole image scaled into the rectangle. A surface that writes a document
    // keeps one copy of an image it is given again (the same QImage, on any page).
    virtual void DrawImage(const SRect& rect, const QImage& image) = 0;
};
