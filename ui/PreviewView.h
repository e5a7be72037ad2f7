#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <QSize>

class QPainter;

// What the view asks of the window whose pages it shows, and what it tells it.
class CPreviewViewOwner
{
public:
    virtual int PageCount() const = 0;
    // The whole sheet in device pixels, and screen pixels per device pixel.
    virtual QSize SheetSize() const = 0;
    virtual double Scale() const = 0;
    // Page nPage into rect, from an image of sizeImage pixels where one can be kept.
    virtual void PaintPage(int nPage, QPainter* pPainter, const QRect& rect, QSize sizeImage) = 0;
    // The view's size changed; it lays its pages out again right after.
    virtual void ViewResized() = 0;
    // The view moved or went to another page.
    virtual void UpdateControls() = 0;
    // A page was put on the screen.
    virtual void NotePageShown() = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;

protected:
    ~CPreviewViewOwner() = default;
};

// The preview's pages one below the other on a grey ground, each drawn when it comes into
// view.
class CPreviewView : public QAbstractScrollArea
{
public:
    // Screen pixels between pages and around them.
    static constexpr int kGap = 12;

    CPreviewView(CPreviewViewOwner* pOwner, QWidget* pParent);

    // Size of a page on the screen, in screen pixels.
    QSize PageSize() const;
    int Stride() const { return PageSize().height() + kGap; }

    void UpdateGeometry();

    int CurrentPage() const { return m_nCurrent; }
    void GoToPage(int nPage);

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;

private:
    // The page whose middle band is in the middle of the view; the last page once the view
    // reaches the end.
    int PageAtView() const;

    CPreviewViewOwner* m_pOwner;
    int m_nCurrent = 1;
    bool m_bNavigating = false;
};
