#pragma once

#include "DrawSurface.h"

#include <QJsonObject>

#include <vector>

// One thing drawn, in logical units.
struct SDrawItem
{
    enum EOp
    {
        Text,
        Line,
        Fill,
        Clip,
        Image,
    };
    EOp eOp = Text;
    SRect rect;      // text, fill, clip, image
    QString strText; // text
    unsigned nFormat = 0;
    int nFontHeight = 0; // text: the selected font
    int nFontWeight = 0;
    QPoint ptFrom; // line
    QPoint ptTo;
    QRgb rgb = 0;    // fill
    QSize sizeImage; // image: its own pixels

    QJsonObject ToJson() const;
};

struct SRecordedPage
{
    int nNumber = 0;
    std::vector<SDrawItem> arrItem;
};

// A surface that passes everything on to another one and logs, page by page, what is
// drawn: texts with their rectangle and format, lines, fills and clips. Measuring is not
// drawing and is not logged.
class CRecordingSurface : public CDrawSurface
{
public:
    explicit CRecordingSurface(CDrawSurface* pInner) : m_pInner(pInner) {}

    // What is drawn from now on belongs to page nNumber.
    void BeginPage(int nNumber);
    const std::vector<SRecordedPage>& Pages() const { return m_arrPage; }
    // Everything drawn on any page, in order.
    std::vector<SDrawItem> AllItems() const;
    void Clear() { m_arrPage.clear(); }

    int GetDeviceCaps(EDeviceCap eCap) const override { return m_pInner->GetDeviceCaps(eCap); }
    void SetWindowExt(QSize size) override { m_pInner->SetWindowExt(size); }
    void SetViewportExt(QSize size) override { m_pInner->SetViewportExt(size); }
    void SetViewportOrg(QPoint pt) override { m_pInner->SetViewportOrg(pt); }
    int SaveDC() override { return m_pInner->SaveDC(); }
    void RestoreDC(int nSaved) override { m_pInner->RestoreDC(nSaved); }
    const SReportFont* SelectFont(const SReportFont* pFont) override;
    const SReportPen* SelectPen(const SReportPen* pPen) override { return m_pInner->SelectPen(pPen); }
    int GetBkMode() const override { return m_pInner->GetBkMode(); }
    void SetBkMode(int nMode) override { m_pInner->SetBkMode(nMode); }
    void IntersectClipRect(const SRect& rect) override;
    QSize GetTextExtent(const QString& strText) override { return m_pInner->GetTextExtent(strText); }
    int DrawText(const QString& strText, SRect* pRect, unsigned nFormat) override;
    void MoveTo(QPoint pt) override;
    void LineTo(QPoint pt) override;
    void FillSolidRect(const SRect& rect, QRgb rgb) override;
    void DrawImage(const SRect& rect, const QImage& image) override;

private:
    void Add(SDrawItem item);

    CDrawSurface* m_pInner;
    std::vector<SRecordedPage> m_arrPage;
    const SReportFont* m_pFont = nullptr;
    QPoint m_ptCurrent;
};
