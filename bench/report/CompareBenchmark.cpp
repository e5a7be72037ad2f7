// Cost of the before/after comparison by length: building it from two documents, and the
// counting pass plus one drawing pass per page on the fixed-metrics surface.
// items_per_second is pages per second.
#include "Comparison.h"
#include "FixedMetricsSurface.h"
#include "ReportOutput.h"
#include "ReportRenderer.h"
#include "SampleReport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace
{
// Before: a long diagnosis; after: the same with every third code gone and the rest
// renamed in every other system, so all three statuses occur.
std::unique_ptr<CXmlDocDtc> MakeAfter(const CXmlDocDtc& docBefore)
{
    auto pAfter = std::make_unique<CXmlDocDtc>();
    pAfter->m_strCreationDate = QStringLiteral("2024-11-08T10:00:00");
    int nCount = 0;
    for (int s = 0; s < docBefore.m_arrSystem.size(); ++s)
    {
        CXmlSystem system = docBefore.m_arrSystem[s];
        for (CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
        {
            QList<CXmlDtc> arrKept;
            for (CXmlDtc dtc : diagnosis.m_arrDtc)
            {
                if (++nCount % 3 == 0)
                    continue;
                if (s % 2 == 1)
                    dtc.m_strCode += QStringLiteral("X");
                arrKept.append(dtc);
            }
            diagnosis.m_arrDtc = arrKept;
        }
        pAfter->m_arrSystem.append(system);
    }
    return pAfter;
}

void BM_CompareBuild(benchmark::State& bench)
{
    const auto pBefore = MakeLongDiagnosis(static_cast<int>(bench.range(0)));
    const auto pAfter = MakeAfter(*pBefore);
    size_t nSystems = 0;
    for (auto _ : bench)
    {
        CComparison comparison;
        comparison.Build(*pBefore, *pAfter);
        nSystems = comparison.m_arrSystem.size();
    }
    bench.counters["systems"] = static_cast<double>(nSystems);
}

void BM_CompareLayoutOnly(benchmark::State& bench)
{
    const auto pBefore = MakeLongDiagnosis(static_cast<int>(bench.range(0)));
    auto pInput = std::make_shared<SReportInput>();
    pInput->pDiagDoc = MakeAfter(*pBefore);
    auto pComparison = std::make_shared<CComparison>();
    pComparison->Build(*pBefore, *pInput->pDiagDoc);
    pInput->pComparison = std::move(pComparison);
    const SReportJob job{std::move(pInput), MakeReportFonts()};
    int nPages = 0;
    for (auto _ : bench)
    {
        CFixedMetricsSurface surface(SReportSheet().Caps());
        SPrintInfo info;
        BeginReportJob(job, &surface, &info);
        nPages = info.nMaxPage;
        for (int nPage = 1; nPage <= nPages; ++nPage)
        {
            info.nCurPage = nPage;
            DrawReportPage(&surface, &info);
        }
    }
    bench.counters["pages"] = nPages;
    bench.SetItemsProcessed(bench.iterations() * nPages);
}

BENCHMARK(BM_CompareBuild)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareLayoutOnly)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
