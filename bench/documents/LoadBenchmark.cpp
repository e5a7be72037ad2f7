// Loading a large diagnosis file against a bare token pass of the same reader over the
// same bytes: the loader's own work should cost little beyond parsing.
#include "XmlDocDtc.h"
#include "XmlReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

struct SFixture
{
    QTemporaryDir dir;
    QString strPath;
    qint64 nBytes = 0;

    SFixture()
    {
        strPath = dir.filePath("large-diagnosis.xml");
        const QByteArray xml = MakeDiagnosisXml(20 * 1000 * 1000);
        QFile file(strPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(xml);
        nBytes = xml.size();
    }
};

SFixture& Fixture()
{
    static SFixture s_fixture;
    return s_fixture;
}

void BM_BareTokenPass(benchmark::State& state)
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
BENCHMARK(BM_BareTokenPass)->Unit(benchmark::kMillisecond);

void BM_LoadDiagnosis(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    qint64 nDtcs = 0;
    for (auto _ : state)
    {
        CXmlDocDtc doc(fixture.strPath);
        benchmark::DoNotOptimize(doc.Load());
        nDtcs = 0;
        for (const CXmlSystem& system : doc.m_arrSystem)
            for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
                nDtcs += diagnosis.m_arrDtc.size();
    }
    state.SetBytesProcessed(state.iterations() * fixture.nBytes);
    state.counters["faultCodes"] = double(nDtcs);
}
BENCHMARK(BM_LoadDiagnosis)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
