// Hostile and broken files, each a small fixture: every one loads what stands before the
// point where it goes wrong, and none makes the loader grow beyond the document it loads.
#include "XmlDocCompanyInfo.h"
#include "XmlDocDtc.h"
#include "XmlDocVehicleInfo.h"
#include "XmlReader.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include "ResidentMemory.h"

#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KARVELLO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARVELLO_ASAN 1
#endif
#endif

namespace
{
const QString kBadDir = QStringLiteral(KARVELLO_TEST_DATA "/bad/");

struct SChildResult
{
    bool bFinished = false; // the child ran to its end (no crash, no memory exhaustion)
    long nPeakGrowthKb = 0; // its peak resident memory above what it started with
    QString strSummary;     // what fnLoad returned
};

// Runs fnLoad in a child process under an address-space limit, so that a load that grows
// without bound ends the child and not the machine, and measures its peak memory.
SChildResult RunInChild(const std::function<QString()>& fnLoad)
{
    int arrPipe[2];
    if (::pipe(arrPipe) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(arrPipe[0]);
        const long nStartKb = ResidentKb();
#ifndef KARVELLO_ASAN
        struct rlimit limit = {1024L * 1024 * 1024, 1024L * 1024 * 1024};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        const QString strSummary = fnLoad();
        struct rusage usage = {};
        ::getrusage(RUSAGE_SELF, &usage);
        const QByteArray out = QByteArray::number(usage.ru_maxrss - nStartKb) + '\n' + strSummary.toUtf8();
        qsizetype nDone = 0;
        while (nDone < out.size())
        {
            const ssize_t n = ::write(arrPipe[1], out.constData() + nDone, size_t(out.size() - nDone));
            if (n <= 0)
                break;
            nDone += n;
        }
        ::_exit(0);
    }
    ::close(arrPipe[1]);
    QByteArray in;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(arrPipe[0], buffer, sizeof buffer)) > 0)
        in.append(buffer, n);
    ::close(arrPipe[0]);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    SChildResult result;
    const qsizetype nLine = in.indexOf('\n');
    result.bFinished = WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 && nLine > 0;
    if (result.bFinished)
    {
        result.nPeakGrowthKb = in.left(nLine).toLong();
        result.strSummary = QString::fromUtf8(in.mid(nLine + 1));
    }
    return result;
}

// The budget lets a few tens of MiB through; the faults these files showed went to
// hundreds of MiB or more.
constexpr long kPeakLimitKb = 48 * 1024;

void ExpectSmallPeak(const SChildResult& result)
{
#ifdef KARVELLO_ASAN
    (void)result; // the sanitizer's own bookkeeping makes the figure meaningless
#else
    EXPECT_LT(result.nPeakGrowthKb, kPeakLimitKb);
    testing::Test::RecordProperty("peakGrowthKb", int(result.nPeakGrowthKb));
#endif
}

// "name(length of the name):diagnoses" per system, then the VIN and the descriptions' lengths.
QString Outline(const CXmlDocDtc& doc)
{
    QStringList arr;
    for (const CXmlSystem& system : doc.m_arrSystem)
    {
        QStringList arrLengths;
        for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
            for (const CXmlDtc& dtc : diagnosis.m_arrDtc)
                arrLengths << dtc.m_strCode + "~" + QString::number(dtc.m_strDescription.size());
        arr << QStringLiteral("%1(%2):%3%4")
                   .arg(system.m_strName.left(8))
                   .arg(system.m_strName.size())
                   .arg(system.m_arrDiagnosis.size())
                   .arg(arrLengths.isEmpty() ? QString() : "=" + arrLengths.join(','));
    }
    return doc.m_strCreationDate + "|" + doc.m_strVIN + "|" + arr.join(' ');
}

QString LoadOutline(const QString& strFile)
{
    CXmlDocDtc doc(kBadDir + strFile);
    const bool bLoaded = doc.Load();
    return (bLoaded ? "true|" : "false|") + Outline(doc);
}

// The first of two declarations counts; its 12 million characters end the reading at the
// budget, inside the description, which is therefore not read.
TEST(BadFiles, EntityDeclaredTwiceEndsAtTheBudget)
{
    const SChildResult result = RunInChild([] { return LoadOutline("entity-declared-twice.xml"); });
    ASSERT_TRUE(result.bFinished);
    EXPECT_EQ(result.strSummary, "true|2026-01-02T03:04:05||A(1):1=P0101~0");
    ExpectSmallPeak(result);
}

// Each system would get a default name of a million characters: the budget lets the
// first few through, whole, and ends the reading there.
TEST(BadFiles, DefaultAttributeValueCopiedIntoEveryElement)
{
    const SChildResult result = RunInChild(
        []
        {
            CXmlDocDtc doc(kBadDir + "attribute-default-bomb.xml");
            const bool bLoaded = doc.Load();
            QStringList arr = {bLoaded ? "true" : "false", QString::number(doc.m_arrSystem.size())};
            for (const CXmlSystem& system : doc.m_arrSystem)
            {
                if (system.m_strName != QString(1000000, u'a') || system.m_arrDiagnosis.size() != 1)
                    arr << "bad system";
            }
            return arr.join(' ');
        });
    ASSERT_TRUE(result.bFinished);
    const QStringList arr = result.strSummary.split(' ');
    ASSERT_EQ(arr.size(), 2) << result.strSummary.toStdString();
    EXPECT_EQ(arr[0], "true");
    const int nSystems = arr[1].toInt();
    EXPECT_GE(nSystems, 4);
    EXPECT_LE(nSystems, 9); // 8 Mi characters of budget, a million each
    ExpectSmallPeak(result);
}

// A long entity and many ordinary references are no bomb: everything loads.
TEST(BadFiles, LongEntityAndManyReferencesLoadWhole)
{
    EXPECT_EQ(LoadOutline("long-entity-many-references.xml"), "true||KVL0123456789|A(1):1 Z(1):1");
}

// An entity of 9000 characters used once loads whole, and so does what follows it.
TEST(BadFiles, EntityOf9000CharactersLoadsWhole)
{
    EXPECT_EQ(LoadOutline("entity-9000-characters.xml"), "true|||A(1):1=P1~9000 B(1):1");
}

// Shift_JIS without a declaration reads as UTF-8 up to its first non-ASCII byte.
TEST(BadFiles, InvalidByteKeepsWhatCameBefore)
{
    EXPECT_EQ(LoadOutline("shift-jis-undeclared.xml"), "true|2026-01-02T03:04:05||A(1):1");

    CXmlDocCompanyInfo company;
    company.m_strFilePath = kBadDir + "company-shift-jis-undeclared.cix";
    EXPECT_TRUE(company.Load());
    EXPECT_EQ(company.m_strName, "Karvello");
    EXPECT_TRUE(company.m_strPerson.isEmpty());
    EXPECT_TRUE(company.m_strTel.isEmpty());
}

// A bad byte deep in a file loses nothing of the blocks before it, nor of its own block.
TEST(BadFiles, InvalidByteLateInALargeFile)
{
    QByteArray xml = "<Report>";
    for (int i = 0; i < 5000; ++i)
        xml += "<System name='S" + QByteArray::number(i) + "'><Diagnosis/></System>\n";
    xml += "<System name='\xff'><Diagnosis/></System></Report>";
    CXmlDocDtc doc;
    EXPECT_TRUE(doc.LoadData(xml));
    ASSERT_EQ(doc.m_arrSystem.size(), 5000);
    EXPECT_EQ(doc.m_arrSystem.last().m_strName, "S4999");
}

// Text longer than a block arrives in pieces; the reader hands it out as one value.
TEST(BadFiles, TextAcrossBlocksIsOneValue)
{
    const QString strLong = QString(300000, u'診') + QStringLiteral(" &<> ") + QString(1000, u'x');
    QByteArray xml = "<Report><System name='A'><Diagnosis><DTC><Description>";
    xml += strLong.toHtmlEscaped().toUtf8();
    xml += "</Description></DTC></Diagnosis></System></Report>";
    CXmlDocDtc doc;
    ASSERT_TRUE(doc.LoadData(xml));
    ASSERT_EQ(doc.m_arrSystem.size(), 1);
    EXPECT_EQ(doc.m_arrSystem[0].m_arrDiagnosis[0].m_arrDtc[0].m_strDescription, strLong);

    // Cut inside that text: the fault code is there, its description is not.
    ASSERT_TRUE(doc.LoadData(xml.left(xml.size() / 2)));
    ASSERT_EQ(doc.m_arrSystem.size(), 1);
    EXPECT_TRUE(doc.m_arrSystem[0].m_arrDiagnosis[0].m_arrDtc[0].m_strDescription.isEmpty());
}

struct SStopCase
{
    const char* pszName;
    const char* pszEncoding;
    QByteArray bad; // bytes that do not decode in it
};

class EncodedStop : public testing::TestWithParam<SStopCase>
{
};

// A declared encoding reads up to its first undecodable byte; what stands before it stays.
TEST_P(EncodedStop, KeepsWhatCameBefore)
{
    const SStopCase& c = GetParam();
    QStringEncoder encoder(c.pszEncoding);
    ASSERT_TRUE(encoder.isValid());
    auto encode = [&encoder](const QString& str) { return QByteArray(encoder.encode(str)); };
    QByteArray xml =
        encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<Report><System name=\"吸気系\">"
                              "<Diagnosis/></System><System name=\"点火")
                   .arg(QLatin1String(c.pszEncoding)));
    xml += c.bad;
    xml += encode(QStringLiteral("系\"><Diagnosis/></System></Report>"));
    CXmlDocDtc doc;
    EXPECT_TRUE(doc.LoadData(xml));
    ASSERT_EQ(doc.m_arrSystem.size(), 1);
    EXPECT_EQ(doc.m_arrSystem[0].m_strName, QStringLiteral("吸気系"));
}

const SStopCase s_arrStopCases[] = {
    {"ShiftJis", "Shift_JIS", "\x81\x20"}, {"Cp932", "windows-31j", "\xa0"},
    {"EucJp", "EUC-JP", "\xa4\x21"},       {"Iso2022Jp", "ISO-2022-JP", "\x1b$Bxx\x1b(B"},
    {"Utf8", "UTF-8", "\xc3\x28"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EncodedStop, testing::ValuesIn(s_arrStopCases),
                         [](const testing::TestParamInfo<SStopCase>& caseInfo)
                         { return caseInfo.param.pszName; });

// A byte that does not decode, in a block the reader hands out over several batches:
// nothing after it is read, not even what the next block (64 KiB on) starts with.
TEST(BadFiles, NothingAfterAnUndecodableByteIsRead)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n<Report>";
    for (int i = 0; i < 1200; ++i)
        xml += "<System name='S" + QByteArray::number(i) + "'><Diagnosis/></System>\n";
    xml += "\x1b$Bxx\x1b(B"; // no JIS X 0208 character
    xml += QByteArray(64 * 1024 - xml.size(), ' ');
    xml += "<System name='after'><Diagnosis/></System></Report>";
    CXmlDocDtc doc;
    EXPECT_TRUE(doc.LoadData(xml));
    ASSERT_EQ(doc.m_arrSystem.size(), 1200);
    EXPECT_EQ(doc.m_arrSystem.last().m_strName, "S1199");
    EXPECT_FALSE(doc.m_readEnd.bReachedEnd);
    EXPECT_EQ(doc.m_readEnd.nLine, 1202);
}

// Where a load stopped, as the loader keeps it: the end, or a place in the file.
QString ReadEndText(const SXmlReadEnd& end)
{
    if (end.bReachedEnd)
        return QStringLiteral("end");
    return end.nLine > 0 ? QStringLiteral("%1:%2").arg(end.nLine).arg(end.nColumn)
                         : QStringLiteral("nowhere");
}

// Inputs that once made a loader fuzzer fail (data/fuzz, see its README): each loads
// through every loader, from the file and from memory alike, to a result and a place
// where reading stopped, without a crash and without growing past the budget.
TEST(FuzzFindings, EachLoadsThroughEveryLoader)
{
    const QDir dir(QStringLiteral(KARVELLO_TEST_DATA "/fuzz"));
    QStringList arrFiles = dir.entryList(QDir::Files, QDir::Name);
    arrFiles.removeAll(QStringLiteral("README"));
    ASSERT_FALSE(arrFiles.isEmpty());
    for (const QString& strFile : arrFiles)
    {
        SCOPED_TRACE(strFile.toStdString());
        const QString strPath = dir.filePath(strFile);
        const SChildResult result = RunInChild(
            [&strPath]
            {
                QFile file(strPath);
                const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                QStringList arr;
                auto note = [&arr](bool bLoaded, const SXmlReadEnd& end)
                { arr << QString::number(bLoaded) + "@" + ReadEndText(end); };
                CXmlDocDtc diagnosis(strPath);
                note(diagnosis.Load(), diagnosis.m_readEnd);
                note(diagnosis.LoadData(data), diagnosis.m_readEnd);
                CXmlDocCompanyInfo company;
                company.m_strFilePath = strPath;
                note(company.Load(), company.m_readEnd);
                note(company.LoadData(data), company.m_readEnd);
                CXmlDocVehicleInfo vehicle(strPath);
                note(vehicle.Load(), vehicle.m_readEnd);
                note(vehicle.LoadData(data), vehicle.m_readEnd);
                return arr.join(' ');
            });
        ASSERT_TRUE(result.bFinished);
        const QStringList arr = result.strSummary.split(' ');
        ASSERT_EQ(arr.size(), 6) << result.strSummary.toStdString();
        for (int i = 0; i < arr.size(); i += 2)
        {
            EXPECT_EQ(arr[i], arr[i + 1]) << "file and memory differ";
            EXPECT_FALSE(arr[i].endsWith("nowhere")) << "stopped at no place";
        }
        ExpectSmallPeak(result);
    }
}
} // namespace
