#pragma once

#include "PageImageCache.h"
#include "PainterSurface.h"
#include "PreviewView.h"
#include "ReportJob.h"

#include <QImage>
#include <QObject>

#include <memory>

class CReportPages;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// A button of the preview's bar; nTip names a button that shows an icon or a sign.
QPushButton* MakePreviewButton(QWidget* pParent, const QString& strText, int nTip = 0);

// The preview's pages and the ways through them: the page view, the page buttons and the
// page box, the zoom buttons and box, and the page keys (PgUp, PgDn, Home, End, also in
// the boxes). The report is laid out once on the device it is given, and only pages in
// view are drawn; the drawn images are kept within a memory bound, so a report of any
// length opens at once.
//
// Its widgets are children of the window given, which puts them in its bar and lays out
// the view; the window owns the navigator, and the view goes with it.
class CPreviewNavigator : public QObject, private CPreviewViewOwner
{
    Q_OBJECT

public:
    enum class EZoomMode
    {
        FitPage,
        FitWidth,
        Fixed,
    };

    explicit CPreviewNavigator(QWidget* pWindow);
    ~CPreviewNavigator() override;

    // Lays the report out on the device and forgets every drawn image; stays on the same
    // page number where it still exists.
    void ShowReport(const SReportJob& job, const SDeviceCaps& caps);

    int PageCount() const override;
    // The report laid out last is longer than a page number can name.
    bool HasTooManyPages() const;
    // The page in view (the one showing most), from 1; 0 without pages.
    int CurrentPage() const;
    void GoToPage(int nPage);
    // PgUp, PgDn, Home and End move through the pages; false for any other key.
    bool GoByPageKey(int nKey);
    const CReportPages& Pages() const { return *m_pPages; }

    EZoomMode ZoomMode() const { return m_eZoomMode; }
    // Screen pixels per device pixel.
    double Scale() const override;
    // Percent of the real size on the screen.
    int ZoomPercent() const;
    void SetZoomMode(EZoomMode eMode);
    void SetZoomPercent(int nPercent);
    void ZoomIn() override;
    void ZoomOut() override;

    // Images of pages kept, and their bytes.
    int CachedPageCount() const;
    qint64 CachedBytes() const;

    CPreviewView* View() const { return m_pView; }
    // The bar's page group and zoom group, in their order, which is also that of the Tab
    // key (the zoom group's label, hidden, names the zoom box).
    QList<QWidget*> PageWidgets() const;
    QList<QWidget*> ZoomWidgets() const;
    QLabel* ZoomLabel() const { return m_pZoomLabel; }

signals:
    // A page was put on the screen for the first time since the last layout.
    void FirstPageShown();

protected:
    // The page keys of the page box and the zoom box.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // What the view shows of the pages.
    QSize SheetSize() const override;
    // The page's image at the size from the cache or drawn now; one too large to keep is
    // drawn straight onto the screen.
    void PaintPage(int nPage, QPainter* pPainter, const QRect& rect, QSize sizeImage) override;
    // A zoom that fits the view draws its images anew.
    void ViewResized() override;
    // What the cache keeps: the page drawn for the view's pixel ratio.
    QImage DrawPageImage(int nPage, QSize size);
    void UpdateControls() override;
    void NotePageShown() override;
    void OnZoomChosen(int nIndex);

    std::unique_ptr<CReportPages> m_pPages;
    SDeviceCaps m_caps; // the PDF's A4 page until the first layout
    CPageImageCache m_cache;
    EZoomMode m_eZoomMode = EZoomMode::FitPage;
    int m_nZoomPercent = 100;
    bool m_bPageShown = false;

    CPreviewView* m_pView = nullptr;
    QPushButton* m_pFirstButton = nullptr;
    QPushButton* m_pPreviousButton = nullptr;
    QPushButton* m_pNextButton = nullptr;
    QPushButton* m_pLastButton = nullptr;
    QPushButton* m_pZoomInButton = nullptr;
    QPushButton* m_pZoomOutButton = nullptr;
    QSpinBox* m_pPageBox = nullptr;
    QLabel* m_pPageCountLabel = nullptr;
    QComboBox* m_pZoomBox = nullptr;
    QLabel* m_pZoomLabel = nullptr;
};
