#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <functional>
#include <list>

// Images of a report's pages, drawn when first asked for and kept within a memory bound:
// the most recently used stay, the others go. A page is kept by its number and its
// image size, so a new zoom draws anew.
class CPageImageCache
{
public:
    // Draws page nPage (from 1) as an image of the given size.
    using FDrawPage = std::function<QImage(int nPage, QSize size)>;

    // nBudget: bytes of images kept.
    CPageImageCache(FDrawPage fnDraw, qint64 nBudget);

    // The page's image at the size, kept or drawn now; null when an image of that size
    // would take more than half the budget (the caller then draws the page itself). The
    // image stays valid until the next call or Clear.
    const QImage* PageImage(int nPage, QSize size);
    void Clear();

    // Images kept, and their bytes.
    int Count() const { return int(m_arrPage.size()); }
    qint64 Bytes() const { return m_nBytes; }

private:
    struct SPage
    {
        int nPage = 0;
        QSize size;
        QImage image;
    };

    FDrawPage m_fnDraw;
    qint64 m_nBudget;
    std::list<SPage> m_arrPage; // most recently used first
    qint64 m_nBytes = 0;
};
