/*
 * Logs drawing calls page by page while passing them on to the wrapped surface. Each logged call
 * fills one SDrawItem and hands it to Add, which appends it to the last page; ToJson later writes
 * out just the fields that item's kind uses. The font and the current point are remembered between
 * calls because DrawText and LineTo do not carry them. BeginPage has to come before a page's
 * drawing, or the items land on the page before it.
 */
#include "RecordingSurface.h"

#include <QImage>
#include <QJsonArray>

namespace
{
QJsonArray RectJson(const SRect& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

QJsonArray PointJson(QPoint pt)
{
    return {pt.x(), pt.y()};
}
} // namespace

QJsonObject SDrawItem::ToJson() const
{
    QJsonObject obj;
    switch (eOp)
    {
    case Text:
        obj[u"op"] = QStringLiteral("text");
        obj[u"rect"] = RectJson(rect);
        obj[u"text"] = strText;
        // Wrapping is tested first, so a format with both bits is logged as wrap.
        obj[u"format"] = (nFormat & kDtWordBreak) ? QStringLiteral("wrap")
                         : (nFormat & kDtCenter)  ? QStringLiteral("center")
                                                  : QStringLiteral("single");
        obj[u"font"] = QJsonArray{nFontHeight, nFontWeight};
        break;
    case Line:
        obj[u"op"] = QStringLiteral("line");
        obj[u"from"] = PointJson(ptFrom);
        obj[u"to"] = PointJson(ptTo);
        break;
    case Fill:
        obj[u"op"] = QStringLiteral("fill");
        obj[u"rect"] = RectJson(rect);
        // The mask drops the alpha byte and the padding keeps six digits: qRgb(0, 0, 255) is
        // 0xff0000ff and gives #0000ff.
        obj[u"rgb"] = QStringLiteral("#%1").arg(rgb & 0xffffff, 6, 16, QLatin1Char('0'));
        break;
    case Clip:
        obj[u"op"] = QStringLiteral("clip");
        obj[u"rect"] = RectJson(rect);
        break;
    case Image:
        obj[u"op"] = QStringLiteral("image");
        obj[u"rect"] = RectJson(rect);
        obj[u"size"] = QJsonArray{sizeImage.width(), sizeImage.height()};
        break;
    }
    return obj;
}

void CRecordingSurface::BeginPage(int nNumber)
{
    m_arrPage.push_back({nNumber, {}});
}

std::vector<SDrawItem> CRecordingSurface::AllItems() const
{
    std::vector<SDrawItem> arrAll;
    for (const SRecordedPage& page : m_arrPage)
        arrAll.insert(arrAll.end(), page.arrItem.begin(), page.arrItem.end());
    return arrAll;
}

void CRecordingSurface::Add(SDrawItem item)
{
    // Items drawn before the first BeginPage go to a page numbered 0; back() on an empty vector
    // would be undefined.
    if (m_arrPage.empty())
        m_arrPage.push_back({0, {}});
    m_arrPage.back().arrItem.push_back(std::move(item));
}

const SReportFont* CRecordingSurface::SelectFont(const SReportFont* pFont)
{
    // Only the pointer is kept, so the font must outlive the DrawText calls that read it.
    m_pFont = pFont;
    return m_pInner->SelectFont(pFont);
}

void CRecordingSurface::IntersectClipRect(const SRect& rect)
{
    SDrawItem item;
    item.eOp = SDrawItem::Clip;
    item.rect = rect;
    Add(std::move(item));
    m_pInner->IntersectClipRect(rect);
}

int CRecordingSurface::DrawText(const QString& strText, SRect* pRect, unsigned nFormat)
{
    if (!(nFormat & kDtCalcRect))
    {
        // The rectangle is copied before the inner surface gets the pointer and can change it.
        SDrawItem item;
        item.eOp = SDrawItem::Text;
        item.rect = *pRect;
        item.strText = strText;
        item.nFormat = nFormat;
        item.nFontHeight = m_pFont ? m_pFont->nHeight : 0;
        item.nFontWeight = m_pFont ? m_pFont->nWeight : 0;
        Add(std::move(item));
    }
    return m_pInner->DrawText(strText, pRect, nFormat);
}

void CRecordingSurface::MoveTo(QPoint pt)
{
    m_ptCurrent = pt;
    m_pInner->MoveTo(pt);
}

void CRecordingSurface::LineTo(QPoint pt)
{
    SDrawItem item;
    item.eOp = SDrawItem::Line;
    item.ptFrom = m_ptCurrent;
    item.ptTo = pt;
    Add(std::move(item));
    // The end becomes the next start, so one MoveTo and four LineTo calls log four joined edges.
    m_ptCurrent = pt;
    m_pInner->LineTo(pt);
}

void CRecordingSurface::FillSolidRect(const SRect& rect, QRgb rgb)
{
    SDrawItem item;
    item.eOp = SDrawItem::Fill;
    item.rect = rect;
    item.rgb = rgb;
    Add(std::move(item));
    m_pInner->FillSolidRect(rect, rgb);
}

void CRecordingSurface::DrawImage(const SRect& rect, const QImage& image)
{
    SDrawItem item;
    item.eOp = SDrawItem::Image;
    item.rect = rect;
    item.sizeImage = image.size();
    Add(std::move(item));
    m_pInner->DrawImage(rect, image);
}
