#include "DialogBuilder.h"
#include "EditCompanyInfoDlg.h"
#include "UiTestSupport.h"

#include <QScreen>

#include <gtest/gtest.h>

namespace
{
// Where a window opened, and what of the screen it may take.
std::string Place(const QWidget* pWindow)
{
    const QRect rectFrame = pWindow->frameGeometry();
    const QRect rectAvail = pWindow->screen()->availableGeometry();
    return QStringLiteral("window %1x%2 at %3,%4 (minimum %5x%6), screen %7x%8 at scale %9")
        .arg(rectFrame.width())
        .arg(rectFrame.height())
        .arg(rectFrame.x())
        .arg(rectFrame.y())
        .arg(pWindow->minimumSizeHint().expandedTo(pWindow->minimumSize()).width())
        .arg(pWindow->minimumSizeHint().expandedTo(pWindow->minimumSize()).height())
        .arg(rectAvail.width())
        .arg(rectAvail.height())
        .arg(pWindow->screen()->devicePixelRatio())
        .toStdString();
}

// The window lies on its screen's free area whole, asks for no more as its least size,
// and every control it shows lies inside it.
void ExpectFitsItsScreen(QWidget* pWindow)
{
    SCOPED_TRACE(Place(pWindow));
    const QRect rectAvail = pWindow->screen()->availableGeometry();
    EXPECT_TRUE(rectAvail.contains(pWindow->frameGeometry()));
    // A desktop's frame is wider than the offscreen one: the window with it fits too.
    EXPECT_LE(pWindow->width() + kWindowFrameRoom.width(), rectAvail.width());
    EXPECT_LE(pWindow->height() + kWindowFrameRoom.height(), rectAvail.height());
    const QSize sizeLeast = pWindow->minimumSizeHint().expandedTo(pWindow->minimumSize());
    EXPECT_LE(sizeLeast.width(), rectAvail.width());
    EXPECT_LE(sizeLeast.height(), rectAvail.height());
    for (QWidget* pChild : pWindow->findChildren<QWidget*>())
    {
        if (!pChild->isVisibleTo(pWindow) || pChild->parentWidget() != pWindow)
            continue;
        SCOPED_TRACE(pChild->objectName().toStdString());
        EXPECT_TRUE(pWindow->rect().contains(pChild->geometry()));
    }
}
} // namespace

class WindowFitTest : public CReportDialogFixture
{
};

TEST_F(WindowFitTest, MainDialog)
{
    ExpectFitsItsScreen(m_pDlg.get());
}

// Opened over the main window where it stands: in the middle, and dragged mostly off the
// screen's lower right corner.
TEST_F(WindowFitTest, CompanyDialog)
{
    const QRect rectAvail = m_pDlg->screen()->availableGeometry();
    for (const QPoint& pt : {m_pDlg->pos(), rectAvail.bottomRight() - QPoint(100, 100)})
    {
        m_pDlg->move(pt);
        CEditCompanyInfoDlg dlg(ModulePath(QStringLiteral("CompanyInfo.cix")), m_pDlg.get());
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        ExpectFitsItsScreen(&dlg);
    }
}

TEST_F(WindowFitTest, PreviewWithItsBarReadInTabOrder)
{
    PrepareReport(QStringLiteral("result.xml"),
                  "<Report><System name=\"A\"><Diagnosis no=\"1\"><DTC><Code>P0100</Code></DTC></Diagnosis>"
                  "</System></Report>",
                  "<CompanyInfo/>");
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            pPreview->show();
            QApplication::setActiveWindow(pPreview);
            ExpectFitsItsScreen(pPreview);
            pPreview->findChild<QWidget*>(QStringLiteral("previewPrint"))->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(TabReadingOrderFault(pPreview), QString());
        });
}
