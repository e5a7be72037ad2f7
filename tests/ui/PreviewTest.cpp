/*
 * Checks the print preview against what the print job, the saved PDF and the report program make
 * of the same files. PreviewTest writes a diagnosis and a company file, and WithPreview runs a
 * check on an open CPreviewDlg. Answers for choosers and print dialogs are queued beforehand and
 * used up in order, while m_messages, m_chooser and m_backend record what was said, asked and
 * printed. Pages are compared as recorded drawing items in logical units, so a page scaled to the
 * screen can equal the printer's. The closing test checks the message box sink alone.
 */
#include "UiTestSupport.h"

#include "DialogTemplates.h"
#include "FakePrintBackend.h"
#include "MessageBoxSink.h"
#include "PreviewDlg.h"
#include "RecordingSurface.h"
#include "ReportOutput.h"
#include "StoppedDiagnosis.h"
#include "StringTable.h"
#include "TooLongReport.h"

#include <QAccessible>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "PdfFiles.h"
#include "ProcessRun.h"

namespace
{
// A diagnosis of many fault codes: a report of several pages.
QByteArray LongDiagnosis(int nCodes)
{
    // The raw string starts directly with the XML declaration, since nothing, not even a line
    // break, may stand before it in a document.
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Report>
  <CreationDate>2024-05-06T07:08:09</CreationDate>
  <System name="エンジン">
    <Diagnosis no="1" count="1">
)";
    // Numbers count from 1 and codes from P1000, so 60 codes give no="1" with P1000 up to no="60"
    // with P1059. %1 stands twice in the text and the first arg() fills both places; the second
    // then fills %2.
    for (int i = 0; i < nCodes; ++i)
        xml +=
            QStringLiteral(
                "      <DTC no=\"%1\" type=\"current\"><Code>P%2</Code><Description>吸入空気量センサ回路 %1 "
                "の電圧が規定値より低い状態が続いています</Description></DTC>\n")
                .arg(i + 1)
                .arg(1000 + i)
                .toUtf8();
    xml += "    </Diagnosis>\n  </System>\n</Report>\n";
    return xml;
}

// What each page draws, page by page, in logical units.
using FPageDrawings = std::vector<std::vector<SDrawItem>>;

// Two pages are equal when they hold the same items in the same order, compared by their JSON
// form. The size check comes first because the loop indexes both lists with one counter.
bool SameItems(const std::vector<SDrawItem>& a, const std::vector<SDrawItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].ToJson() != b[i].ToJson())
            return false;
    return true;
}

// The print job's passes on a printer surface of the given capabilities.
FPageDrawings PrintJobDrawings(CReportState& state, const SDeviceCaps& caps)
{
    // The image only gives the painter something to draw on. Its single pixel does not matter,
    // because the layout follows the caps and the result is taken from the recording surface
    // wrapped around the painter's.
    QImage image(1, 1, QImage::Format_RGB32);
    QPainter painter(&image);
    CPainterSurface inner(&painter, caps);
    CRecordingSurface surface(&inner);
    SPrintInfo info;
    // This has to come before the loop, which takes its first and last page from info.
    state.BeginReportPrinting(&surface, &info);
    FPageDrawings arrPages;
    for (int nPage = info.nMinPage; nPage <= info.nMaxPage; ++nPage)
    {
        // One surface serves the whole job, so it is emptied before each page; otherwise page 2
        // would also list the items of page 1.
        surface.Clear();
        surface.BeginPage(nPage);
        // The state is told through info which page to draw, so the number must be set before
        // PrintReportPage.
        info.nCurPage = nPage;
        state.PrintReportPage(&surface, &info);
        arrPages.push_back(surface.AllItems());
    }
    return arrPages;
}
} // namespace

class PreviewTest : public CReportDialogFixture
{
protected:
    void SetUp() override
    {
        // The base class sets up first, because the step after it works with the fixture's dialog
        // and folder.
        CReportDialogFixture::SetUp();
        // Sixty codes fill at least the three pages that the navigation tests require. Tests that
        // need other contents write over these files before they open the preview.
        PrepareReport(QStringLiteral("result.xml"), LongDiagnosis(60),
                      "<CompanyInfo><Name>カーベロ整備</Name><Tester>KT-1</Tester></CompanyInfo>");
    }
};

// Each refusal must give exactly one message, the same one printing gives, and stop before a
// window opens or the printer is touched.
TEST_F(PreviewTest, ButtonRunsThePrintChecksAndOpensNothingOnARefusal)
{
    // A system without a diagnosis element: the file can be read, but there is nothing to report,
    // so it gets a different message from a missing file.
    WriteFile(ModulePath(QStringLiteral("none.xml")), R"(<Report><System name="A"/></Report>)");
    const struct
    {
        const char* pszCase;
        QString strDiagFile;
        int nMessage;
    } arrCases[] = {
        {"empty path", QString(), StringId::MsgNoDiagFile},
        {"missing file", ModulePath(QStringLiteral("missing.xml")), StringId::MsgDiagOpenFailed},
        {"no diagnosis", ModulePath(QStringLiteral("none.xml")), StringId::MsgNoDiagnosis},
    };
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.pszCase);
        // Messages pile up over the cases, so the list is emptied to let each case be compared
        // with a single message.
        m_messages.m_arrMessages.clear();
        Edit(MainDlgId::DiagFile)->setText(c.strDiagFile);
        bool bOpened = false;
        // The callback is registered before the click, because a modal window would hold the click
        // until it is closed. Closing it there makes a window that does open fail the test instead
        // of hanging it.
        OnNextModal(
            [&](QWidget* pModal)
            {
                bOpened = true;
                pModal->close();
            });
        Click(MainDlgId::PreviewReport);
        QApplication::processEvents(); // the check above runs whether or not a window came
        EXPECT_EQ(m_messages.m_arrMessages, QList<int>{c.nMessage});
        EXPECT_FALSE(bOpened);
        // The checks run before the printer is asked for anything, so a refusal leaves no call
        // behind.
        EXPECT_TRUE(m_backend.m_arrCalls.isEmpty());
    }
}

// A report longer than a page number can name is refused as 印刷... refuses it, rather
// than shown without its last pages.
TEST_F(PreviewTest, ReportOfTooManyPagesIsRefusedWithItsMessage)
{
    const QString strDiag = ModulePath(QStringLiteral("long.xml"));
    // 65535 is the largest unsigned 16-bit number, so this report is just one page beyond it.
    WriteFile(strDiag, MakeManyCodesXml(65535)); // 65536 pages
    // The company text is what makes so few codes fit on a page. Both files must be in place
    // before the click, since the button reads them at that moment.
    WriteFile(ModulePath(QStringLiteral("CompanyInfo.cix")), MakePageFillingCompanyXml());
    Edit(MainDlgId::DiagFile)->setText(strDiag);
    bool bOpened = false;
    OnNextModal(
        [&](QWidget* pModal)
        {
            bOpened = true;
            pModal->close();
        });
    Click(MainDlgId::PreviewReport);
    QApplication::processEvents();
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgTooManyPages});
    EXPECT_FALSE(bOpened);
}

TEST_F(PreviewTest, ButtonSitsBetweenExitAndCompanyAndReadsTheFilesAfresh)
{
    QPushButton* pPreview = Button(MainDlgId::PreviewReport);
    ASSERT_NE(pPreview, nullptr);
    EXPECT_EQ(pPreview->text(), QStringLiteral("プレビュー..."));
    // QRect::right() is x + width - 1, so these strict comparisons mean that the neighbours do not
    // overlap.
    EXPECT_GT(pPreview->x(), Button(DialogId::Cancel)->geometry().right());
    EXPECT_LT(pPreview->geometry().right(), Button(MainDlgId::CompanyInfo)->x());
    EXPECT_EQ(pPreview->y(), Button(MainDlgId::PrintReport)->y());
    EXPECT_EQ(pPreview->size(), Button(MainDlgId::PrintReport)->size());

    // The company file changed since the dialog opened: the preview shows the new one.
    WriteFile(ModulePath(QStringLiteral("CompanyInfo.cix")),
              "<CompanyInfo><Name>新しい工場</Name></CompanyInfo>");
    // The check looks at the main dialog's own document, because opening the preview reads the
    // company file into it.
    WithPreview([&](CPreviewDlg*)
                { EXPECT_EQ(m_pDlg->m_docCompanyInfo.m_strName, QStringLiteral("新しい工場")); });
}

TEST_F(PreviewTest, PagesAreThePrintJobsOnTheProposedPrinterOrTheA4Pdf)
{
    struct SCase
    {
        const char* pszCase;
        bool bPrinter;
        QString strDevice;
        SDeviceCaps caps;
    };
    // A portrait A4 sheet at 600 dpi, 4960 x 7016 dots, with a strip of 100 dots on each side that
    // cannot be printed: 4960 - 200 = 4760 across and 6816 down.
    SDeviceCaps capsPrinter;
    capsPrinter.nHorzRes = 4760;
    capsPrinter.nVertRes = 6816;
    capsPrinter.nLogPixelsX = capsPrinter.nLogPixelsY = 600;
    capsPrinter.nPhysicalWidth = 4960;
    capsPrinter.nPhysicalHeight = 7016;
    capsPrinter.nPhysicalOffsetX = capsPrinter.nPhysicalOffsetY = 100;
    // A landscape printer with wide strips gives other page breaks than the PDF's sheet.
    SDeviceCaps capsLandscape = capsPrinter;
    // Swapping gives a sheet of 7016 x 4960. Strips of 600 dots on each side leave 7016 - 1200 =
    // 5816 across and 4960 - 1200 = 3760 down.
    std::swap(capsLandscape.nPhysicalWidth, capsLandscape.nPhysicalHeight);
    capsLandscape.nPhysicalOffsetX = capsLandscape.nPhysicalOffsetY = 600;
    capsLandscape.nHorzRes = capsLandscape.nPhysicalWidth - 1200;
    capsLandscape.nVertRes = capsLandscape.nPhysicalHeight - 1200;
    const SCase arrCases[] = {
        {"printer", true, QStringLiteral("プリンタ: Fake"), capsPrinter},
        {"landscape printer", true, QStringLiteral("プリンタ: Fake"), capsLandscape},
        {"no printer", false, QStringLiteral("PDF (A4)"), SReportSheet().Caps()},
    };
    for (const SCase& c : arrCases)
    {
        SCOPED_TRACE(c.pszCase);
        // The printer list is not filled again afterwards, so the case without a printer has to
        // stay last in the table.
        if (!c.bPrinter)
            m_backend.m_arrPrinters.clear();
        // The values are given by position, so their order here must follow the fields of the
        // backend's structure.
        m_backend.m_caps = {c.caps.nHorzRes,         c.caps.nVertRes,        c.caps.nLogPixelsX,
                            c.caps.nLogPixelsY,      c.caps.nPhysicalWidth,  c.caps.nPhysicalHeight,
                            c.caps.nPhysicalOffsetX, c.caps.nPhysicalOffsetY};
        WithPreview(
            [&](CPreviewDlg* pPreview)
            {
                EXPECT_EQ(pPreview->windowTitle(), QStringLiteral("印刷プレビュー"));
                EXPECT_EQ(pPreview->DeviceText(), c.strDevice);
                EXPECT_EQ(pPreview->findChild<QLabel*>(QStringLiteral("previewDevice"))->text(), c.strDevice);
                EXPECT_EQ(pPreview->Pages().Caps().nPhysicalWidth, c.caps.nPhysicalWidth);

                // The preview's pages drawn scaled to the screen record what the print job
                // records on the device, page for page.
                CReportPages& pages = const_cast<CReportPages&>(pPreview->Pages());
                const int nPages = pPreview->PageCount();
                // A function, because the pages are drawn twice: once now and once after a job on
                // another sheet has run.
                auto previewDrawings = [&]
                {
                    FPageDrawings arrPreview;
                    QImage image(400, 560, QImage::Format_RGB32);
                    for (int nPage = 1; nPage <= nPages; ++nPage)
                    {
                        QPainter painter(&image);
                        // Each axis has its own factor. For the 4960 x 7016 sheet they are about
                        // 0.0806 and 0.0798. They affect only the pixels, since the recorder notes
                        // the items before the scaling.
                        QTransform scale = QTransform::fromScale(400.0 / c.caps.nPhysicalWidth,
                                                                 560.0 / c.caps.nPhysicalHeight);
                        CPainterSurface inner(&painter, c.caps, scale);
                        // A new recorder for each page starts empty, so it needs no Clear() as the
                        // print job's shared one does.
                        CRecordingSurface surface(&inner);
                        surface.BeginPage(nPage);
                        pages.DrawPageOn(nPage, &surface);
                        arrPreview.push_back(surface.AllItems());
                    }
                    return arrPreview;
                };
                const FPageDrawings arrPreview = previewDrawings();
                // The main dialog is itself the report state, so this runs its print passes for
                // the same caps the preview was opened with.
                const FPageDrawings arrJob = PrintJobDrawings(*m_pDlg, c.caps);
                // At least two pages, so that a page break is compared too. The sizes must agree
                // before the loop below uses one index for both lists.
                ASSERT_GE(nPages, 2);
                ASSERT_EQ(arrPreview.size(), arrJob.size());
                for (size_t i = 0; i < arrJob.size(); ++i)
                    EXPECT_TRUE(SameItems(arrPreview[i], arrJob[i])) << "page " << i + 1;

                // A job on another sheet (a landscape PDF) leaves the preview's pages as
                // they were.
                PrintJobDrawings(*m_pDlg, SReportSheet{600, true}.Caps());
                // The job above laid the report out for a landscape sheet. If the preview shared
                // that layout, the page count or the items would differ now.
                const FPageDrawings arrAfter = previewDrawings();
                ASSERT_EQ(arrAfter.size(), arrPreview.size());
                for (size_t i = 0; i < arrPreview.size(); ++i)
                    EXPECT_TRUE(SameItems(arrAfter[i], arrPreview[i])) << "page " << i + 1;
                EXPECT_EQ(pPreview->findChild<QLabel*>(QStringLiteral("previewPageCount"))->text(),
                          QStringLiteral("/ %1").arg(nPages));
            });
    }
}

// The keys, the number box and the zoom must agree on one current page, whichever control has the
// focus.
TEST_F(PreviewTest, PageKeysButtonsAndTheNumberBoxNavigateWithInstalledFonts)
{
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            const int nPages = pPreview->PageCount();
            // The steps go to page 3 before they turn back, so a shorter report could not follow
            // the table.
            ASSERT_GE(nPages, 3);
            QWidget* pView = pPreview->findChild<QWidget*>(QStringLiteral("previewView"));
            auto* pBox = pPreview->findChild<QSpinBox*>(QStringLiteral("previewPage"));
            // Traced from page 1: 2, 3, back to 2, then the last page. Page Down there stays on
            // it, Home returns to 1, and Page Up there stays on 1. Both ends hold rather than wrap
            // round.
            const struct
            {
                Qt::Key eKey;
                int nExpected;
            } arrSteps[] = {
                {Qt::Key_PageDown, 2},      {Qt::Key_PageDown, 3}, {Qt::Key_PageUp, 2}, {Qt::Key_End, nPages},
                {Qt::Key_PageDown, nPages}, {Qt::Key_Home, 1},     {Qt::Key_PageUp, 1},
            };
            EXPECT_EQ(pPreview->CurrentPage(), 1);
            // The same wherever the keyboard is: on the pages, or in the page or zoom box
            // (which would step ten pages, or through the zoom entries).
            auto* pZoom = pPreview->findChild<QComboBox*>(QStringLiteral("previewZoom"));
            // Kept to show after the loop that the page keys sent to the zoom box did not change
            // its entry.
            const QString strZoom = pZoom->currentText();
            for (QWidget* pTarget : {pView, static_cast<QWidget*>(pBox), static_cast<QWidget*>(pZoom)})
            {
                // Every target starts from the same page, as the expected numbers are absolute.
                pPreview->GoToPage(1);
                for (const auto& step : arrSteps)
                {
                    QTest::keyClick(pTarget, step.eKey);
                    EXPECT_EQ(pPreview->CurrentPage(), step.nExpected)
                        << pTarget->objectName().toStdString() << " " << step.eKey;
                    EXPECT_EQ(pBox->value(), step.nExpected);
                }
            }
            EXPECT_EQ(pZoom->currentText(), strZoom);
            // The other direction: a number set in the box moves the pages, where the loop above
            // had the pages moving the box.
            pBox->setValue(2);
            EXPECT_EQ(pPreview->CurrentPage(), 2);

            // Zoom steps keep the page in view; fit width draws it wider than fit page.
            const double fFitPage = pPreview->Scale();
            pPreview->SetZoomMode(CPreviewDlg::EZoomMode::FitWidth);
            EXPECT_GT(pPreview->Scale(), fFitPage);
            EXPECT_EQ(pPreview->CurrentPage(), 2);
            pPreview->SetZoomPercent(100);
            const double f100 = pPreview->Scale();
            // One notch away from the user: an angle delta of 120 with Ctrl held and no pixel
            // delta. Without Ctrl a wheel turn means scrolling, not zooming.
            QWheelEvent wheel(QPointF(10, 10), pView->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            // A scroll area takes its wheel events through its viewport, so the event is sent
            // there and not to the view itself.
            QApplication::sendEvent(pPreview->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport")),
                                    &wheel);
            EXPECT_GT(pPreview->Scale(), f100);
            EXPECT_EQ(pPreview->CurrentPage(), 2);

            // Escape closes the preview, not the main dialog.
            QTest::keyClick(pView, Qt::Key_Escape);
            EXPECT_FALSE(pPreview->isVisible());
        });
    EXPECT_TRUE(m_pDlg->isVisible());
}

// Tab goes along the bar from left to right, then to the pages, and round again.
TEST_F(PreviewTest, TabGoesAlongTheBarThenToThePages)
{
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            // Tab moves the focus only in an active window, so the preview is shown and activated
            // before the keys are sent.
            pPreview->show();
            QApplication::setActiveWindow(pPreview);
            pPreview->GoToPage(2); // all page buttons enabled
            // The print button stands at both ends of the list to show that the round closes. The
            // button that ends a comparison is missing, because it is disabled while there is none
            // and Tab passes over disabled controls.
            const QStringList arrExpected = {
                "previewPrint",    "previewSavePdf", "previewMail",  "previewCompare", "previewFirst",
                "previewPrevious", "previewPage",    "previewNext",  "previewLast",    "previewZoomOut",
                "previewZoom",     "previewZoomIn",  "previewClose", "previewView",    "previewPrint",
            };
            pPreview->findChild<QWidget*>(QStringLiteral("previewPrint"))->setFocus(Qt::TabFocusReason);
            QStringList arrSeen = {QApplication::focusWidget()->objectName()};
            // Counts from 1 because the starting control is already noted; 15 names take 14
            // presses of Tab.
            for (int i = 1; i < arrExpected.size(); ++i)
            {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                arrSeen.append(QApplication::focusWidget()->objectName());
            }
            EXPECT_EQ(arrSeen, arrExpected);
        });
}

// The page area is one stop for the keyboard and for a screen reader: while it has the
// focus, nothing else in the window is reported focused (its viewport was, without a name),
// and a click on the pages gives it the focus.
TEST_F(PreviewTest, PageAreaIsOneNamedStop)
{
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            pPreview->show();
            QApplication::setActiveWindow(pPreview);
            QWidget* pView = pPreview->findChild<QWidget*>(QStringLiteral("previewView"));
            QWidget* pViewport = pPreview->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
            // The close button is the last stop of the bar, so one Tab from it must reach the
            // pages.
            pPreview->findChild<QWidget*>(QStringLiteral("previewClose"))->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), pView);

            QStringList arrFocused;
            // A std::function rather than auto, because the lambda calls itself to walk down the
            // accessibility tree and needs a declared type for that.
            std::function<void(QAccessibleInterface*)> fnWalk = [&](QAccessibleInterface* pIface)
            {
                // A child may have no interface; the walk then skips that branch.
                if (!pIface)
                    return;
                if (pIface->state().focused)
                    arrFocused.append(pIface->text(QAccessible::Name));
                for (int i = 0; i < pIface->childCount(); ++i)
                    fnWalk(pIface->child(i));
            };
            fnWalk(QAccessible::queryAccessibleInterface(pPreview));
            // Comparing the whole list catches a second focused element as well as a missing or
            // wrong name.
            EXPECT_EQ(arrFocused, QStringList{QStringLiteral("レポートのページ")});

            // The focus is moved away first, so that the click has something to change. The click
            // goes to the viewport, yet the view around it must take the focus.
            pPreview->findChild<QWidget*>(QStringLiteral("previewClose"))->setFocus(Qt::TabFocusReason);
            QTest::mouseClick(pViewport, Qt::LeftButton, {}, QPoint(40, 40));
            EXPECT_EQ(QApplication::focusWidget(), pView);
            QTest::keyClick(pView, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("previewPrint"));
        });
}

// After Ctrl+End on the report, a comparison (and the report again after 比較解除) opens
// on its first page.
TEST_F(PreviewTest, NewDocumentOpensAtItsFirstPage)
{
    const QString strBefore = ModulePath(QStringLiteral("before.xml"));
    // Eighty codes against the sixty of the report, so the comparison has several pages of its
    // own.
    WriteFile(strBefore, LongDiagnosis(80));
    // The answer is queued before the preview opens; the compare button takes it when it asks for
    // the before file.
    m_chooser.Confirm(strBefore);
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            ASSERT_GE(pPreview->PageCount(), 3);
            QWidget* pView = pPreview->findChild<QWidget*>(QStringLiteral("previewView"));
            auto* pBox = pPreview->findChild<QSpinBox*>(QStringLiteral("previewPage"));
            const auto* pCount = pPreview->findChild<QLabel*>(QStringLiteral("previewPageCount"));
            QTest::keyClick(pView, Qt::Key_End, Qt::ControlModifier);
            // Without this the check for page 1 below could pass simply because the preview had
            // never left it.
            ASSERT_EQ(pPreview->CurrentPage(), pPreview->PageCount());

            QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewCompare")),
                              Qt::LeftButton);
            ASSERT_TRUE(pPreview->IsComparing());
            ASSERT_GE(pPreview->PageCount(), 3);
            EXPECT_EQ(pPreview->CurrentPage(), 1);
            EXPECT_EQ(pBox->value(), 1);
            // The count beside the box must follow the new document too, not keep the report's
            // number.
            EXPECT_EQ(pCount->text(), QStringLiteral("/ %1").arg(pPreview->PageCount()));

            // Back to the end once more, so that returning to the report also starts from a page
            // other than the first.
            QTest::keyClick(pView, Qt::Key_End, Qt::ControlModifier);
            QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewUncompare")),
                              Qt::LeftButton);
            EXPECT_EQ(pPreview->CurrentPage(), 1);
            EXPECT_EQ(pBox->value(), 1);
        });
}

// A diagnosis file that breaks off: the preview says so above the pages, for the report's
// file and for a comparison's before file, and its 印刷... prints without asking again.
TEST_F(PreviewTest, FileThatStopsHalfWayIsSaidInTheWindow)
{
    const QString strNote = StoppedDiagnosisNote();
    const QByteArray stopped = kStoppedDiagnosis;
    // First with the whole file that SetUp wrote. isHidden() asks about the label itself, so it
    // does not depend on the window being on the screen.
    WithPreview([&](CPreviewDlg* pPreview)
                { EXPECT_TRUE(pPreview->findChild<QLabel*>(QStringLiteral("previewNotice"))->isHidden()); });

    const QString strBefore = ModulePath(QStringLiteral("before.xml"));
    WriteFile(strBefore, stopped);
    // Both files break off now, so the comparison further down has a note for each of them.
    WriteFile(m_strDiag, stopped);
    m_chooser.Confirm(strBefore);
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            // isVisible() needs a visible window around the label, and the geometry checks need a
            // finished layout.
            pPreview->show();
            auto* pNotice = pPreview->findChild<QLabel*>(QStringLiteral("previewNotice"));
            EXPECT_TRUE(pNotice->isVisible());
            EXPECT_EQ(pNotice->text(), strNote);
            EXPECT_EQ(pPreview->StopNote(), strNote);
            // It stands between the bar and the pages, in the window's width.
            const QWidget* pView = pPreview->findChild<QWidget*>(QStringLiteral("previewView"));
            EXPECT_LE(pNotice->geometry().bottom(), pView->geometry().top());
            EXPECT_LE(pNotice->geometry().right(), pPreview->width());

            QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewPrint")),
                              Qt::LeftButton);
            // EndDoc shows that the job ran to its end; the empty message list shows that no
            // question came before it.
            EXPECT_TRUE(m_backend.m_arrCalls.contains(QStringLiteral("EndDoc")));
            EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
            EXPECT_EQ(pNotice->text(), strNote);

            pPreview->OnCompare();
            ASSERT_TRUE(pPreview->IsComparing());
            // One line per file, the before file first, each with a prefix that says which file is
            // meant. A single report shows the note without a prefix, as checked again after the
            // comparison ends.
            EXPECT_EQ(pNotice->text(),
                      QStringLiteral("修理前の") + strNote + u'\n' + QStringLiteral("修理後の") + strNote);
            pPreview->OnUncompare();
            EXPECT_EQ(pNotice->text(), strNote);
        });
    // The main window's 印刷... asks, as the preview's did not.
    Click(MainDlgId::PrintReport);
    // No message came during the preview, so this one entry belongs to the main window's print
    // button.
    EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgDiagReadStopped});
}

TEST_F(PreviewTest, ScreenReadsInTabOrder)
{
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            pPreview->show();
            QApplication::setActiveWindow(pPreview);
            pPreview->GoToPage(2); // every page button takes the focus
            pPreview->findChild<QWidget*>(QStringLiteral("previewPrint"))->setFocus(Qt::TabFocusReason);
            // The helper returns a description of the first place where the order goes wrong; an
            // empty text means that there is none.
            EXPECT_EQ(TabReadingOrderFault(pPreview), QString());
        });
}

// Guards the memory use on long reports: images are made for pages on view, and older ones give
// way as the user moves on.
TEST_F(PreviewTest, OnlyPagesInViewAreDrawnAndTheImagesStayWithinABoundWithInstalledFonts)
{
    // Written over the file from SetUp before the preview opens, which reads it then.
    WriteFile(m_strDiag, LongDiagnosis(1500));
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            const int nPages = pPreview->PageCount();
            ASSERT_GE(nPages, 40);
            pPreview->show();
            QApplication::processEvents();
            // repaint() draws at once, where update() would only ask for a later paint, so the
            // count below is already settled.
            pPreview->repaint();
            EXPECT_GE(pPreview->CachedPageCount(), 1);
            // Two and not one, since the top of the next page may show below the first.
            EXPECT_LE(pPreview->CachedPageCount(), 2);
            QWidget* pViewport = pPreview->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
            for (int nPage = 1; nPage <= nPages; ++nPage)
            {
                pPreview->GoToPage(nPage);
                // Painted on every step, because paint requests left waiting would be merged and
                // most pages would not be drawn at all.
                pViewport->repaint();
            }
            // The bound is 32 MiB, or 33554432 bytes.
            EXPECT_LE(pPreview->CachedBytes(), 32LL * 1024 * 1024);
            // Every page has been on view, so a smaller count means that earlier images were
            // dropped on the way.
            EXPECT_LT(pPreview->CachedPageCount(), nPages);
        });
}

// After printing on another printer the preview must name that printer and break its pages for
// that sheet, so that it shows what came out on paper.
TEST_F(PreviewTest, PrintRunsThePrintCommandAndLaysOutForTheChosenPaper)
{
    m_backend.m_arrPrinters.append({QStringLiteral("Wide"), true});
    // The print dialog picks another printer; the fake then answers with its sheet.
    m_backend.m_arrDialogSteps.append({SFakeDialogStep::kConfirm, QStringLiteral("Wide")});
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            EXPECT_EQ(pPreview->DeviceText(), QStringLiteral("プリンタ: Fake"));
            // Changed only after the preview has opened. Its first layout is thus for the fake's
            // earlier sheet, and the landscape size of 7016 x 4960 can come only from the print
            // command.
            m_backend.m_caps.nPhysicalWidth = 7016;
            m_backend.m_caps.nPhysicalHeight = 4960;
            m_backend.m_caps.nHorzRes = 6816;
            m_backend.m_caps.nVertRes = 4760;
            QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewPrint")),
                              Qt::LeftButton);
            EXPECT_TRUE(m_backend.m_arrCalls.contains(QStringLiteral("EndDoc")));
            EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
            EXPECT_EQ(pPreview->DeviceText(), QStringLiteral("プリンタ: Wide"));
            EXPECT_EQ(pPreview->Pages().Caps().nPhysicalWidth, 7016);
            EXPECT_EQ(pPreview->Pages().Caps().nPhysicalHeight, 4960);
            SDeviceCaps caps = pPreview->Pages().Caps();
            const int nAfter = pPreview->PageCount();
            // The new page count must be that of a print job run on the same caps, so a preview
            // that changed only its label would not pass.
            EXPECT_EQ(size_t(nAfter), PrintJobDrawings(*m_pDlg, caps).size());
        });
}

// The saved file must match what the report program renders from the same input files, in pages
// and in text.
TEST_F(PreviewTest, SavedPdfIsTheRenderCommandsPdf)
{
    m_backend.m_arrPrinters.clear(); // whatever the preview shows, the PDF is A4
    const QString strOut = ModulePath(QStringLiteral("out/レポート.pdf"));
    // The folder has to exist beforehand, because saving into a missing one fails.
    ASSERT_TRUE(QDir().mkpath(ModulePath(QStringLiteral("out"))));
    m_chooser.Confirm(strOut);
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            // Noted before the save. With no printer the preview is laid out for the same A4
            // sheet, so the PDF must have this many pages.
            const int nPages = pPreview->PageCount();
            QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewSavePdf")),
                              Qt::LeftButton);
            EXPECT_EQ(PdfPages(strOut), nPages);
            // The preview still draws after the PDF's job ran on its report.
            EXPECT_FALSE(
                const_cast<CReportPages&>(pPreview->Pages()).PageImage(nPages, QSize(200, 280)).isNull());
            EXPECT_EQ(pPreview->PageCount(), nPages);
        });
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
    ASSERT_EQ(m_chooser.m_arrRequests.size(), 1);
    const SFileChooserRequest& request = m_chooser.m_arrRequests.first();
    EXPECT_EQ(request.eMode, SFileChooserRequest::kSave);
    EXPECT_EQ(request.strFilter, QStringLiteral("PDFファイル (*.pdf)|*.pdf||"));
    EXPECT_EQ(request.strDefaultExt, QStringLiteral("pdf"));
    // The proposed name is that of the diagnosis file without its extension: result.xml gives
    // "result".
    EXPECT_EQ(request.strInitialName, QStringLiteral("result"));
    // The first PDF of the run goes beside the diagnosis file, not into the working folder.
    EXPECT_EQ(request.strInitialFolder, QFileInfo(m_strDiag).absolutePath());

    const QString strRendered = ModulePath(QStringLiteral("render.pdf"));
    const QString strVehicle = ModulePath(QStringLiteral("customer.vix"));
    // The program gets the customer's name from a file, where the preview takes it from the
    // dialog. Both must hold the same name, or the texts compared below would differ.
    WriteFile(strVehicle, "<VehicleInfo><CustomerName>山田 太郎</CustomerName></VehicleInfo>");
    const SProcessResult run =
        RunProcess(QStringLiteral(KARVELLO_REPORT_EXE),
                   {QStringLiteral("render"), m_strDiag, QStringLiteral("--company"),
                    ModulePath(QStringLiteral("CompanyInfo.cix")), QStringLiteral("--vehicle"), strVehicle,
                    QStringLiteral("-o"), strRendered},
                   120000);
    // The error output is added to the failure text, since the comparisons after it are pointless
    // without a rendered file.
    ASSERT_EQ(run.nExit, 0) << run.strErr.toStdString();
    EXPECT_EQ(PdfPages(strOut), PdfPages(strRendered));
    const QString strText = PdfText(strOut);
    EXPECT_TRUE(strText.contains(QStringLiteral("山田 太郎")));
    // Pages and text are compared rather than bytes, because PDF files commonly carry their time
    // of creation and an identifier of their own.
    EXPECT_EQ(strText, PdfText(strRendered));

    // The next save proposes the folder used last.
    m_chooser.Cancel();
    // This is a new preview window, so the folder is remembered beyond the one that saved. The
    // cancelled chooser still leaves its request to look at.
    WithPreview([&](CPreviewDlg* pPreview) { pPreview->OnSavePdf(); });
    ASSERT_EQ(m_chooser.m_arrRequests.size(), 2);
    EXPECT_EQ(m_chooser.m_arrRequests[1].strInitialFolder, ModulePath(QStringLiteral("out")));
}

// PDF保存... through the real chooser, the name typed and Enter pressed in its name box.
TEST_F(PreviewTest, PdfChooserCompletesTheNameTypedWithTheKeyboard)
{
    // Without a replacement chooser the preview opens the real file dialog, which the callback
    // below then operates.
    m_pDlg->SetFileChooser(nullptr);
    const QString strFolder = ModulePath(QStringLiteral("pdf"));
    ASSERT_TRUE(QDir().mkpath(strFolder));
    WriteFile(QDir(strFolder).filePath(QStringLiteral("old.pdf")), "old contents");
    // The ending is added unless the name already has it in either case: "my.car" becomes
    // "my.car.pdf" and "a.PDF" stays. "old" becomes "old.pdf", which exists, so the question must
    // be asked about the completed name, not the typed one.
    const struct
    {
        const char* pszTyped;
        const char* pszWritten;
        bool bAsked;
    } kCases[] = {
        {"plain", "plain.pdf", false},
        {"my.car", "my.car.pdf", false},
        {"a.PDF", "a.PDF", false},
        {"old", "old.pdf", true},
    };
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            const int nPages = pPreview->PageCount();
            for (const auto& c : kCases)
            {
                SCOPED_TRACE(c.pszTyped);
                // Created anew for each case, so its list holds only the questions of this save.
                // It has to exist before the chooser opens.
                CQuestionAnswerer answerer;
                OnNextModal(
                    [&](QWidget* pModal)
                    {
                        // The dialog is the timer's context, so the timer goes with it when the
                        // dialog is destroyed in time.
                        QTimer::singleShot(5000, pModal, &QWidget::close); // should Enter not accept
                        qobject_cast<QFileDialog*>(pModal)->setDirectory(strFolder);
                        TypeFileNameAndPressEnter(pModal, QString::fromUtf8(c.pszTyped));
                    });
                QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewSavePdf")),
                                  Qt::LeftButton);
                // For "old" this also shows that the file was replaced, because its earlier
                // contents were no PDF.
                EXPECT_EQ(PdfPages(QDir(strFolder).filePath(QString::fromUtf8(c.pszWritten))), nPages);
                ASSERT_EQ(answerer.m_arrAsked.size(), c.bAsked ? 1 : 0);
                if (c.bAsked)
                {
                    EXPECT_TRUE(answerer.m_arrAsked.first().contains(QString::fromUtf8(c.pszWritten)));
                }
            }
        });
    // The full listing also shows that nothing was written under a name without its ending, such
    // as "plain" or "my.car".
    EXPECT_EQ(QDir(strFolder).entryList(QDir::Files),
              (QStringList{QStringLiteral("a.PDF"), QStringLiteral("my.car.pdf"), QStringLiteral("old.pdf"),
                           QStringLiteral("plain.pdf")}));
    EXPECT_TRUE(m_messages.m_arrMessages.isEmpty());
}

// A save that fails must give the message and must not touch what was there before.
TEST_F(PreviewTest, FailedPdfSaveKeepsTheOldFileAndSaysSo)
{
    const QString strOld = ModulePath(QStringLiteral("old.pdf"));
    WriteFile(strOld, "old contents");
    // Mode 0444 takes away write permission, so the existing file cannot be replaced by the save.
    ASSERT_EQ(::chmod(QFile::encodeName(strOld).constData(), 0444), 0);
    // Two ways to fail: a file that may not be written and a folder that does not exist.
    const QString arrTargets[] = {strOld, ModulePath(QStringLiteral("missing-folder/new.pdf"))};
    for (const QString& strTarget : arrTargets)
    {
        m_messages.m_arrMessages.clear();
        m_chooser.Confirm(strTarget);
        WithPreview([&](CPreviewDlg* pPreview) { pPreview->OnSavePdf(); });
        EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgPdfSaveFailed});
        EXPECT_EQ(LoadString(StringId::MsgPdfSaveFailed),
                  QStringLiteral("PDFファイルの保存に失敗しました。"));
    }
    QFile file(strOld);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old contents"));
    // The missing folder was not created on the way either, as a file in it would be found here.
    EXPECT_FALSE(QFile::exists(ModulePath(QStringLiteral("missing-folder/new.pdf"))));
}

// Takes the compare button through cancelling, two refused files, a good one, a save and the way
// back to the report.
TEST_F(PreviewTest, CompareShowsTheComparisonUntilItIsUndone)
{
    const QString strBefore = ModulePath(QStringLiteral("before.xml"));
    // Z9999 is not among the report's codes, which run from P1000 to P1059, so finding it in the
    // PDF proves that the before file was used.
    WriteFile(strBefore, "<Report><CreationDate>2024-11-01T09:00:00</CreationDate><System name=\"X\">"
                         "<Diagnosis><DTC><Code>Z9999</Code><Description>前回だけ</Description></DTC>"
                         "</Diagnosis></System></Report>");
    const QString strNone = ModulePath(QStringLiteral("none.xml"));
    WriteFile(strNone, "<Report><System name=\"X\"/></Report>");
    const QString strOut = ModulePath(QStringLiteral("compare.pdf"));
    // Five answers in the order they are used up: the first four go to the four clicks on the
    // compare button, the fifth to the PDF save. Adding a click or moving one shifts all the later
    // answers.
    m_chooser.Cancel();
    m_chooser.Confirm(ModulePath(QStringLiteral("missing.xml")));
    m_chooser.Confirm(strNone);
    m_chooser.Confirm(strBefore);
    m_chooser.Confirm(strOut);
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            auto* pCompare = pPreview->findChild<QPushButton*>(QStringLiteral("previewCompare"));
            auto* pUncompare = pPreview->findChild<QPushButton*>(QStringLiteral("previewUncompare"));
            ASSERT_TRUE(pCompare && pUncompare);
            EXPECT_EQ(pCompare->text(), QStringLiteral("比較..."));
            EXPECT_EQ(pUncompare->text(), QStringLiteral("比較解除"));
            EXPECT_FALSE(pUncompare->isEnabled());

            // Cancelled, then a file that cannot be read and one without a diagnosis: still
            // the report, and the messages say it is the before file.
            QTest::mouseClick(pCompare, Qt::LeftButton);
            EXPECT_FALSE(pPreview->IsComparing());
            // Two clicks, for the missing file and then for the one without a diagnosis, which
            // gives the two messages below in that order.
            QTest::mouseClick(pCompare, Qt::LeftButton);
            QTest::mouseClick(pCompare, Qt::LeftButton);
            EXPECT_FALSE(pPreview->IsComparing());
            EXPECT_EQ(m_messages.m_arrMessages,
                      (QList<int>{StringId::MsgDiagOpenFailed, StringId::MsgNoDiagnosis}));
            // Each message is recorded together with the prefix that names the file it is about,
            // so both entries must be the before file's.
            EXPECT_EQ(m_messages.m_arrWhich, (QList<int>{StringId::MsgBeforeFile, StringId::MsgBeforeFile}));

            QTest::mouseClick(pCompare, Qt::LeftButton);
            ASSERT_TRUE(pPreview->IsComparing());
            EXPECT_TRUE(pUncompare->isEnabled());
            EXPECT_GE(pPreview->PageCount(), 1);
            EXPECT_FALSE(const_cast<CReportPages&>(pPreview->Pages()).PageImage(1, QSize(200, 280)).isNull());

            // The PDF saved from here is the comparison.
            pPreview->OnSavePdf();
            const QString strText = PdfText(strOut);
            EXPECT_TRUE(strText.contains(QStringLiteral("【修理前後比較レポート】")))
                << strText.toStdString();
            EXPECT_TRUE(strText.contains(QStringLiteral("Z9999")));

            QTest::mouseClick(pUncompare, Qt::LeftButton);
            EXPECT_FALSE(pPreview->IsComparing());
            EXPECT_FALSE(pUncompare->isEnabled());
        });
    // The requests are read after the preview has closed; the first one is the cancelled
    // comparison, which already had to propose the right filter and folder.
    ASSERT_GE(m_chooser.m_arrRequests.size(), 4);
    const SFileChooserRequest& request = m_chooser.m_arrRequests.first();
    EXPECT_EQ(request.eMode, SFileChooserRequest::kOpen);
    EXPECT_EQ(request.strFilter, QStringLiteral("診断XMLファイル (*.xml)|*.xml||"));
    EXPECT_EQ(request.strInitialFolder, QFileInfo(m_strDiag).absolutePath());
}

TEST_F(PreviewTest, ClosingThePreviewLeavesTheReportToPrint)
{
    const QString strBefore = ModulePath(QStringLiteral("before.xml"));
    // An empty diagnosis element is enough for a comparison; a system without that element would
    // be refused.
    WriteFile(strBefore, "<Report><System name=\"X\"><Diagnosis/></System></Report>");
    m_chooser.Confirm(strBefore);
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            pPreview->OnCompare();
            EXPECT_TRUE(pPreview->IsComparing());
        });
    // Asked after the preview has closed, with the comparison still on at that moment: the main
    // window's input must not have taken it over.
    EXPECT_FALSE(m_pDlg->MakeInput().pComparison);
}

// The comparison is the preview's own: the main window's report never holds it, also
// while 印刷... prints it with the files read again, as the main window's 印刷... reads
// them; the preview goes on showing it.
TEST_F(PreviewTest, ComparisonPrintsAsShownAndNeverBecomesTheMainWindowsReport)
{
    const QString strBefore = ModulePath(QStringLiteral("before.xml"));
    WriteFile(strBefore, "<Report><System name=\"X\"><Diagnosis/></System></Report>");
    m_chooser.Confirm(strBefore);
    const QString strCompareTitle = QStringLiteral("【修理前後比較レポート】");
    const QString strReportTitle = QStringLiteral("【愛車診断レポート】");
    // The first page's texts of the print job run last.
    const auto TakePrintedPage = [&]
    {
        const QString strPage =
            m_backend.m_arrPageTexts.isEmpty() ? QString() : m_backend.m_arrPageTexts.first().join(u'\n');
        m_backend.m_arrPageTexts.clear();
        return strPage;
    };
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            // Holding the pointer keeps the old document alive, so a newly read one cannot take
            // the same address and look unchanged further down.
            const std::shared_ptr<const CXmlDocDtc> pShownDoc = pPreview->Input().pDiagDoc;
            QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewCompare")),
                              Qt::LeftButton);
            ASSERT_TRUE(pPreview->IsComparing());
            EXPECT_FALSE(m_pDlg->MakeInput().pComparison);

            // Changed while the preview is open, so the new name can appear on paper only if
            // printing reads the company file again.
            WriteFile(ModulePath(QStringLiteral("CompanyInfo.cix")),
                      "<CompanyInfo><Name>新しい工場</Name></CompanyInfo>");
            QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewPrint")),
                              Qt::LeftButton);
            EXPECT_TRUE(m_backend.m_arrCalls.contains(QStringLiteral("EndDoc")));
            const QString strPrinted = TakePrintedPage();
            EXPECT_TRUE(strPrinted.contains(strCompareTitle));
            EXPECT_TRUE(strPrinted.contains(QStringLiteral("新しい工場")));
            EXPECT_FALSE(m_pDlg->MakeInput().pComparison);
            EXPECT_EQ(m_pDlg->m_docCompanyInfo.m_strName, QStringLiteral("新しい工場"));
            // The print read the diagnosis file again; that is the report shown now, still
            // compared, and the main window's.
            EXPECT_TRUE(pPreview->IsComparing());
            EXPECT_NE(pPreview->Input().pDiagDoc, pShownDoc);
            EXPECT_EQ(pPreview->Input().pDiagDoc, m_pDlg->m_pDiagDoc);

            QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewUncompare")),
                              Qt::LeftButton);
            EXPECT_FALSE(pPreview->IsComparing());
            EXPECT_EQ(pPreview->Input().pDiagDoc, m_pDlg->m_pDiagDoc);
            QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewPrint")),
                              Qt::LeftButton);
            EXPECT_TRUE(TakePrintedPage().contains(strReportTitle));

            // A print that refuses the diagnosis file leaves the main window's company
            // information as it was.
            m_chooser.Confirm(strBefore);
            pPreview->OnCompare();
            ASSERT_TRUE(pPreview->IsComparing());
            m_messages.m_arrMessages.clear();
            // Moving the file away makes the next print fail on opening it. It is moved back at
            // the end, because the main window prints from it after the preview.
            const QString strAway = m_strDiag + QStringLiteral(".away");
            ASSERT_TRUE(QFile::rename(m_strDiag, strAway));
            QTest::mouseClick(pPreview->findChild<QPushButton*>(QStringLiteral("previewPrint")),
                              Qt::LeftButton);
            EXPECT_EQ(m_messages.m_arrMessages, QList<int>{StringId::MsgDiagOpenFailed});
            // The list was emptied by the previous call, so an empty text means that the refused
            // print drew no page.
            EXPECT_TRUE(TakePrintedPage().isEmpty());
            EXPECT_EQ(m_pDlg->m_docCompanyInfo.m_strName, QStringLiteral("新しい工場"));
            EXPECT_FALSE(m_pDlg->MakeInput().pComparison);
            ASSERT_TRUE(QFile::rename(strAway, m_strDiag));
        });
    Click(MainDlgId::PrintReport);
    // The preview closed while still comparing, yet the main window must print the plain report.
    EXPECT_TRUE(TakePrintedPage().contains(strReportTitle));
}

// Asks the accessibility interface of each control for its name, as a screen reader would.
TEST_F(PreviewTest, EveryControlIsHeardByWhatItIsFor)
{
    WithPreview(
        [&](CPreviewDlg* pPreview)
        {
            const int nPages = pPreview->PageCount();
            QStringList arrHeard;
            // The controls: the window's own, and those of the bar's groups.
            QList<QWidget*> arrControls;
            for (QWidget* pWidget : pPreview->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            {
                // Compares the exact class: a plain QWidget is a group of the bar, and its
                // children are taken in its place, while any subclass counts as a control itself.
                // The search goes one level into a group and leaves out the inner parts of the
                // controls.
                if (pWidget->metaObject() == &QWidget::staticMetaObject)
                    arrControls += pWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
                else
                    arrControls.append(pWidget);
            }
            for (QWidget* pWidget : arrControls)
            {
                // The note on a file read part of the way says nothing until there is one.
                if (pWidget->objectName() == QStringLiteral("previewNotice") && pWidget->isHidden())
                    continue;
                QAccessibleInterface* pIface = QAccessible::queryAccessibleInterface(pWidget);
                ASSERT_NE(pIface, nullptr);
                // A control with no name, or with blanks only, fails here even if it is missing
                // from the list of expected names.
                const QString strName = pIface->text(QAccessible::Name);
                SCOPED_TRACE(pWidget->metaObject()->className());
                EXPECT_FALSE(strName.trimmed().isEmpty());
                arrHeard.append(strName);
            }
            // The icon buttons, the signs and the boxes are heard by what they do; the
            // page count in words rather than "/ N".
            const QString arrExpected[] = {
                QStringLiteral("印刷..."),
                QStringLiteral("PDF保存..."),
                QStringLiteral("閉じる"),
                QStringLiteral("比較..."),
                QStringLiteral("比較解除"),
                QStringLiteral("最初のページ"),
                QStringLiteral("前のページ"),
                QStringLiteral("次のページ"),
                QStringLiteral("最後のページ"),
                QStringLiteral("縮小"),
                QStringLiteral("拡大"),
                QStringLiteral("ページ番号"),
                QStringLiteral("全%1ページ").arg(nPages),
                pPreview->DeviceText(),
                QStringLiteral("レポートのページ"),
            };
            for (const QString& strExpected : arrExpected)
                EXPECT_TRUE(arrHeard.contains(strExpected))
                    << strExpected.toStdString() << " not in " << arrHeard.join(u'|').toStdString();

            // A combo box is heard by its entry and by the label that names it.
            QAccessibleInterface* pZoom = QAccessible::queryAccessibleInterface(
                pPreview->findChild<QWidget*>(QStringLiteral("previewZoom")));
            // Each relation is a pair of the related interface and the kind of relation, so first
            // is the label itself.
            const auto arrLabels = pZoom->relations(QAccessible::Label);
            ASSERT_EQ(arrLabels.size(), 1);
            EXPECT_EQ(arrLabels.first().first->text(QAccessible::Name), QStringLiteral("倍率"));
            // The label is not shown on the screen and exists to give the zoom box its name.
            EXPECT_FALSE(arrLabels.first().first->object()->property("visible").toBool());
        });
}

// The message box says the message as the command line does, prefix first.
TEST(MessageBoxSinkTest, FileMessageNamesTheFileItIsAbout)
{
    // Each pair joins a prefix for the file with a message; the text shown must be one sentence
    // made of both.
    const struct
    {
        int nWhich;
        int nMessage;
        const char* pszShown;
    } kCases[] = {
        {StringId::MsgBeforeFile, StringId::MsgNoDiagnosis, "修理前の自己診断ファイルが選択されていません。"},
        {StringId::MsgBeforeFile, StringId::MsgDiagOpenFailed,
         "修理前の診断ファイルのオープンに失敗しました。"},
        {StringId::MsgAfterFile, StringId::MsgNoDiagFile, "修理後の診断ファイルを指定してください。"},
    };
    CMessageBoxSink sink(nullptr);
    for (const auto& c : kCases)
    {
        QString strShown;
        // Registered before the sink is called, because the message box holds that call until it
        // is closed. The text is read first, then Return presses the default button and lets the
        // call go on.
        OnNextModal(
            [&](QWidget* pModal)
            {
                auto* pBox = qobject_cast<QMessageBox*>(pModal);
                ASSERT_NE(pBox, nullptr);
                strShown = pBox->text();
                QTest::keyClick(pBox, Qt::Key_Return);
            });
        sink.ShowFileMessage(c.nWhich, c.nMessage);
        EXPECT_EQ(strShown, QString::fromUtf8(c.pszShown));
    }
}
