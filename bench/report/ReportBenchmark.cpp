// Cost of the report renderer by report length: the counting pass plus one drawing pass
// per page on a surface that only measures, and the whole job to a PDF with the Japanese
// face embedded. items_per_second is pages per second.
#include "FixedMetricsSurface.h"
#include "PainterSurface.h"
#include "ReportFonts.h"
#include "ReportOutput.h"
#include "ReportState.h"
#include "SampleReport.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace
{
void FillState(CReportState& state, int nPages)
{
    state.CreateReportFonts();
    state.m_strCustomerName = QStringLiteral("山田 太郎");
    state.m_strVehicleMaker = QStringLiteral("ミツハシ自動車");
    state.m_docCompanyInfo.m_strName = QStringLiteral("有限会社 さくらモータース 整備工場");
    state.m_docCompanyInfo.m_strAddress = QStringLiteral("東京都品川区東大井 3丁目 14番 7号");
    state.m_docCompanyInfo.m_strTel = QStringLiteral("03-5555-0123");
    state.m_docCompanyInfo.m_strTester = QStringLiteral("KV-Scan Pro 3");
    state.m_pDiagDoc = MakeLongDiagnosis(nPages);
}

// The counting pass, then one drawing pass per page, as a print job runs them; returns
// the page count.
int RunAllPasses(CReportState& state, CDrawSurface* pSurface)
{
    SPrintInfo info;
    state.BeginReportPrinting(pSurface, &info);
    const int nPages = info.nMaxPage;
    for (int nPage = 1; nPage <= nPages; ++nPage)
    {
        info.nCurPage = nPage;
        state.PrintReportPage(pSurface, &info);
    }
    return nPages;
}

// Counting pass and every drawing pass, through the real font metrics of the painter
// surface, painting on a one-pixel image so that only the renderer's own work counts.
void BM_ReportPasses(benchmark::State& bench)
{
    CReportState state;
    FillState(state, static_cast<int>(bench.range(0)));
    QImage image(1, 1, QImage::Format_RGB32);
    int nPages = 0;
    for (auto _ : bench)
    {
        QPainter painter(&image);
        CPainterSurface surface(&painter, SReportSheet().Caps());
        nPages = RunAllPasses(state, &surface);
    }
    bench.counters["pages"] = nPages;
    bench.SetItemsProcessed(bench.iterations() * nPages);
}

// The same on the fixed-metrics surface: the layout's integer work alone.
void BM_ReportLayoutOnly(benchmark::State& bench)
{
    CReportState state;
    FillState(state, static_cast<int>(bench.range(0)));
    int nPages = 0;
    for (auto _ : bench)
    {
        CFixedMetricsSurface surface(SReportSheet().Caps());
        nPages = RunAllPasses(state, &surface);
    }
    bench.counters["pages"] = nPages;
    bench.SetItemsProcessed(bench.iterations() * nPages);
}

// The whole job to a 600 dpi PDF.
void BM_ReportPdf(benchmark::State& bench)
{
    CReportState state;
    FillState(state, static_cast<int>(bench.range(0)));
    int nPages = 0;
    qint64 nBytes = 0;
    for (auto _ : bench)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        nPages = WriteReportPdf(state.MakeJob(), &buffer, SReportSheet(), QStringLiteral("bench"));
        nBytes = buffer.size();
    }
    bench.counters["pages"] = nPages;
    bench.counters["kB_per_page"] = nPages ? double(nBytes) / 1024 / nPages : 0;
    bench.SetItemsProcessed(bench.iterations() * nPages);
}

BENCHMARK(BM_ReportLayoutOnly)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPasses)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPdf)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InstallReportFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
