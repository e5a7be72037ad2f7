// From a click on プレビュー... to the first page on the screen, for the sample report and
// a 1000-page report, as the main dialog runs it: the print checks with a fresh reading of
// the files, the counting pass on the printer's metrics, the window and its first page.
// The fake print back end stands for the printer (A4 at 600 dpi), so no scheduler is asked.
//
// Counters: "pages"; "rss_open_MB", the resident memory of the process with the preview
// open above what it was with the main dialog alone; "rss_scrolled_MB", the same after
// every page has been on the screen once; "page_draw_ms", the mean time from going to a page
// to its being on the screen, each page of the report in turn (so each drawn anew).
#include "DialogTemplates.h"
#include "FakePrintBackend.h"
#include "KarvelloApp.h"
#include "KarvelloDlg.h"
#include "MessageSink.h"
#include "PreviewDlg.h"
#include "ReportFonts.h"
#include "ReportPages.h"
#include "ReportState.h"
#include "SampleReport.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "ResidentMemory.h"

#include <unistd.h>

namespace
{
class CNullMessageSink : public CMessageSink
{
public:
    void ShowMessage(int) override {}
};

double ResidentMegabytes()
{
    return double(ResidentKb()) / 1024.0;
}

// Catches the preview as it is shown, before it paints.
class CPreviewWatcher : public QObject
{
public:
    std::function<void(CPreviewDlg*)> m_fnShown;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Show)
            if (auto* pPreview = qobject_cast<CPreviewDlg*>(pObject); pPreview && m_fnShown)
                m_fnShown(pPreview);
        return false;
    }
};

void RunPreview(benchmark::State& bench, const QString& strDiag, const QString& strVehicleFields)
{
    CFakePrintBackend backend;
    CNullMessageSink messages;
    CKarvelloDlg dlg;
    dlg.SetPrintBackend(&backend);
    dlg.SetMessageSink(&messages);
    dlg.show();
    QCoreApplication::processEvents();
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(MainDlgId::CustomerName))->setText(strVehicleFields);
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(MainDlgId::DiagFile))->setText(strDiag);
    auto* pButton = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(MainDlgId::PreviewReport));

    CPreviewWatcher watcher;
    qApp->installEventFilter(&watcher);
    int nPages = 0;
    double fOpenMb = 0;
    double fScrolledMb = 0;
    double fPageDrawMs = 0;
    int nScrolls = 0;
    bool bScroll = false;
    for (auto _ : bench)
    {
        const double fBaseMb = ResidentMegabytes();
        QElapsedTimer timer;
        double fSeconds = 0;
        watcher.m_fnShown = [&](CPreviewDlg* pPreview)
        {
            QObject::connect(pPreview, &CPreviewDlg::FirstPageShown, pPreview,
                             [&, pPreview]
                             {
                                 fSeconds = timer.nsecsElapsed() / 1e9;
                                 nPages = pPreview->PageCount();
                                 // Measured once the first page is up, then every page
                                 // shown once; closes after that.
                                 QTimer::singleShot(
                                     0, pPreview,
                                     [&, pPreview]
                                     {
                                         fOpenMb = std::max(fOpenMb, ResidentMegabytes() - fBaseMb);
                                         if (bScroll)
                                         {
                                             QWidget* pViewport = pPreview->findChild<QWidget*>(
                                                 QStringLiteral("qt_scrollarea_viewport"));
                                             QElapsedTimer timerPages;
                                             timerPages.start();
                                             for (int nPage = 1; nPage <= nPages; ++nPage)
                                             {
                                                 pPreview->GoToPage(nPage);
                                                 pViewport->repaint();
                                             }
                                             fPageDrawMs += timerPages.nsecsElapsed() / 1e6 / nPages;
                                             ++nScrolls;
                                             fScrolledMb =
                                                 std::max(fScrolledMb, ResidentMegabytes() - fBaseMb);
                                         }
                                         pPreview->reject();
                                     });
                             });
        };
        timer.start();
        pButton->click();
        bench.SetIterationTime(fSeconds);
        bScroll = true; // the first run measures the plain opening
    }
    qApp->removeEventFilter(&watcher);
    bench.counters["pages"] = nPages;
    bench.counters["rss_open_MB"] = fOpenMb;
    bench.counters["rss_scrolled_MB"] = fScrolledMb;
    bench.counters["page_draw_ms"] = nScrolls > 0 ? fPageDrawMs / nScrolls : 0;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_PreviewSample(benchmark::State& bench)
{
    CKarvelloApp::Instance()->m_strModuleDir = QStringLiteral(KARVELLO_EXAMPLES_DIR);
    RunPreview(bench, QStringLiteral(KARVELLO_EXAMPLES_DIR "/sample-diagnosis.xml"),
               QStringLiteral("山田 太郎"));
}

void BM_PreviewLong(benchmark::State& bench)
{
    CKarvelloApp::Instance()->m_strModuleDir = QStringLiteral(KARVELLO_EXAMPLES_DIR);
    const QString strDiag = Folder().filePath(QStringLiteral("long-%1.xml").arg(bench.range(0)));
    QFile file(strDiag);
    if (!file.exists())
    {
        file.open(QIODevice::WriteOnly);
        file.write(LongDiagnosisXml(int(bench.range(0))));
        file.close();
    }
    RunPreview(bench, strDiag, QStringLiteral("山田 太郎"));
}

// One page as the preview's view draws a page it has not drawn before: the page of the
// 1000-page report laid out on the printer's sheet, drawn onto an image of a screen's size
// through a new surface. Each iteration draws the next page.
void BM_PreviewPageImage(benchmark::State& bench)
{
    CReportState state;
    state.CreateReportFonts();
    state.m_pDiagDoc = MakeLongDiagnosis(1000);
    state.m_docCompanyInfo.m_strFilePath = QStringLiteral(KARVELLO_EXAMPLES_DIR "/CompanyInfo.cix");
    state.m_docCompanyInfo.Load();
    state.m_strCustomerName = QStringLiteral("山田 太郎");
    // The fake printer's sheet: A4 at 600 dpi with 100-pixel unprintable strips.
    CReportPages pages(state.MakeJob(),
                       SDeviceCaps{4760, 6816, 600, 600, 4960, 7016, 100, 100, kRasterCapBitBlt});
    const int nPages = pages.Layout();
    int nPage = 0;
    for (auto _ : bench)
    {
        nPage = nPage % nPages + 1;
        benchmark::DoNotOptimize(pages.PageImage(nPage, QSize(700, 990)));
    }
    bench.counters["pages"] = nPages;
}
} // namespace

BENCHMARK(BM_PreviewSample)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PreviewLong)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PreviewPageImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CKarvelloApp app(argc, argv);
    InstallReportFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
