/*
 * Lays a report out once per ShowReport and turns the ways of moving and zooming into calls on the
 * page view. Page buttons, page box and page keys end in CPreviewView::GoToPage, which clamps the
 * number, scrolls and calls back UpdateControls; the zoom controls end in SetZoomMode. The view
 * asks back through CPreviewViewOwner for sheet size, scale and painting, and PaintPage serves it
 * from the image cache where it can. Cached images belong to one layout and one page size, so a
 * change of either clears them.
 */
#include "PreviewNavigator.h"

#include "DialogBuilder.h"
#include "ReportOutput.h"
#include "ReportPages.h"
#include "StringTable.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Screen pixels between pages and around them.
constexpr int kGap = CPreviewView::kGap;
// Bytes of page images kept; a page image larger than half of it is drawn straight onto
// the screen each time instead of kept.
constexpr qint64 kCacheBudget = 32LL * 1024 * 1024;
// Zoom steps in percent of the real size.
constexpr int kZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
constexpr int kFirstStepIndex = 2; // combo box entries before the steps: fit page, fit width
} // namespace

QPushButton* MakePreviewButton(QWidget* pParent, const QString& strText, int nTip)
{
    auto* pButton = new QPushButton(strText, pParent);
    pButton->setAutoDefault(false); // Enter in the page box must not run a command
    if (nTip != 0)
    {
        // An icon or a sign says nothing to a screen reader; the tip's words do.
        pButton->setToolTip(LoadString(nTip));
        SetAccessibleTexts(pButton, nTip);
    }
    return pButton;
}

// m_cache keeps a function that captures this and reads m_pPages and m_pView when it is called.
// Neither is set at this point, so no image may be asked for before ShowReport.
CPreviewNavigator::CPreviewNavigator(QWidget* pWindow)
    : m_caps(SReportSheet().Caps()),
      m_cache([this](int nPage, QSize size) { return DrawPageImage(nPage, size); }, kCacheBudget)
{
    const auto MakeButton = [pWindow](const char* pszName, QStyle::StandardPixmap eIcon, int nTip)
    {
        QPushButton* pButton = MakePreviewButton(pWindow, QString(), nTip);
        pButton->setIcon(pWindow->style()->standardIcon(eIcon));
        pButton->setObjectName(QLatin1String(pszName));
        return pButton;
    };
    m_pFirstButton = MakeButton("previewFirst", QStyle::SP_MediaSkipBackward, StringId::PreviewFirstPage);
    m_pPreviousButton =
        MakeButton("previewPrevious", QStyle::SP_MediaSeekBackward, StringId::PreviewPreviousPage);
    m_pNextButton = MakeButton("previewNext", QStyle::SP_MediaSeekForward, StringId::PreviewNextPage);
    m_pLastButton = MakeButton("previewLast", QStyle::SP_MediaSkipForward, StringId::PreviewLastPage);
    m_pZoomOutButton = MakePreviewButton(pWindow, QStringLiteral("−"), StringId::PreviewZoomOut);
    m_pZoomOutButton->setObjectName(QStringLiteral("previewZoomOut"));
    m_pZoomInButton = MakePreviewButton(pWindow, QStringLiteral("+"), StringId::PreviewZoomIn);
    m_pZoomInButton->setObjectName(QStringLiteral("previewZoomIn"));
    for (QPushButton* pButton :
         {m_pFirstButton, m_pPreviousButton, m_pNextButton, m_pLastButton, m_pZoomOutButton, m_pZoomInButton})
        pButton->setFixedWidth(pButton->sizeHint().height() + 8);

    m_pPageBox = new QSpinBox(pWindow);
    m_pPageBox->setObjectName(QStringLiteral("previewPage"));
    // Without keyboard tracking the value is reported once the entry is finished; typing 12 would
    // otherwise go to page 1 on the way.
    m_pPageBox->setKeyboardTracking(false);
    m_pPageBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pPageBox->setAlignment(Qt::AlignRight);
    SetAccessibleTexts(m_pPageBox, StringId::NamePageNumber);
    m_pPageCountLabel = new QLabel(pWindow);
    m_pPageCountLabel->setObjectName(QStringLiteral("previewPageCount"));

    m_pZoomBox = new QComboBox(pWindow);
    m_pZoomBox->setObjectName(QStringLiteral("previewZoom"));
    SetAccessibleTexts(m_pZoomBox, StringId::NameZoom);
    // On Linux a combo box is announced by its current entry and by the label that names
    // it; this label names it without taking room in the bar.
    m_pZoomLabel = new QLabel(LoadString(StringId::NameZoom), pWindow);
    m_pZoomLabel->setObjectName(QStringLiteral("previewZoomLabel"));
    m_pZoomLabel->setBuddy(m_pZoomBox);
    m_pZoomLabel->hide();
    m_pZoomBox->addItem(LoadString(StringId::PreviewFitPage));
    m_pZoomBox->addItem(LoadString(StringId::PreviewFitWidth));
    for (int nStep : kZoomSteps)
        m_pZoomBox->addItem(QStringLiteral("%1%").arg(nStep));

    m_pView = new CPreviewView(this, pWindow);
    SetAccessibleTexts(m_pView, StringId::NamePageView);

    // The numbers need no check here: on page 1, CurrentPage() - 1 gives 0, which the view clamps
    // back to 1.
    connect(m_pFirstButton, &QPushButton::clicked, this, [this] { GoToPage(1); });
    connect(m_pPreviousButton, &QPushButton::clicked, this, [this] { GoToPage(CurrentPage() - 1); });
    connect(m_pNextButton, &QPushButton::clicked, this, [this] { GoToPage(CurrentPage() + 1); });
    connect(m_pLastButton, &QPushButton::clicked, this, [this] { GoToPage(PageCount()); });
    connect(m_pZoomInButton, &QPushButton::clicked, this, &CPreviewNavigator::ZoomIn);
    connect(m_pZoomOutButton, &QPushButton::clicked, this, &CPreviewNavigator::ZoomOut);
    connect(m_pPageBox, &QSpinBox::valueChanged, this, [this](int nPage) { GoToPage(nPage); });
    connect(m_pZoomBox, &QComboBox::activated, this, &CPreviewNavigator::OnZoomChosen);
    // The boxes would take the page keys as steps of ten pages or as zoom entries.
    m_pPageBox->installEventFilter(this);
    m_pZoomBox->installEventFilter(this);
}

// The window must destroy the navigator while its child widgets still exist. Deleting the view
// here takes it out of the window's children; had the window deleted it first, m_pView would
// dangle.
CPreviewNavigator::~CPreviewNavigator()
{
    // The view asks its owner as long as it lives; the other widgets go with the window.
    delete m_pView;
}

QList<QWidget*> CPreviewNavigator::PageWidgets() const
{
    return {m_pFirstButton, m_pPreviousButton, m_pPageBox, m_pPageCountLabel, m_pNextButton, m_pLastButton};
}

QList<QWidget*> CPreviewNavigator::ZoomWidgets() const
{
    return {m_pZoomOutButton, m_pZoomBox, m_pZoomInButton};
}

// The page is read before the new layout replaces the old one, since CurrentPage answers from the
// pages at hand. If page 8 was shown and the new report has 5 pages, the view clamps to 5; with no
// pages before, 0 becomes 1.
void CPreviewNavigator::ShowReport(const SReportJob& job, const SDeviceCaps& caps)
{
    const int nPage = CurrentPage();
    m_pPages = std::make_unique<CReportPages>(job, caps);
    m_pPages->Layout();
    m_caps = caps;
    m_cache.Clear();
    m_bPageShown = false;
    m_pView->UpdateGeometry();
    m_pView->GoToPage(std::max(1, nPage));
    // GoToPage returns early for a report without pages, and the controls must still be set to
    // their empty state then.
    UpdateControls();
}

int CPreviewNavigator::PageCount() const
{
    return m_pPages ? m_pPages->PageCount() : 0;
}

bool CPreviewNavigator::HasTooManyPages() const
{
    return m_pPages && m_pPages->HasTooManyPages();
}

int CPreviewNavigator::CurrentPage() const
{
    return PageCount() > 0 ? m_pView->CurrentPage() : 0;
}

void CPreviewNavigator::GoToPage(int nPage)
{
    m_pView->GoToPage(nPage);
}

bool CPreviewNavigator::GoByPageKey(int nKey)
{
    switch (nKey)
    {
    case Qt::Key_PageUp:
        GoToPage(CurrentPage() - 1);
        return true;
    case Qt::Key_PageDown:
        GoToPage(CurrentPage() + 1);
        return true;
    case Qt::Key_Home:
        GoToPage(1);
        return true;
    case Qt::Key_End:
        GoToPage(PageCount());
        return true;
    default:
        return false;
    }
}

// Returning true ends the event here, so the box does not see a page key; its other keys and
// events go on as usual.
bool CPreviewNavigator::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::KeyPress && (pWatched == m_pPageBox || pWatched == m_pZoomBox) &&
        GoByPageKey(static_cast<QKeyEvent*>(pEvent)->key()))
        return true;
    return QObject::eventFilter(pWatched, pEvent);
}

// Fitting divides the viewport, less a gap on both sides, by the sheet. A sheet of 2000 x 3000 in
// a viewport of 824 x 624 gives 800 / 2000 = 0.4 across and 600 / 3000 = 0.2 down; FitPage takes
// the smaller, 0.2, and FitWidth 0.4. The lower bound of 1 keeps the scale above zero in a
// viewport smaller than its gaps.
double CPreviewNavigator::Scale() const
{
    if (m_caps.nPhysicalWidth <= 0 || m_caps.nPhysicalHeight <= 0 || m_caps.nLogPixelsX <= 0)
        return 1.0;
    const QSize sizeView = m_pView->viewport()->size();
    const double fWidth = std::max(1, sizeView.width() - 2 * kGap) / double(m_caps.nPhysicalWidth);
    switch (m_eZoomMode)
    {
    case EZoomMode::FitPage:
        return std::min(fWidth, std::max(1, sizeView.height() - 2 * kGap) / double(m_caps.nPhysicalHeight));
    case EZoomMode::FitWidth:
        return fWidth;
    case EZoomMode::Fixed:
        break;
    }
    // The percent refers to real size, so the screen's resolution is set against the device's: 150
    // percent at 96 dpi for a 600 dpi device gives 1.5 * 96 / 600 = 0.24.
    return m_nZoomPercent / 100.0 * m_pView->logicalDpiX() / m_caps.nLogPixelsX;
}

int CPreviewNavigator::ZoomPercent() const
{
    if (m_eZoomMode == EZoomMode::Fixed || m_pView->logicalDpiX() <= 0)
        return m_nZoomPercent;
    // The fixed formula of Scale turned round: a scale of 0.24 gives 0.24 * 600 * 100 / 96 = 150.
    // A fitted page can come out between the steps or beyond them.
    return int(std::lround(Scale() * m_caps.nLogPixelsX * 100.0 / m_pView->logicalDpiX()));
}

// A scroll value stands for another page once the page height changes, so the page is noted first
// and gone to again after the new geometry.
void CPreviewNavigator::SetZoomMode(EZoomMode eMode)
{
    const int nPage = CurrentPage();
    m_eZoomMode = eMode;
    m_cache.Clear();
    m_pView->UpdateGeometry();
    m_pView->GoToPage(nPage);
    UpdateControls();
}

// The percent is stored before the mode is set, because SetZoomMode already lays the view out with
// it. A request for 500 becomes 400.
void CPreviewNavigator::SetZoomPercent(int nPercent)
{
    m_nZoomPercent = std::clamp(nPercent, kZoomSteps[0], kZoomSteps[std::size(kZoomSteps) - 1]);
    SetZoomMode(EZoomMode::Fixed);
}

// Takes the smallest step above the present percent, fitted or fixed, as ZoomOut takes the largest
// below it: from a fitted 87 they go to 100 and 75. Beyond the last step nothing changes.
void CPreviewNavigator::ZoomIn()
{
    const int nNow = ZoomPercent();
    for (int nStep : kZoomSteps)
        if (nStep > nNow)
        {
            SetZoomPercent(nStep);
            return;
        }
}

void CPreviewNavigator::ZoomOut()
{
    const int nNow = ZoomPercent();
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < nNow)
        {
            SetZoomPercent(*it);
            return;
        }
}

// Entry 5 is kZoomSteps[5 - 2], 100 percent. This relies on the order in which the constructor
// adds the entries: the two fits, then the steps.
void CPreviewNavigator::OnZoomChosen(int nIndex)
{
    if (nIndex == 0)
        SetZoomMode(EZoomMode::FitPage);
    else if (nIndex == 1)
        SetZoomMode(EZoomMode::FitWidth);
    else if (nIndex - kFirstStepIndex < int(std::size(kZoomSteps)))
        SetZoomPercent(kZoomSteps[nIndex - kFirstStepIndex]);
}

int CPreviewNavigator::CachedPageCount() const
{
    return m_cache.Count();
}

qint64 CPreviewNavigator::CachedBytes() const
{
    return m_cache.Bytes();
}

QSize CPreviewNavigator::SheetSize() const
{
    return QSize(m_caps.nPhysicalWidth, m_caps.nPhysicalHeight);
}

// rect is in logical pixels and sizeImage in physical ones: at a pixel ratio of 2 a page of 400 x
// 600 gets an image of 800 x 1200, which drawing into rect shows at full sharpness.
void CPreviewNavigator::PaintPage(int nPage, QPainter* pPainter, const QRect& rect, QSize sizeImage)
{
    if (!m_pPages)
        return;
    if (const QImage* pImage = m_cache.PageImage(nPage, sizeImage))
        pPainter->drawImage(rect, *pImage);
    else
        m_pPages->DrawPage(nPage, pPainter, rect);
}

// A fixed zoom does not depend on the viewport, so its images keep their size and can stay.
void CPreviewNavigator::ViewResized()
{
    if (m_eZoomMode != EZoomMode::Fixed)
        m_cache.Clear();
}

// m_pPages is used unchecked because PaintPage asks the cache for an image only after it has found
// pages.
QImage CPreviewNavigator::DrawPageImage(int nPage, QSize size)
{
    QImage image = m_pPages->PageImage(nPage, size);
    image.setDevicePixelRatio(m_pView->devicePixelRatioF());
    return image;
}

void CPreviewNavigator::NotePageShown()
{
    if (m_bPageShown)
        return;
    m_bPageShown = true;
    emit FirstPageShown();
}

void CPreviewNavigator::UpdateControls()
{
    const int nPages = PageCount();
    const int nPage = CurrentPage();
    {
        // With signals on, setRange or setValue could report a new value, and GoToPage would
        // scroll the view in answer to its own move.
        const QSignalBlocker block(m_pPageBox);
        m_pPageBox->setRange(nPages > 0 ? 1 : 0, nPages);
        m_pPageBox->setValue(nPage);
    }
    m_pPageCountLabel->setText(QStringLiteral("/ %1").arg(nPages));
    // "/ 3" read out says little; the reader hears the count in words.
    m_pPageCountLabel->setAccessibleName(LoadString(StringId::NamePageCount).arg(nPages));
    m_pFirstButton->setEnabled(nPage > 1);
    m_pPreviousButton->setEnabled(nPage > 1);
    m_pNextButton->setEnabled(nPage < nPages);
    m_pLastButton->setEnabled(nPage < nPages);
    m_pZoomInButton->setEnabled(ZoomPercent() < kZoomSteps[std::size(kZoomSteps) - 1]);
    m_pZoomOutButton->setEnabled(ZoomPercent() > kZoomSteps[0]);
    {
        // A percent that is not one of the steps is not found, and index -1 leaves the box without
        // a current entry.
        const QSignalBlocker block(m_pZoomBox);
        if (m_eZoomMode == EZoomMode::FitPage)
            m_pZoomBox->setCurrentIndex(0);
        else if (m_eZoomMode == EZoomMode::FitWidth)
            m_pZoomBox->setCurrentIndex(1);
        else
            m_pZoomBox->setCurrentIndex(m_pZoomBox->findText(QStringLiteral("%1%").arg(m_nZoomPercent)));
    }
}
