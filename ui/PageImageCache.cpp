/*
 * Keeps drawn page images in a list ordered by last use: a hit moves to the front, eviction takes
 * from the back, and m_nBytes follows both.
 */
#include "PageImageCache.h"

#include <utility>

CPageImageCache::CPageImageCache(FDrawPage fnDraw, qint64 nBudget)
    : m_fnDraw(std::move(fnDraw)), m_nBudget(nBudget)
{
}

const QImage* CPageImageCache::PageImage(int nPage, QSize size)
{
    // Four bytes a pixel, counted in 64 bits: 1000 x 1500 is 6,000,000 bytes, refused when the
    // budget is below 12,000,000.
    const qint64 nBytes = qint64(size.width()) * size.height() * 4;
    if (nBytes > m_nBudget / 2)
        return nullptr;
    for (auto it = m_arrPage.begin(); it != m_arrPage.end(); ++it)
        if (it->nPage == nPage && it->size == size)
        {
            // splice relinks the node, so no image is copied.
            m_arrPage.splice(m_arrPage.begin(), m_arrPage, it);
            return &m_arrPage.front().image;
        }
    SPage page;
    page.nPage = nPage;
    page.size = size;
    page.image = m_fnDraw(nPage, size);
    m_nBytes += page.image.sizeInBytes();
    m_arrPage.push_front(std::move(page));
    // The page just drawn is at the front and is never evicted, so the pointer returned below is
    // good.
    while (m_nBytes > m_nBudget && m_arrPage.size() > 1)
    {
        m_nBytes -= m_arrPage.back().image.sizeInBytes();
        m_arrPage.pop_back();
    }
    return &m_arrPage.front().image;
}

void CPageImageCache::Clear()
{
    m_arrPage.clear();
    m_nBytes = 0;
}
