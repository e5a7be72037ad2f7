// Loading a large diagnosis file against two reference passes over the same bytes, fed in
// blocks from the file: a bare QXmlStreamReader token pass and a bare Expat pass (with
// handlers that do nothing). The reader and the loader on top of Expat should cost little beyond it.
#include "XmlDocDtc.h"
#include "XmlReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <expat.h>

#include "ResidentMemory.h"

#include <algorithm>
#include <malloc.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// About 20 MB: thousands of systems, each with diagnoses full of fault codes.
QByteArray MakeDiagnosisXml(qint64 nTargetBytes)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Report>\n"
                     "  <CreationDate>2026-12-16T10:20:30</CreationDate>\n"
                     "  <Vehicle><Manufacturer name=\"カルヴェロ\"/><VIN>KVL0123456789</VIN></Vehicle>\n";
    const QByteArray description =
        QStringLiteral("吸入空気量センサ回路の電圧が規定値より低い状態を検出しました。"
                       " Circuit low input &amp; intermittent.")
            .toUtf8();
    for (int nSystem = 0; xml.size() < nTargetBytes; ++nSystem)
    {
        xml += "  <System name=\"システム" + QByteArray::number(nSystem) + "\">\n";
        for (int nDiag = 1; nDiag <= 2; ++nDiag)
        {
            xml += "    <Diagnosis no=\"" + QByteArray::number(nDiag) + "\" count=\"12\">\n";
            for (int nDtc = 1; nDtc <= 12; ++nDtc)
            {
                xml += "      <DTC no=\"" + QByteArray::number(nDtc) +
                       "\" type=\"current\">\n"
                       "        <Code>P" +
                       QByteArray::number(1000 + nDtc) +
                       "</Code>\n"
                       "        <Description>" +
                       description +
                       "</Description>\n"
                       "      </DTC>\n";
            }
            xml += "    </Diagnosis>\n";
        }
        xml += "  </System>\n";
    }
    xml += "</Report>\n";
    return xml;
}

// 26 KB whose lines each refer to an entity of 4000 small fault codes: a broken tester's
// output, or a bomb; the load ends at the reader's budget.
QByteArray MakeEntityFloodXml()
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE Report [<!ENTITY d \"" + QByteArray("<DTC/>").repeated(4000) +
           "\">]>\n<Report><System name=\"Engine\"><Diagnosis no=\"1\">\n" +
           QByteArray("&d;\n").repeated(350) + "</Diagnosis></System></Report>\n";
}

QString WriteFile(const QTemporaryDir& dir, const char* pszName, const QByteArray& data)
{
    const QString strPath = dir.filePath(QLatin1String(pszName));
    QFile file(strPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    return strPath;
}

struct SFixture
{
    QTemporaryDir dir;
    QString strPath;
    qint64 nBytes = 0;
    QString strFloodPath;

    SFixture()
    {
        const QByteArray xml = MakeDiagnosisXml(20 * 1000 * 1000);
        strPath = WriteFile(dir, "large-diagnosis.xml", xml);
        nBytes = xml.size();
        strFloodPath = WriteFile(dir, "entity-flood.xml", MakeEntityFloodXml());
    }
};

qint64 CountFaultCodes(const CXmlDocDtc& doc)
{
    qint64 nDtcs = 0;
    for (const CXmlSystem& system : doc.m_arrSystem)
        for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
            nDtcs += diagnosis.m_arrDtc.size();
    return nDtcs;
}

SFixture& Fixture()
{
    static SFixture s_fixture;
    return s_fixture;
}

constexpr qint64 kBlock = 64 * 1024;

// One load in a child process: the memory the loaded document holds, and the peak
// while loading, both above what the process held before (KiB).
std::pair<long, long> MeasureLoadMemory(const QString& strPath)
{
    int arrPipe[2];
    if (::pipe(arrPipe) != 0)
        return {0, 0};
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::malloc_trim(0); // what earlier runs freed would hide the load's own growth
        const long nBefore = ResidentKb();
        CXmlDocDtc doc(strPath);
        doc.Load();
        const long arr[2] = {ResidentKb() - nBefore, 0};
        struct rusage usage = {};
        ::getrusage(RUSAGE_SELF, &usage);
        const long arrOut[2] = {arr[0], usage.ru_maxrss - nBefore};
        (void)!::write(arrPipe[1], arrOut, sizeof arrOut);
        ::_exit(0);
    }
    ::close(arrPipe[1]);
    long arrIn[2] = {0, 0};
    (void)!::read(arrPipe[0], arrIn, sizeof arrIn);
    ::close(arrPipe[0]);
    ::waitpid(pid, nullptr, 0);
    return {arrIn[0], arrIn[1]};
}

// Memory of one load, in a child process (a fork before the timed runs would make them
// pay for copy-on-write): what the document holds and the peak while loading, in MiB
// above what the process held before.
void BM_LoadMemory(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    std::pair<long, long> result;
    for (auto _ : state)
        result = MeasureLoadMemory(fixture.strPath);
    state.counters["documentMiB"] = double(result.first) / 1024;
    state.counters["peakMiB"] = double(result.second) / 1024;
}

BENCHMARK(BM_LoadMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BareQtTokenPass(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    QByteArray block(kBlock, Qt::Uninitialized);
    for (auto _ : state)
    {
        QFile file(fixture.strPath);
        file.open(QIODevice::ReadOnly);
        QXmlStreamReader reader;
        qint64 nTokens = 0;
        bool bEnd = false;
        while (!bEnd)
        {
            const QXmlStreamReader::TokenType eToken = reader.readNext();
            if (eToken == QXmlStreamReader::Invalid)
            {
                if (reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                    break;
                const qint64 nRead = file.read(block.data(), kBlock);
                if (nRead <= 0)
                    break;
                reader.addData(QByteArray(block.constData(), nRead));
                continue;
            }
            bEnd = eToken == QXmlStreamReader::EndDocument;
            ++nTokens;
        }
        benchmark::DoNotOptimize(nTokens);
    }
    state.SetBytesProcessed(state.iterations() * fixture.nBytes);
}
BENCHMARK(BM_BareQtTokenPass)->Unit(benchmark::kMillisecond);

void BM_BareExpatPass(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    QByteArray block(kBlock, Qt::Uninitialized);
    for (auto _ : state)
    {
        QFile file(fixture.strPath);
        file.open(QIODevice::ReadOnly);
        XML_Parser pParser = XML_ParserCreate(nullptr);
        // Handlers that do nothing, so that Expat does all that it does for a reader.
        XML_SetElementHandler(
            pParser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(pParser, [](void*, const XML_Char*, int) {});
        bool bOk = true;
        for (;;)
        {
            const qint64 nRead = file.read(block.data(), kBlock);
            if (nRead < 0)
                break;
            bOk = XML_Parse(pParser, block.constData(), int(nRead), nRead == 0) == XML_STATUS_OK;
            if (!bOk || nRead == 0)
                break;
        }
        XML_ParserFree(pParser);
        benchmark::DoNotOptimize(bOk);
    }
    state.SetBytesProcessed(state.iterations() * fixture.nBytes);
}
BENCHMARK(BM_BareExpatPass)->Unit(benchmark::kMillisecond);

// Every node through CXmlReader, nothing kept.
void BM_ReaderTokenPass(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    for (auto _ : state)
    {
        CXmlReader reader;
        reader.SetDtdProcessing(true);
        reader.SetInput(fixture.strPath);
        EXmlNodeType eType;
        qint64 nNodes = 0;
        while (reader.Read(&eType) == EXmlResult::Ok)
            ++nNodes;
        benchmark::DoNotOptimize(nNodes);
    }
    state.SetBytesProcessed(state.iterations() * fixture.nBytes);
}
BENCHMARK(BM_ReaderTokenPass)->Unit(benchmark::kMillisecond);

void BM_LoadDiagnosis(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    qint64 nDtcs = 0;
    for (auto _ : state)
    {
        auto pDoc = std::make_unique<CXmlDocDtc>(fixture.strPath);
        benchmark::DoNotOptimize(pDoc->Load());
        // Counting and freeing the document is not loading it.
        state.PauseTiming();
        nDtcs = CountFaultCodes(*pDoc);
        pDoc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fixture.nBytes);
    state.counters["faultCodes"] = double(nDtcs);
}
BENCHMARK(BM_LoadDiagnosis)->Unit(benchmark::kMillisecond);

// The entity flood, whole: reading up to the budget and freeing what it made.
void BM_LoadEntityFlood(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    qint64 nDtcs = 0;
    for (auto _ : state)
    {
        CXmlDocDtc doc(fixture.strFloodPath);
        benchmark::DoNotOptimize(doc.Load());
        nDtcs = CountFaultCodes(doc);
    }
    state.counters["faultCodes"] = double(nDtcs);
    state.counters["peakMiB"] = double(MeasureLoadMemory(fixture.strFloodPath).second) / 1024;
}
BENCHMARK(BM_LoadEntityFlood)->Unit(benchmark::kMillisecond);

// Prints the run as usual, then how fast the load is against the two bare passes of the
// same run, by processor time per pass (other programs on the machine weigh on it less
// than on the elapsed time). The floor: the load at least half as fast as bare Expat, and
// at least 1.3 times as fast as bare QXmlStreamReader.
class CFloorReporter : public benchmark::ConsoleReporter
{
public:
    // In colour on a terminal only, as the library's own reporter.
    CFloorReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& arrRuns) override
    {
        for (const Run& run : arrRuns)
        {
            if (run.error_occurred)
                continue;
            // Repetitions bring their own median; each repetition is reported too, unless
            // only the aggregates are asked for.
            if (run.run_type == Run::RT_Iteration)
                m_mapCpuMs[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            else if (run.aggregate_name == "median")
                m_mapMedianMs[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(arrRuns);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double fLoad = Median("BM_LoadDiagnosis");
        const double fExpat = Median("BM_BareExpatPass");
        const double fQt = Median("BM_BareQtTokenPass");
        if (fLoad <= 0 || fExpat <= 0 || fQt <= 0)
            return; // a filter left one of them out
        auto line = [&](const char* pszWhat, double fRatio, double fFloor)
        {
            GetOutputStream() << pszWhat << ": " << fRatio << "x (floor " << fFloor << "x) "
                              << (fRatio >= fFloor ? "ok" : "BELOW THE FLOOR") << '\n';
        };
        GetOutputStream() << "\nLoad " << fLoad << " ms, bare Expat " << fExpat
                          << " ms, bare QXmlStreamReader " << fQt
                          << " ms (processor time per pass, median)\n";
        line("Load speed / bare Expat speed", fExpat / fLoad, 0.5);
        line("Load speed / bare QXmlStreamReader speed", fQt / fLoad, 1.3);
        // The flood's 26 KB end at the budget: no slower than a tenth of the large file.
        if (const double fFlood = Median("BM_LoadEntityFlood"); fFlood > 0)
            line("Entity flood speed / speed of a tenth of the large file", fLoad / 10 / fFlood, 1.0);
    }

private:
    std::map<std::string, std::vector<double>> m_mapCpuMs;
    std::map<std::string, double> m_mapMedianMs;

    double Median(const std::string& strName) const
    {
        if (const auto itMedian = m_mapMedianMs.find(strName); itMedian != m_mapMedianMs.end())
            return itMedian->second;
        const auto it = m_mapCpuMs.find(strName);
        if (it == m_mapCpuMs.end() || it->second.empty())
            return 0;
        std::vector<double> arr = it->second;
        std::sort(arr.begin(), arr.end());
        const std::size_t n = arr.size();
        return n % 2 ? arr[n / 2] : (arr[n / 2 - 1] + arr[n / 2]) / 2;
    }
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CFloorReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
