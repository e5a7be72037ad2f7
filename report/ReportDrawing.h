#pragma once

// Drawing helpers and text formats shared by the page frame and the tables; internal
// to the report library.

#include "DrawSurface.h"

#include <QRgb>
#include <QString>

namespace ReportDrawing
{
inline constexpr QRgb kHeaderFill = qRgb(192, 192, 192);
inline constexpr unsigned kFmtSingle = kDtSingleLine | kDtNoPrefix;
inline constexpr unsigned kFmtCenter = kDtCenter | kDtSingleLine | kDtNoPrefix;
inline constexpr unsigned kFmtWrap = kDtWordBreak | kDtNoPrefix | kDtEditControl;
inline constexpr unsigned kFmtCalcSingle = kDtCalcRect | kDtSingleLine | kDtNoPrefix;
inline constexpr unsigned kFmtCalcWrap = kDtCalcRect | kDtWordBreak | kDtNoPrefix | kDtEditControl;

// The outlines and frame lines: drawn with a pen made per call, as the surface expects.
inline const SReportPen kFramePen;

inline void Outline(CDrawSurface* pDC, const SRect& rect)
{
    pDC->MoveTo(QPoint(rect.left, rect.top));
    pDC->LineTo(QPoint(rect.right, rect.top));
    pDC->LineTo(QPoint(rect.right, rect.bottom));
    pDC->LineTo(QPoint(rect.left, rect.bottom));
    pDC->LineTo(QPoint(rect.left, rect.top));
}

inline SRect Inset(const SRect& rect, int nPadX, int nPadY)
{
    return {rect.left + nPadX, rect.top + nPadY, rect.right - nPadX, rect.bottom - nPadY};
}

inline void DrawIn(CDrawSurface* pDC, const QString& strText, const SRect& rect, unsigned nFormat)
{
    SRect rc = rect;
    pDC->DrawText(strText, &rc, nFormat);
}
} // namespace ReportDrawing
