#pragma once

#include "DeviceCaps.h"
#include "DrawSurface.h"

// A printer's surface that a job hands the renderer once, while what it draws on changes
// under it (a measuring page before the job opens, the job's pages after): every call
// goes to Inner(), the capabilities are the printer's own.
class CForwardingSurface : public CDrawSurface
{
public:
    explicit CForwardingSurface(const SDeviceCaps& caps) : m_caps(caps) {}

    int GetDeviceCaps(EDeviceCap eCap) const override { return m_caps.Get(eCap); }
    void SetWindowExt(QSize size) override { Inner()->SetWindowExt(size); }
    void SetViewportExt(QSize size) override { Inner()->SetViewportExt(size); }
    void SetViewportOrg(QPoint pt) override { Inner()->SetViewportOrg(pt); }
    int SaveDC() override { return Inner()->SaveDC(); }
    void RestoreDC(int nSaved) override { Inner()->RestoreDC(nSaved); }
    const SReportFont* SelectFont(const SReportFont* pFont) override { return Inner()->SelectFont(pFont); }
    const SReportPen* SelectPen(const SReportPen* pPen) override { return Inner()->SelectPen(pPen); }
    int GetBkMode() const override { return const_cast<CForwardingSurface*>(this)->Inner()->GetBkMode(); }
    void SetBkMode(int nMode) override { Inner()->SetBkMode(nMode); }
    void IntersectClipRect(const SRect& rect) override { Inner()->IntersectClipRect(rect); }
    QSize GetTextExtent(const QString& strText) override { return Inner()->GetTextExtent(strText); }
    int DrawText(const QString& strText, SRect* pRect, unsigned nFormat) override
    {
        return Inner()->DrawText(strText, pRect, nFormat);
    }
    void MoveTo(QPoint pt) override { Inner()->MoveTo(pt); }
    void LineTo(QPoint pt) override { Inner()->LineTo(pt); }
    void FillSolidRect(const SRect& rect, QRgb rgb) override { Inner()->FillSolidRect(rect, rgb); }
    void DrawImage(const SRect& rect, const QImage& image) override { Inner()->DrawImage(rect, image); }

protected:
    // The surface drawn on now; never null.
    virtual CDrawSurface* Inner() = 0;

    SDeviceCaps m_caps;
};
