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

#include "ChildRun.h"

namespace
{
const QString kBadDir = QStringLiteral(KARVELLO_TEST_DATA "/bad/");

// The budget lets a few tens of MiB through; the faults these files showed went to
// hundreds of MiB or more.
constexpr long kPeakLimitKb = 48 * 1024;

void ExpectSmallPeak(const SChildResult& result)
{
    EXPECT_LT(result.nPeakGrowthKb, kPeakLimitKb);
    testing::Test::RecordProperty("peakGrowthKb", int(result.nPeakGrowthKb));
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
    ASSERT_TRUE(result.bFinished) << ChildEnd(result);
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
    ASSERT_TRUE(result.bFinished) << ChildEnd(result);
    const QStringList arr = result.strSummary.split(' ');
    ASSERT_EQ(arr.size(), 2) << result.strSummary.toStdString();
    EXPECT_EQ(arr[0], "true");
    const int nSystems = arr[1].toInt();
    EXPECT_GE(nSystems, 4);
    EXPECT_LE(nSystems, 9); // 8 Mi characters of budget, a million each
    ExpectSmallPeak(result);
}

// A file of a few tens of KB whose references each expand to many small fault codes,
// directly or through nested entities, with or without text of the file's own between
// them: each fault code costs far more in memory than its bytes, and reading ends at the
// budget, short of the end, with a document of bounded size.
TEST(BadFiles, EntitiesOfManySmallFaultCodesEndAtTheBudget)
{
    const struct
    {
        const char* pszName;
        QByteArray entities; // declarations; "e" is the one referenced
        const char* pszReference;
        int nReferences;
    } arrCases[] = {
        {"elements, a line each", "<!ENTITY e \"" + QByteArray("<DTC/>").repeated(4000) + "\">", "&e;\n",
         350},
        {"elements, back to back", "<!ENTITY e \"" + QByteArray("<DTC/>").repeated(4000) + "\">", "&e;", 350},
        {"attributes",
         "<!ENTITY e \"" + QByteArray("<DTC no='1' type='a'/><DTC no='2' type='b'/>").repeated(600) + "\">",
         "&e;\n", 350},
        {"nested entities",
         "<!ENTITY a \"" + QByteArray("<DTC/>").repeated(10) + "\"><!ENTITY b \"" +
             QByteArray("&a;").repeated(10) + "\"><!ENTITY e \"" + QByteArray("&b;").repeated(10) + "\">",
         "&e;\n", 6000},
    };
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.pszName);
        const QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE Report [" + c.entities +
                               "]>\n<Report><System name='x'><Diagnosis no='1'>\n" +
                               QByteArray(c.pszReference).repeated(c.nReferences) +
                               "</Diagnosis></System>\n<System name='y'><Diagnosis/></System></Report>\n";
        ASSERT_LT(xml.size(), 32 * 1024);
        const SChildResult result = RunInChild(
            [&xml]
            {
                CXmlDocDtc doc;
                const bool bLoaded = doc.LoadData(xml);
                qsizetype nCodes = 0;
                for (const CXmlSystem& system : doc.m_arrSystem)
                    for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
                        nCodes += diagnosis.m_arrDtc.size();
                return QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(bLoaded)
                    .arg(doc.m_arrSystem.size())
                    .arg(doc.m_readEnd.bReachedEnd)
                    .arg(doc.m_readEnd.nLine > 0)
                    .arg(nCodes);
            });
        ASSERT_TRUE(result.bFinished) << ChildEnd(result);
        const QStringList arr = result.strSummary.split(' ');
        ASSERT_EQ(arr.size(), 5) << result.strSummary.toStdString();
        // Loaded as a file that goes wrong part of the way, stopping at a line.
        EXPECT_EQ(arr.mid(0, 4).join(' '), "1 1 0 1");
        const qsizetype nCodes = arr[4].toLongLong();
        EXPECT_GT(nCodes, 0);
        EXPECT_LT(nCodes, 100000);
        ExpectSmallPeak(result);
    }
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

// Where a load stopped, by line: "to the end", or "stops at line L".
QString ReadEndText(const SXmlReadEnd& end)
{
    if (end.bReachedEnd)
        return QStringLiteral("to the end");
    return end.nLine > 0 ? QStringLiteral("stops at line %1").arg(end.nLine)
                         : QStringLiteral("stops nowhere");
}

QString Loaded(bool bLoaded, const SXmlReadEnd& end)
{
    return (bLoaded ? QStringLiteral("true, ") : QStringLiteral("false, ")) + ReadEndText(end);
}

// What a loader made of a file, in one line: the result, where reading stopped, and what
// the document holds.
QString DiagnosisLine(CXmlDocDtc& doc, bool bLoaded)
{
    qsizetype nDiagnoses = 0;
    qsizetype nCodes = 0;
    QString strLastCode;
    for (const CXmlSystem& system : doc.m_arrSystem)
        for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
        {
            ++nDiagnoses;
            nCodes += diagnosis.m_arrDtc.size();
            if (!diagnosis.m_arrDtc.isEmpty())
                strLastCode = diagnosis.m_arrDtc.last().m_strCode;
        }
    QString str = QStringLiteral("diagnosis: %1; %2 systems, %3 diagnoses, %4 codes")
                      .arg(Loaded(bLoaded, doc.m_readEnd))
                      .arg(doc.m_arrSystem.size())
                      .arg(nDiagnoses)
                      .arg(nCodes);
    if (!doc.m_arrSystem.isEmpty())
        str += QStringLiteral("; last system '%1'").arg(doc.m_arrSystem.last().m_strName.left(20));
    if (!strLastCode.isEmpty())
        str += QStringLiteral("; last code '%1'").arg(strLastCode.left(20));
    return str;
}

// The names of the fields that hold text.
QString Filled(std::initializer_list<std::pair<const char*, const QString*>> arrFields)
{
    QStringList arr;
    for (const auto& [pszName, pstr] : arrFields)
        if (!pstr->isEmpty())
            arr << QLatin1String(pszName);
    return arr.isEmpty() ? QStringLiteral("no field") : arr.join(',');
}

QString CompanyLine(const CXmlDocCompanyInfo& doc, bool bLoaded)
{
    const QString strLogo =
        doc.HasLogo() ? QStringLiteral("logo %1x%2").arg(doc.LogoSize().width()).arg(doc.LogoSize().height())
                      : QStringLiteral("no logo");
    return QStringLiteral("company: %1; %2; %3")
        .arg(Loaded(bLoaded, doc.m_readEnd),
             Filled({{"Name", &doc.m_strName},
                     {"Person", &doc.m_strPerson},
                     {"ZipCode", &doc.m_strZipCode},
                     {"Address", &doc.m_strAddress},
                     {"Tel", &doc.m_strTel},
                     {"Fax", &doc.m_strFax},
                     {"EMail", &doc.m_strEMail},
                     {"Tester", &doc.m_strTester}}),
             strLogo);
}

QString VehicleLine(const CXmlDocVehicleInfo& doc, bool bLoaded)
{
    return QStringLiteral("vehicle: %1; %2")
        .arg(Loaded(bLoaded, doc.m_readEnd), Filled({{"CustomerName", &doc.m_strCustomerName},
                                                     {"VehicleMaker", &doc.m_strVehicleMaker},
                                                     {"VehicleName", &doc.m_strVehicleName},
                                                     {"RegistrationNumber", &doc.m_strRegistrationNumber},
                                                     {"ChassisNumber", &doc.m_strChassisNumber},
                                                     {"VehicleModel", &doc.m_strVehicleModel}}));
}

// Inputs that once made a loader or its fuzzer fail (data/fuzz, see its README), each with
// what every loader must make of it (NAME.expected): loaded from the file and from memory
// alike, in a child that ends normally (so that the sanitizer build's leak check looks) and
// stays within the memory bound.
TEST(FuzzFindings, EachLoadsAsExpectedThroughEveryLoader)
{
    const QDir dir(QStringLiteral(KARVELLO_TEST_DATA "/fuzz"));
    QStringList arrFiles = dir.entryList(QDir::Files, QDir::Name);
    arrFiles.removeAll(QStringLiteral("README"));
    arrFiles.removeIf([](const QString& strFile) { return strFile.endsWith(u".expected"); });
    ASSERT_FALSE(arrFiles.isEmpty());
    for (const QString& strFile : arrFiles)
    {
        SCOPED_TRACE(strFile.toStdString());
        const QString strPath = dir.filePath(strFile);
        QFile expected(strPath + QStringLiteral(".expected"));
        ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << "each finding says what it must load as";
        const QString strExpected = QString::fromUtf8(expected.readAll()).trimmed();
        const SChildResult result = RunInChild(
            [&strPath]
            {
                QFile file(strPath);
                const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                QStringList arr;
                auto both = [&arr](const QString& strFromFile, const QString& strFromMemory) {
                    arr << (strFromFile == strFromMemory ? strFromFile
                                                         : strFromFile + " | in memory: " + strFromMemory);
                };
                CXmlDocDtc diagnosis(strPath);
                bool bLoaded = diagnosis.Load();
                const QString strDiagnosis = DiagnosisLine(diagnosis, bLoaded);
                bLoaded = diagnosis.LoadData(data);
                both(strDiagnosis, DiagnosisLine(diagnosis, bLoaded));
                CXmlDocCompanyInfo company;
                company.m_strFilePath = strPath;
                bLoaded = company.Load();
                const QString strCompany = CompanyLine(company, bLoaded);
                bLoaded = company.LoadData(data);
                both(strCompany, CompanyLine(company, bLoaded));
                CXmlDocVehicleInfo vehicle(strPath);
                bLoaded = vehicle.Load();
                const QString strVehicle = VehicleLine(vehicle, bLoaded);
                bLoaded = vehicle.LoadData(data);
                both(strVehicle, VehicleLine(vehicle, bLoaded));
                return arr.join('\n');
            });
        ASSERT_TRUE(result.bFinished) << ChildEnd(result);
        EXPECT_EQ(result.strSummary.toStdString(), strExpected.toStdString());
        ExpectSmallPeak(result);
    }
}
} // namespace
