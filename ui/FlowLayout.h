#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in a row, left to right, and goes on in a new row where the next one
// would pass the right edge, so that a bar of controls wraps on a narrow window rather than
// making the window wider than its screen. Each row is as high as its highest item, which
// the others are centred on; the last item may stand at the right end of its row.
class CFlowLayout : public QLayout
{
public:
    CFlowLayout(int nHorizontalGap, int nVerticalGap);
    ~CFlowLayout() override;

    // The last item against the right edge of the row it lands in (a bar's 閉じる).
    void SetLastAtRight(bool bRight) { m_bLastAtRight = bRight; }

    void addItem(QLayoutItem* pItem) override;
    int count() const override { return int(m_arrItems.size()); }
    QLayoutItem* itemAt(int nIndex) const override { return m_arrItems.value(nIndex); }
    QLayoutItem* takeAt(int nIndex) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int nWidth) const override;
    void setGeometry(const QRect& rect) override;
    // One row of every item; at the least as wide as the widest item.
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    // Places the items in rect (or only measures, bPlace false); returns the height used.
    int DoLayout(const QRect& rect, bool bPlace) const;

    QList<QLayoutItem*> m_arrItems;
    int m_nHorizontalGap;
    int m_nVerticalGap;
    bool m_bLastAtRight = false;
};
