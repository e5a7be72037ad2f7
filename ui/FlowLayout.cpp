/*
 * Arranges items in wrapping rows whose breaks depend on the width given. Measuring
 * (heightForWidth) and placing (setGeometry) both run DoLayout, so the height promised for a width
 * is the height the rows then take. Items that report themselves empty, such as hidden widgets,
 * take neither space nor gap. The layout owns its items until takeAt hands one out.
 */
#include "FlowLayout.h"

#include <QWidget>

#include <algorithm>

CFlowLayout::CFlowLayout(int nHorizontalGap, int nVerticalGap)
    : m_nHorizontalGap(nHorizontalGap), m_nVerticalGap(nVerticalGap)
{
    setContentsMargins(0, 0, 0, 0);
}

CFlowLayout::~CFlowLayout()
{
    // takeAt gives null once the list is empty, which ends the loop. Deleting an item leaves its
    // widget alive.
    while (QLayoutItem* pItem = takeAt(0))
        delete pItem;
}

void CFlowLayout::addItem(QLayoutItem* pItem)
{
    m_arrItems.append(pItem);
}

QLayoutItem* CFlowLayout::takeAt(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_arrItems.size())
        return nullptr;
    return m_arrItems.takeAt(nIndex);
}

int CFlowLayout::heightForWidth(int nWidth) const
{
    return DoLayout(QRect(0, 0, nWidth, 0), false);
}

void CFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    DoLayout(rect, true);
}

QSize CFlowLayout::sizeHint() const
{
    QSize size;
    for (const QLayoutItem* pItem : m_arrItems)
    {
        if (pItem->isEmpty())
            continue;
        const QSize sizeItem = pItem->sizeHint();
        // The gap goes in only after some width is there: widths 50 and 30 with a gap of 6 give
        // 86.
        size.setWidth(size.width() + (size.width() > 0 ? m_nHorizontalGap : 0) + sizeItem.width());
        size.setHeight(std::max(size.height(), sizeItem.height()));
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize CFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* pItem : m_arrItems)
        if (!pItem->isEmpty())
            size = size.expandedTo(pItem->sizeHint().expandedTo(pItem->minimumSize()));
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int CFlowLayout::DoLayout(const QRect& rect, bool bPlace) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem*> arrShown;
    for (QLayoutItem* pItem : m_arrItems)
        if (!pItem->isEmpty())
            arrShown.append(pItem);

    int y = area.y();
    qsizetype nRowStart = 0;
    while (nRowStart < arrShown.size())
    {
        // The row: as many items as fit, at least one.
        qsizetype nRowEnd = nRowStart;
        int nRowWidth = 0;
        int nRowHeight = 0;
        while (nRowEnd < arrShown.size())
        {
            const QSize size = arrShown[nRowEnd]->sizeHint();
            const int nWidth = nRowWidth + (nRowEnd > nRowStart ? m_nHorizontalGap : 0) + size.width();
            // The first item is exempt, since a row without items would never advance the outer
            // loop. With width 100 and gap 6, items of 40, 50 and 30 reach 40, 96 and 132, so the
            // third wraps.
            if (nRowEnd > nRowStart && nWidth > area.width())
                break;
            nRowWidth = nWidth;
            nRowHeight = std::max(nRowHeight, size.height());
            ++nRowEnd;
        }
        if (bPlace)
        {
            int x = area.x();
            for (qsizetype i = nRowStart; i < nRowEnd; ++i)
            {
                QLayoutItem* pItem = arrShown[i];
                const QSize size = pItem->sizeHint();
                int xItem = x;
                // The max keeps the item from sliding back over its neighbours or past the left
                // edge when the row is too narrow.
                if (m_bLastAtRight && i == arrShown.size() - 1)
                    xItem = std::max(x, area.x() + area.width() - size.width());
                pItem->setGeometry(QRect(QPoint(xItem, y + (nRowHeight - size.height()) / 2), size));
                x += size.width() + m_nHorizontalGap;
            }
        }
        y += nRowHeight + m_nVerticalGap;
        nRowStart = nRowEnd;
    }
    // Each row added a gap below itself; the last one has nothing to separate.
    if (!arrShown.isEmpty())
        y -= m_nVerticalGap;
    return y - rect.y() + contentsMargins().bottom();
}
