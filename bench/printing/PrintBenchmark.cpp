// Time from the start of a print job to the last page handed to the scheduler, for the
// sample report and a 100-page report, through a real CUPS queue. The benchmark's own
// time is the whole job as the print button runs it (device look-up, counting pass,
// pages, end of document); "handover_ms" is from the job's creation to the last byte of
// the document sent.
#include "CupsPrintBackend.h"
#include "MessageSink.h"
#include "PrintJob.h"
#include "ReportFonts.h"
#include "ReportState.h"
#include "VehicleFields.h"
#include "XmlDocVehicleInfo.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace
{
// Keeps the number of the last message in place of showing it, so a print can run unattended.
// PrintOnce reads 0 as "no message came".
class CNullMessageSink : public CMessageSink
{
public:
    void ShowMessage(int nStringId) override { m_nLast = nStringId; }
    int m_nLast = 0;
};

QString BenchQueue()
{
    return qEnvironmentVariable("KARVELLO_BENCH_QUEUE");
}

// The number in "no" counts from 1, while the code repeats after 10,000 entries to stay at four
// digits: entries 1 and 10,001 both carry P0000.
QByteArray LongDiagnosis(int nDtcs)
{
    QString strXml = QStringLiteral("<Report><CreationDate>2024-11-08T10:00:00</CreationDate>"
                                    "<System name=\"Engine\"><Diagnosis no=\"1\">");
    for (int i = 0; i < nDtcs; ++i)
        strXml +=
            QStringLiteral("<DTC no=\"%1\"><Code>P%2</Code><Description>Fault description %1, long enough "
                           "to wrap onto a second line of the table now and then</Description></DTC>")
                .arg(i + 1)
                .arg(i % 10000, 4, 10, QLatin1Char('0'));
    strXml += QStringLiteral("</Diagnosis></System></Report>");
    return strXml.toUtf8();
}

// Expects a report with its document loaded and its fonts made. Backend and message sink are new
// for each job, so the job id and message checked below can't come from an earlier one.
void PrintOnce(benchmark::State& state, CReportState& report)
{
    qint64 nHandOver = 0;
    int nJobs = 0;
    for (auto _ : state)
    {
        CCupsPrintBackend backend(BenchQueue());
        CNullMessageSink messages;
        PrintReport(report.MakeJob(), backend, messages);
        if (messages.m_nLast != 0 || backend.LastJobId() <= 0)
        {
            state.SkipWithError(("printing failed: " + backend.LastError()).toUtf8().constData());
            return;
        }
        // Summed over the jobs and averaged after the loop: ten jobs with 5,000 ms in all show as
        // 500.
        nHandOver += backend.LastJobHandOverMs();
        ++nJobs;
    }
    if (nJobs > 0)
        state.counters["handover_ms"] = static_cast<double>(nHandOver) / nJobs;
}

// False means that the state is already marked as skipped, and the caller must return without
// printing.
bool PrepareState(benchmark::State& state, CReportState& report)
{
    QString strError;
    if (CCupsPrintBackend::ResolveQueue(BenchQueue(), &strError).isEmpty())
    {
        state.SkipWithError(("no queue to print on: " + strError).toUtf8().constData());
        return false;
    }
    InstallReportFontSubstitutions();
    report.CreateReportFonts();
    return true;
}

void BM_PrintSample(benchmark::State& state)
{
    CReportState report;
    if (!PrepareState(state, report))
        return;
    // The documents are loaded before the timed loop, so reading them does not count as printing.
    report.m_strDiagFile = QStringLiteral(KARVELLO_EXAMPLES_DIR "/sample-diagnosis.xml");
    report.m_pDiagDoc = std::make_unique<CXmlDocDtc>(report.m_strDiagFile);
    report.m_pDiagDoc->Load();
    report.m_docCompanyInfo.m_strFilePath = QStringLiteral(KARVELLO_EXAMPLES_DIR "/CompanyInfo.cix");
    report.m_docCompanyInfo.Load();
    CXmlDocVehicleInfo vehicle(QStringLiteral(KARVELLO_EXAMPLES_DIR "/sample-vehicle.vix"));
    vehicle.Load();
    SetVehicleFields(&report, VehicleFieldsOf(vehicle));
    PrintOnce(state, report);
}
// The job waits on the print system, which processor time would miss, so elapsed time is used.
// Each iteration sends a real job to the queue.
BENCHMARK(BM_PrintSample)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_Print100Pages(benchmark::State& state)
{
    CReportState report;
    if (!PrepareState(state, report))
        return;
    // Fault codes for 100 pages on the queue's paper, found with counting passes.
    CCupsPrintBackend probe(BenchQueue());
    bool bHasDevice = false;
    probe.RunPrintDialog(&bHasDevice);
    if (!bHasDevice || !probe.GetSurface())
    {
        state.SkipWithError("the queue gives no device");
        return;
    }
    // Halves the range until it holds the smallest count that fills 100 pages. The first try is
    // 10,000 codes; if they fill 100 pages, the next is 5,000. This relies on more codes never
    // giving fewer pages. If even 19,999 codes fall short, the upper end of 20,000 is taken
    // untried.
    int nLow = 1, nHigh = 20000;
    while (nLow < nHigh)
    {
        const int nMid = (nLow + nHigh) / 2;
        report.m_pDiagDoc = std::make_unique<CXmlDocDtc>();
        report.m_pDiagDoc->LoadData(LongDiagnosis(nMid));
        SPrintInfo info;
        report.BeginReportPrinting(probe.GetSurface(), &info);
        if (info.nMaxPage < 100)
            nLow = nMid + 1;
        else
            nHigh = nMid;
    }
    // The probe's device is given back before PrintOnce makes backends of its own on the same
    // queue.
    probe.ReleaseDevice();
    report.m_strDiagFile = QStringLiteral("long-100-pages.xml");
    report.m_pDiagDoc = std::make_unique<CXmlDocDtc>();
    // Loaded again, because the last document tried may be one code short of the count found.
    report.m_pDiagDoc->LoadData(LongDiagnosis(nLow));
    state.counters["dtcs"] = nLow;
    PrintOnce(state, report);
}
BENCHMARK(BM_Print100Pages)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plug-in when it is made. A
    // platform chosen by the user is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
