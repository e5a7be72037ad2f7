/*
 * Checks how CXmlDocDtc turns a diagnosis report into systems, diagnoses and fault codes, and how
 * ParseXmlInteger reads numbers. The first tests load a file from the data folder through Load,
 * the later ones hand bytes straight to LoadData. For the table of small reports, Summary flattens
 * the loaded tree to one string, so that a case compares the whole content at once, also after a
 * load that returned false. The integer tests need no document.
 */
#include "XmlDocDtc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
const QString kDataDir = QStringLiteral(KARVELLO_TEST_DATA);

TEST(DiagnosisDocument, ReadsAWholeReport)
{
    CXmlDocDtc doc(kDataDir + "/diagnosis-basic.xml");
    ASSERT_TRUE(doc.Load());
    EXPECT_EQ(doc.m_strCreationDate, "2019-03-05T09:07:00");
    EXPECT_EQ(doc.m_strManufacturer, "Karvello Motors");
    EXPECT_EQ(doc.m_strVIN, "KMX1234567890");
    // Asserted, not expected: with fewer systems the indexing below would run out of range.
    ASSERT_EQ(doc.m_arrSystem.size(), 2);
    const CXmlSystem& a = doc.m_arrSystem[0];
    EXPECT_EQ(a.m_strName, "A");
    ASSERT_EQ(a.m_arrDiagnosis.size(), 1);
    EXPECT_EQ(a.m_arrDiagnosis[0].m_nNo, 1);
    EXPECT_EQ(a.m_arrDiagnosis[0].m_nCount, 2);
    ASSERT_EQ(a.m_arrDiagnosis[0].m_arrDtc.size(), 2);
    const CXmlDtc& dtc = a.m_arrDiagnosis[0].m_arrDtc[1];
    EXPECT_EQ(dtc.m_nNo, 2);
    EXPECT_EQ(dtc.m_strType, "past");
    EXPECT_EQ(dtc.m_strCode, "P0200");
    EXPECT_EQ(dtc.m_strDescription, QStringLiteral("インジェクタ回路"));
    EXPECT_EQ(doc.m_arrSystem[1].m_strName, "B");
    EXPECT_EQ(doc.m_arrSystem[1].m_arrDiagnosis.size(), 1);
    EXPECT_TRUE(doc.m_arrSystem[1].m_arrDiagnosis[0].m_arrDtc.isEmpty());
    EXPECT_EQ(doc.CountDiagnoses(), 2);

    // A second load starts afresh.
    ASSERT_TRUE(doc.Load());
    // Still 2 and not 4: the systems of the first load are gone.
    EXPECT_EQ(doc.m_arrSystem.size(), 2);
    EXPECT_EQ(doc.m_strFilePath, kDataDir + "/diagnosis-basic.xml");
}

TEST(DiagnosisDocument, MissingFileFailsAndLeavesTheDocumentEmpty)
{
    // Filled by a good load first, since only then do the empty fields below show that the failed
    // load cleared them.
    CXmlDocDtc doc(kDataDir + "/diagnosis-basic.xml");
    ASSERT_TRUE(doc.Load());
    doc.m_strFilePath = kDataDir + "/no-such-file.xml";
    EXPECT_FALSE(doc.Load());
    EXPECT_TRUE(doc.m_arrSystem.isEmpty());
    EXPECT_TRUE(doc.m_strCreationDate.isEmpty());
    EXPECT_FALSE(CXmlDocDtc().Load());
}

// Summary of a loaded document: systems separated by '|', each "name:" and its
// diagnoses separated by ';', each "no/count=" and its fault codes "code~description".
QString Summary(const CXmlDocDtc& doc)
{
    // Numbers the report leaves out print as 0: system A with one diagnosis of count 3 and the
    // codes 1 and 2, both without descriptions, gives A:0/3=1~,2~.
    QStringList arrSystems;
    for (const CXmlSystem& system : doc.m_arrSystem)
    {
        QStringList arrDiagnoses;
        for (const CXmlDiagnosis& diagnosis : system.m_arrDiagnosis)
        {
            QStringList arrDtcs;
            for (const CXmlDtc& dtc : diagnosis.m_arrDtc)
                arrDtcs << dtc.m_strCode + "~" + dtc.m_strDescription;
            arrDiagnoses << QStringLiteral("%1/%2=").arg(diagnosis.m_nNo).arg(diagnosis.m_nCount) +
                                arrDtcs.join(',');
        }
        arrSystems << system.m_strName + ":" + arrDiagnoses.join(';');
    }
    return arrSystems.join('|');
}

// One report and what loading it must give. The summary is checked for failing loads too, where it
// holds what had been read up to the element that failed.
struct SLoadCase
{
    const char* pszName;
    const char* pszXml;
    bool bResult;
    const char* pszSummary;
};

class DiagnosisLoad : public testing::TestWithParam<SLoadCase>
{
};

TEST_P(DiagnosisLoad, GivesResultAndContent)
{
    const SLoadCase& c = GetParam();
    CXmlDocDtc doc;
    EXPECT_EQ(doc.LoadData(QByteArray(c.pszXml)), c.bResult);
    EXPECT_EQ(Summary(doc), QString::fromUtf8(c.pszSummary));
}

// A load returns true for input that is empty, not XML or cut off, and keeps what came before the
// break. False comes from an element out of place: a Diagnosis before the first System, a DTC
// without a Diagnosis, or non-empty Code or Description text with no DTC since the latest System.
// End tags do not count, so in NestingIsNotRead the Y after the system's end overwrites X in its
// DTC. A new System does count: in DescriptionAfterSystemWithoutDtc the text is not given to A's
// DTC.
const SLoadCase s_arrLoadCases[] = {
    {"EmptyFile", "", true, ""},
    {"NotXml", "PK\x03\x04 binary \xff\xfe\x00 stuff", true, ""},
    {"NoKnownElements", "<Other><Thing>t</Thing></Other>", true, ""},
    {"BreaksOffInsideSecondDtc",
     "<Report><System name='A'><Diagnosis><DTC><Code>C1</Code><Description>D1</Description></DTC>"
     "<DTC><Code>C2</Code><Descr",
     true, "A:0/0=C1~D1,C2~"},
    {"DiagnosisBeforeSystem", "<Report><Diagnosis/><System name='A'/></Report>", false, ""},
    {"DtcWithoutDiagnosis", "<Report><System name='A'><DTC/></System></Report>", false, "A:"},
    {"CodeTextBeforeFirstDtc",
     "<Report><System name='A'><Diagnosis><Code>X</Code></Diagnosis></System></Report>", false, "A:0/0="},
    {"EmptyCodeBeforeFirstDtcIsFine",
     "<Report><System name='A'><Diagnosis><Code></Code><Code/></Diagnosis></System></Report>", true,
     "A:0/0="},
    {"DescriptionAfterSystemWithoutDtc",
     "<Report><System name='A'><Diagnosis><DTC/></Diagnosis></System><System name='B'/>"
     "<Description>x</Description></Report>",
     false, "A:0/0=~|B:"},
    {"DiagnosisAfterSystemEndBelongsToIt",
     "<Report><System name='A'/><Diagnosis no='5'/><System name='B'><Diagnosis no='6'/></System></Report>",
     true, "A:5/0=|B:6/0="},
    {"RootNameNotTested", "<Anything><System name='S'><Diagnosis/></System></Anything>", true, "S:0/0="},
    {"CountNotComparedWithDtcs",
     "<Report><System name='A'><Diagnosis count='3'><DTC><Code>1</Code></DTC><DTC><Code>2</Code></DTC>"
     "</Diagnosis></System></Report>",
     true, "A:0/3=1~,2~"},
    {"SystemWithoutName", "<Report><System><Diagnosis/></System></Report>", true, ":0/0="},
    {"CodeKeepsSurroundingSpaces",
     "<Report><System name='A'><Diagnosis><DTC><Code> P0100 </Code></DTC></Diagnosis></System></Report>",
     true, "A:0/0= P0100 ~"},
    {"LastTextNodeStands",
     "<Report><System name='A'><Diagnosis><DTC><Description>one<!--c-->two<![CDATA[cdata]]></Description>"
     "</DTC></Diagnosis></System></Report>",
     true, "A:0/0=~two"},
    {"NestingIsNotRead",
     "<Report><System name='A'><Diagnosis><DTC><Code>X</Code></DTC></Diagnosis></System>"
     "<Code>Y</Code></Report>",
     true, "A:0/0=Y~"},
    {"NamespacePrefixIgnored",
     "<r:Report xmlns:r='urn:r'><r:System name='A'><r:Diagnosis r:no='9' no='2'/></r:System></r:Report>",
     true, "A:2/0="},
    {"InternalEntityExpanded",
     "<!DOCTYPE Report [<!ENTITY eng 'エンジン'>]><Report><System name='A'><Diagnosis><DTC>"
     "<Description>&eng;故障</Description></DTC></Diagnosis></System></Report>",
     true, "A:0/0=~エンジン故障"},
    {"DeeplyNested", "<a><a><a><a><a><a><a><a><a><a><System name='deep'><Diagnosis/></System>", true,
     "deep:0/0="},
};

// Each name becomes part of a test's name, so a new case needs one that is unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DiagnosisLoad, testing::ValuesIn(s_arrLoadCases),
                         [](const testing::TestParamInfo<SLoadCase>& caseInfo)
                         { return caseInfo.param.pszName; });

TEST(DiagnosisDocument, LaterCreationDateStandsAndManufacturerIsAnAttribute)
{
    CXmlDocDtc doc;
    // The spaces around M must survive, and the element's own text is ignored.
    ASSERT_TRUE(
        doc.LoadData("<Report><CreationDate>first</CreationDate><Manufacturer name=' M '>text</Manufacturer>"
                     "<CreationDate>second</CreationDate><VIN>V</VIN></Report>"));
    EXPECT_EQ(doc.m_strCreationDate, "second");
    EXPECT_EQ(doc.m_strManufacturer, " M ");
    EXPECT_EQ(doc.m_strVIN, "V");
}

TEST(DiagnosisDocument, DtcAttributes)
{
    CXmlDocDtc doc;
    ASSERT_TRUE(doc.LoadData("<Report><System name='A'><Diagnosis no='1' count='1'>"
                             "<DTC no='７' type='履歴'/></Diagnosis></System></Report>"));
    const CXmlDtc& dtc = doc.m_arrSystem[0].m_arrDiagnosis[0].m_arrDtc[0];
    EXPECT_EQ(dtc.m_nNo, 7);
    EXPECT_EQ(dtc.m_strType, QStringLiteral("履歴"));
}

TEST(DiagnosisDocument, ManySystemsAndCodes)
{
    // 300 systems with 20 codes each make 6000 DTC elements. No count attribute is given, so
    // CountDiagnoses must get its 300 from the diagnoses themselves.
    QByteArray data = "<Report>";
    for (int s = 0; s < 300; ++s)
    {
        data += "<System name='S" + QByteArray::number(s) + "'><Diagnosis no='1'>";
        for (int d = 0; d < 20; ++d)
            data += "<DTC><Code>P" + QByteArray::number(d) + "</Code><Description>x</Description></DTC>";
        data += "</Diagnosis></System>";
    }
    data += "</Report>";
    CXmlDocDtc doc;
    ASSERT_TRUE(doc.LoadData(data));
    ASSERT_EQ(doc.m_arrSystem.size(), 300);
    EXPECT_EQ(doc.m_arrSystem[299].m_strName, "S299");
    EXPECT_EQ(doc.m_arrSystem[299].m_arrDiagnosis[0].m_arrDtc.size(), 20);
    EXPECT_EQ(doc.CountDiagnoses(), 300);
}

struct SIntegerCase
{
    const char16_t* pszText;
    qint32 nExpected;
};

TEST(ParseXmlInteger, ReadsSignedDecimalsWithClamping)
{
    // Leading white space is skipped, a sign counts only right before a digit, and reading ends at
    // the first other character, so 12x gives 12 and "- 1" gives 0. Without a digit the result is
    // 0. Past the 32-bit range the value stays at the nearer end: 2147483648 gives 2147483647.
    // Leading zeros do not bring a long number to that limit.
    const SIntegerCase arrCases[] = {
        {u"12", 12},
        {u"-7", -7},
        {u"+5", 5},
        {u"abc", 0},
        {u"", 0},
        {u"-", 0},
        {u" 12x", 12},
        {u"\t\n 3", 3},
        {u"99999999999", 2147483647},
        {u"2147483647", 2147483647},
        {u"2147483648", 2147483647},
        {u"-2147483648", -2147483648},
        {u"-2147483649", -2147483648},
        {u"-99999999999999999999999999", -2147483648},
        {u"0000000000000000000042", 42},
        {u"１２", 12},  // fullwidth
        {u"٣٤", 34},    // Arabic-Indic
        {u"۵", 5},      // extended Arabic-Indic
        {u"४२", 42},    // Devanagari
        {u"๙", 9},      // Thai
        {u"၁", 1},      // Myanmar
        {u"᠑", 1},      // Mongolian
        {u"1２٣", 123}, // mixed blocks
        {u"1 2", 1},
        {u"- 1", 0},
        {u"²", 0}, // superscript is not a decimal digit here
    };
    for (const SIntegerCase& c : arrCases)
        EXPECT_EQ(ParseXmlInteger(QStringView(c.pszText)), c.nExpected)
            << QString::fromUtf16(c.pszText).toStdString();
}

TEST(ParseXmlInteger, EveryDigitBlockCounts)
{
    // The zero of each block; its other nine digits follow it directly, which the offsets below
    // rely on.
    const char16_t arrZeros[] = {u'0',   0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0C66,
                                 0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10};
    for (const char16_t chZero : arrZeros)
    {
        // Nine, then one: for 0x0660 the text is 0x0669 0x0661, and 9 * 10 + 1 = 91.
        const char16_t text[] = {char16_t(chZero + 9), char16_t(chZero + 1), 0};
        EXPECT_EQ(ParseXmlInteger(QStringView(text)), 91) << int(chZero);
        // The character after the nine, for ASCII the colon, is no digit, so a block taken one too
        // wide shows here.
        const char16_t after[] = {char16_t(chZero + 10), 0};
        EXPECT_EQ(ParseXmlInteger(QStringView(after)), 0) << int(chZero);
    }
}
} // namespace
