/*
 * Shows the pages as one tall column in which each page takes Stride() pixels, so scroll value and
 * page number are worked out from each other. UpdateGeometry sets the scroll ranges from the
 * owner's sheet size, scale and page count and must run again when one of them changes. GoToPage
 * turns a page into a scroll value, PageAtView turns a scrolled value into a page, and paintEvent
 * has the owner draw the pages in view.
 */
#include "PreviewView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

CPreviewView::CPreviewView(CPreviewViewOwner* pOwner, QWidget* pParent)
    : QAbstractScrollArea(pParent), m_pOwner(pOwner)
{
    setObjectName(QStringLiteral("previewView"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // fitting must not make it come and go
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    // Through its focus proxy the viewport would count as focused with the view, and a
    // screen reader would land on it as a second, nameless stop; a click on it still
    // focuses the view, its parent.
    viewport()->setFocusProxy(nullptr);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this]
            {
                if (!m_bNavigating)
                    m_nCurrent = PageAtView();
                m_pOwner->UpdateControls();
            });
}

// At least 1 x 1, which keeps Stride() at 13 or more, so it can be divided by.
QSize CPreviewView::PageSize() const
{
    const QSize sizeSheet = m_pOwner->SheetSize();
    const double fScale = m_pOwner->Scale();
    return QSize(std::max(1, int(std::lround(sizeSheet.width() * fScale))),
                 std::max(1, int(std::lround(sizeSheet.height() * fScale))));
}

// Three pages 600 high have a stride of 612 and need 3 * 612 + 12 = 1848; a viewport 500 high then
// scrolls from 0 to 1348. The vertical bar's signals are blocked because a shrinking range can
// move the value, which the handler would take for scrolling and change m_nCurrent.
void CPreviewView::UpdateGeometry()
{
    const QSize sizePage = PageSize();
    const int nPages = m_pOwner->PageCount();
    const qint64 nHeight = qint64(nPages) * Stride() + kGap;
    const int nWidth = sizePage.width() + 2 * kGap;
    QScrollBar* pV = verticalScrollBar();
    QScrollBar* pH = horizontalScrollBar();
    const QSignalBlocker blockV(pV);
    pV->setRange(0, int(std::clamp<qint64>(nHeight - viewport()->height(), 0, INT_MAX)));
    pV->setPageStep(viewport()->height());
    pV->setSingleStep(std::max(20, sizePage.height() / 20));
    pH->setRange(0, std::max(0, nWidth - viewport()->width()));
    pH->setPageStep(viewport()->width());
    pH->setSingleStep(20);
    viewport()->update();
}

// m_nCurrent is set directly and the handler kept from working it out, since the bar may stop
// short of the page: three pages 600 high in a viewport of 1300 scroll to 548 at most, where
// PageAtView would answer 3 even for page 2.
void CPreviewView::GoToPage(int nPage)
{
    const int nPages = m_pOwner->PageCount();
    if (nPages <= 0)
        return;
    nPage = std::clamp(nPage, 1, nPages);
    m_nCurrent = nPage;
    m_bNavigating = true;
    verticalScrollBar()->setValue(int(std::min<qint64>(qint64(nPage - 1) * Stride(), INT_MAX)));
    m_bNavigating = false;
    // setValue reports nothing when the value stays the same, so the controls are updated here
    // too.
    m_pOwner->UpdateControls();
    viewport()->update();
}

void CPreviewView::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    const int nPage = m_nCurrent;
    // The owner is told before the new layout, so that images of the old fit are gone by then.
    m_pOwner->ViewResized();
    UpdateGeometry();
    GoToPage(nPage);
}

void CPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    const int nPages = m_pOwner->PageCount();
    if (nPages <= 0)
        return;
    const QSize sizePage = PageSize();
    const int nStride = Stride();
    const qint64 nTop = verticalScrollBar()->value();
    const int nLeft =
        std::max(kGap, (viewport()->width() - sizePage.width()) / 2) - horizontalScrollBar()->value();
    const qreal fRatio = devicePixelRatioF();
    const QSize sizeImage(int(std::lround(sizePage.width() * fRatio)),
                          int(std::lround(sizePage.height() * fRatio)));
    // With a stride of 612 and a scroll value of 700, (700 - 12) / 612 gives 1, so painting starts
    // at page 2, whose top is at 12 + 612 - 700 = -76.
    const int nFirst = int(std::max<qint64>(0, (nTop - kGap) / nStride)) + 1;
    bool bShown = false;
    for (int nPage = nFirst; nPage <= nPages; ++nPage)
    {
        const qint64 nY = kGap + qint64(nPage - 1) * nStride - nTop;
        if (nY >= viewport()->height())
            break;
        const QRect rect(nLeft, int(nY), sizePage.width(), sizePage.height());
        painter.fillRect(rect.translated(3, 3), palette().color(QPalette::Shadow));
        m_pOwner->PaintPage(nPage, &painter, rect, sizeImage);
        bShown = true;
    }
    if (bShown)
        m_pOwner->NotePageShown();
}

void CPreviewView::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key())
    {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The preview's page keys, not the scroll area's.
        pEvent->ignore();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(pEvent);
    }
}

void CPreviewView::wheelEvent(QWheelEvent* pEvent)
{
    if (pEvent->modifiers() & Qt::ControlModifier)
    {
        if (pEvent->angleDelta().y() > 0)
            m_pOwner->ZoomIn();
        else if (pEvent->angleDelta().y() < 0)
            m_pOwner->ZoomOut();
        pEvent->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(pEvent);
}

int CPreviewView::PageAtView() const
{
    const int nPages = m_pOwner->PageCount();
    if (nPages <= 0)
        return 0;
    const QScrollBar* pV = verticalScrollBar();
    // At the end of the range the middle of the view can still lie on an earlier page. A maximum
    // of 0 is left out, since a report that fits without scrolling is at its end from the start.
    if (pV->value() >= pV->maximum() && pV->maximum() > 0)
        return nPages;
    const qint64 nMiddle = pV->value() + viewport()->height() / 2;
    return int(std::clamp<qint64>(nMiddle / Stride() + 1, 1, nPages));
}
