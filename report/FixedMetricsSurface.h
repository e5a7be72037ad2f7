#pragma once

#include "PainterSurface.h"
#include "SurfaceState.h"

#include <vector>

// A surface with round, font-independent metrics, so that layouts can be checked to the
// unit: every character of a font of height h is h / 2 wide (6 for the 12-unit fonts)
// and a line is h high. It keeps the mapping and selections but draws nothing.
class CFixedMetricsSurface : public CDrawSurface
{
public:
    explicit CFixedMetricsSurface(const SDeviceCaps& caps) : m_caps(caps) {}

    int GetDeviceCaps(EDeviceCap eCap) const override;

    void SetWindowExt(QSize size) override { m_state.sizeWindowExt = size; }
    void SetViewportExt(QSize size) override { m_state.sizeViewportExt = size; }
    void SetViewportOrg(QPoint pt) override { m_state.ptViewportOrg = pt; }

    int SaveDC() override;
    void RestoreDC(int nSaved) override;

    const SReportFont* SelectFont(const SReportFont* pFont) override;
    const SReportPen* SelectPen(const SReportPen* pPen) override;

    int GetBkMode() const override { return m_state.nBkMode; }
    void SetBkMode(int nMode) override { m_state.nBkMode = nMode; }

    void IntersectClipRect(const SRect&) override {}

    QSize GetTextExtent(const QString& strText) override;
    int DrawText(const QString& strText, SRect* pRect, unsigned nFormat) override;

    void MoveTo(QPoint) override {}
    void LineTo(QPoint) override {}
    void FillSolidRect(const SRect&, QRgb) override {}
    void DrawImage(const SRect&, const QImage&) override {}

    QSize WindowExt() const { return m_state.sizeWindowExt; }
    QSize ViewportExt() const { return m_state.sizeViewportExt; }
    QPoint ViewportOrg() const { return m_state.ptViewportOrg; }
    const SReportFont* SelectedFont() const { return m_state.pFont; }
    const SReportPen* SelectedPen() const { return m_state.pPen; }
    int SaveDepth() const { return m_saved.Depth(); }

    static int CharWidth(const SReportFont* pFont);
    static int LineHeight(const SReportFont* pFont);

private:
    SDeviceCaps m_caps;
    SSurfaceState m_state;
    CSurfaceStateStack m_saved;
};
