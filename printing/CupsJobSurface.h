#pragma once

#include "DeviceCaps.h"
#include "DrawSurface.h"

#include <QPageLayout>

#include <cups/http.h>

#include <memory>

class CPainterSurface;

// The printer surface a CUPS job holds from the device onwards: the report is drawn on a
// PDF writer whose pages are whole sheets of the chosen paper, and the PDF is streamed to
// the job's open request as it is written. Until a job is attached it draws (and
// measures) on a PDF that goes nowhere, so a counting pass after a failed start still has
// real font metrics.
class CCupsJobSurface : public CDrawSurface
{
public:
    CCupsJobSurface(const SDeviceCaps& caps, const QPageLayout& layout);
    ~CCupsJobSurface() override;
    CCupsJobSurface(const CCupsJobSurface&) = delete;
    CCupsJobSurface& operator=(const CCupsJobSurface&) = delete;

    // From now on the pages go to the document request open on pHttp.
    void AttachJob(http_t* pHttp, const QString& strTitle);
    // Starts the next sheet; the previous one goes to the job now.
    void NewPage();
    // Finishes the PDF; false when any of it failed to reach the job.
    bool Finish();
    // Stops sending: what is left goes nowhere.
    void Drop();
    // Whether any part of the PDF failed to reach the job.
    bool HasFailed() const;

    int GetDeviceCaps(EDeviceCap eCap) const override { return m_caps.Get(eCap); }
    void SetWindowExt(QSize size) override { Inner()->SetWindowExt(size); }
    void SetViewportExt(QSize size) override { Inner()->SetViewportExt(size); }
    void SetViewportOrg(QPoint pt) override { Inner()->SetViewportOrg(pt); }
    int SaveDC() override { return Inner()->SaveDC(); }
    void RestoreDC(int nSaved) override { Inner()->RestoreDC(nSaved); }
    const SReportFont* SelectFont(const SReportFont* pFont) override { return Inner()->SelectFont(pFont); }
    const SReportPen* SelectPen(const SReportPen* pPen) override { return Inner()->SelectPen(pPen); }
    int GetBkMode() const override { return const_cast<CCupsJobSurface*>(this)->Inner()->GetBkMode(); }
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

private:
    class CJobDevice;
    struct SPdfPainter;

    // The surface drawn on now; the measuring PDF is made on first use.
    CDrawSurface* Inner();

    SDeviceCaps m_caps;
    QPageLayout m_layout;
    std::unique_ptr<CJobDevice> m_pDevice;
    std::unique_ptr<SPdfPainter> m_pPdf;
    std::unique_ptr<CPainterSurface> m_pInner;
};
