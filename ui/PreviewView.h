#pragma once

#include <QAbstractScrollArea>
#include <QSize>

class CPreviewDlg;

// The preview's pages one below the other on a grey ground, each drawn when it comes into
// view.
class CPreviewView : public QAbstractScrollArea
{
public:
    // Screen pixels between pages and around them.
    static constexpr int kGap = 12;

    explicit CPreviewView(CPreviewDlg* pDlg);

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

    CPreviewDlg* m_pDlg;
    int m_nCurrent = 1;
    bool m_bNavigating = false;
};
