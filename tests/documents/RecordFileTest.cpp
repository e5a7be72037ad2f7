/*
 * Round-trips company and vehicle records through XML files and pins down what a load takes from
 * damaged, foreign or oddly encoded input. Values flattens a document into a string list, so a
 * test compares a whole record at once. The case structs feed parameterised suites: two load from
 * memory, while the last writes a real file, loads it and saves over it. Other tests make a save
 * fail through permissions, impossible paths or a file size limit. The tables at namespace scope
 * copy constants while being initialised, in order of definition, so a constant has to stand above
 * the table that uses it.
 */
#include "FileSave.h"
#include "XmlDocCompanyInfo.h"
#include "XmlDocVehicleInfo.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileBytes.h"

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
// The order is a contract: Fill, the expected lists of the company cases and arrNames in
// FieldValue all count on it. A new member has to take the same place in each of them, or
// comparisons pair the wrong fields.
QStringList Values(const CXmlDocCompanyInfo& doc)
{
    return {doc.m_strName, doc.m_strPerson, doc.m_strZipCode, doc.m_strAddress,
            doc.m_strTel,  doc.m_strFax,    doc.m_strEMail,   doc.m_strTester};
}

// CustomerName has to stay first, because IsToldAndKeptBeforeASave checks vehicle files through
// Values(doc).first().
QStringList Values(const CXmlDocVehicleInfo& doc)
{
    return {doc.m_strCustomerName,       doc.m_strVehicleMaker,  doc.m_strVehicleName,
            doc.m_strRegistrationNumber, doc.m_strChassisNumber, doc.m_strVehicleModel};
}

// The inverse of Values for a company. The list must hold at least eight entries, since operator[]
// requires a valid index.
void Fill(CXmlDocCompanyInfo& doc, const QStringList& arr)
{
    doc.m_strName = arr[0];
    doc.m_strPerson = arr[1];
    doc.m_strZipCode = arr[2];
    doc.m_strAddress = arr[3];
    doc.m_strTel = arr[4];
    doc.m_strFax = arr[5];
    doc.m_strEMail = arr[6];
    doc.m_strTester = arr[7];
}

// GoogleTest builds a new fixture for each test, and QTemporaryDir removes its folder when
// destroyed, so fixed names such as car.vix do not collide between tests.
class RecordFiles : public testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with paths
    // from a directory that could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const char* pszName) const { return m_dir.filePath(QString::fromUtf8(pszName)); }
    QTemporaryDir m_dir;
};

TEST_F(RecordFiles, CompanySaveReadsBackEveryValue)
{
    // Each awkward value tests one thing: markup characters need escaping, outer spaces and an
    // inner tab must survive, and "]]>" must not upset the text. The fourth value, Address, is a
    // null string, which the check for an empty element below relies on.
    const QStringList arrValues = {QStringLiteral("カルヴェロ自動車 <本店> & Co."),
                                   QStringLiteral("  山田 太郎  "),
                                   QStringLiteral("123-4567"),
                                   QString(),
                                   QStringLiteral("03-1234-5678"),
                                   QStringLiteral("]]> \"quoted\" 'apos'"),
                                   QStringLiteral("info@example.jp"),
                                   QStringLiteral("Tester X-1\tv2")};
    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = Path("CompanyInfo.cix");
    Fill(doc, arrValues);
    ASSERT_TRUE(doc.Save());

    const QByteArray saved = ReadAll(doc.m_strFilePath);
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << saved.constData();
    // An empty value is written as a start and end tag pair, indented by two spaces, and not as a
    // self-closing tag.
    EXPECT_TRUE(saved.contains("\n  <Address></Address>\n")) << saved.constData();
    EXPECT_FALSE(saved.contains("/>")) << saved.constData();
    EXPECT_TRUE(saved.trimmed().endsWith("</CompanyInfo>"));

    // A second object does the reading, so the values can only have come from the file.
    CXmlDocCompanyInfo back;
    back.m_strFilePath = doc.m_strFilePath;
    ASSERT_TRUE(back.Load());
    // QString compares a null and an empty string as equal, so the null Address matches whichever
    // of the two the load leaves.
    EXPECT_EQ(Values(back), arrValues);
}

TEST_F(RecordFiles, WhitespaceOnlyValueReadsBackEmpty)
{
    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = Path("ws.cix");
    doc.m_strName = QStringLiteral("   ");
    ASSERT_TRUE(doc.Save());
    CXmlDocCompanyInfo back;
    back.m_strFilePath = doc.m_strFilePath;
    ASSERT_TRUE(back.Load());
    // Spaces around text are kept, as the Person value in the test above shows, but a value of
    // nothing except spaces comes back empty.
    EXPECT_EQ(back.m_strName, QString());
}

TEST_F(RecordFiles, VehicleSaveReadsBackEveryValue)
{
    CXmlDocVehicleInfo doc(Path("car.vix"));
    doc.m_strCustomerName = QStringLiteral("佐藤 & 鈴木");
    doc.m_strVehicleMaker = QStringLiteral("メーカー<A>");
    doc.m_strVehicleName = QString();
    doc.m_strRegistrationNumber = QStringLiteral("品川 300 あ 12-34");
    doc.m_strChassisNumber = QStringLiteral("ABC-1234567");
    doc.m_strVehicleModel = QStringLiteral("DBA-XYZ1");
    ASSERT_TRUE(doc.Save());
    // The element is spelled with a single s in "Chasis", unlike the member. Existing files carry
    // the tag as it is written, so this check catches a change of spelling that a round trip alone
    // would not notice.
    EXPECT_TRUE(
        ReadAll(doc.m_strFilePath).contains("<VehicleChasisNumber>ABC-1234567</VehicleChasisNumber>"));

    CXmlDocVehicleInfo back(doc.m_strFilePath);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(Values(back), Values(doc));
}

struct SCompanyLoadCase
{
    // Becomes part of the test's name, so it has to be unique in its table and made of letters,
    // digits and underscores only.
    const char* pszName;
    const char* pszXml;
    bool bResult;
    QStringList arrValues; // Name, Person, ZipCode, Address, Tel, Fax, EMail, Tester
};

// An empty class is enough: it ties the case type to the suite, and TEST_P reads the case through
// GetParam.
class CompanyLoad : public testing::TestWithParam<SCompanyLoadCase>
{
};

TEST_P(CompanyLoad, GivesResultAndValues)
{
    const SCompanyLoadCase& c = GetParam();
    CXmlDocCompanyInfo doc;
    doc.m_strName = QStringLiteral("stale"); // a load always starts empty
    // QByteArray built from a plain char pointer ends at the first zero byte, so a case of this
    // table cannot carry data past one. SReadEndCase holds a QByteArray for that reason.
    EXPECT_EQ(doc.LoadData(QByteArray(c.pszXml)), c.bResult);
    EXPECT_EQ(Values(doc), c.arrValues);
}

// One empty string for each member listed by Values; this is what a refused load must leave
// behind.
const QStringList kEmpty8 = {"", "", "", "", "", "", "", ""};

// Only direct children of the root count, matched by case-sensitive local name, and the last of
// two equal names stands. Input cut off after a valid root still gives true with the values read
// so far: in CutOffAfterAddress, N, P, Z and A stay although "<Te" breaks off. A wrong root, a
// DOCTYPE or input that is not XML gives false and empty values.
const SCompanyLoadCase s_arrCompanyCases[] = {
    {"OtherOrderAndExtraElements",
     "<CompanyInfo><Tester>T</Tester><Extra>x</Extra><Name>N</Name><Other></Other><Tel>1</Tel></CompanyInfo>",
     true,
     {"N", "", "", "", "1", "", "", "T"}},
    {"SelfClosingChildrenKeepTheDepth",
     "<CompanyInfo><Name/><Tel/><Fax>F</Fax><EMail>E</EMail></CompanyInfo>",
     true,
     {"", "", "", "", "", "F", "E", ""}},
    {"NestedTelIgnored",
     "<CompanyInfo><Name>N<Tel>9</Tel></Name></CompanyInfo>",
     true,
     {"N", "", "", "", "", "", "", ""}},
    {"TextDirectlyInRootIgnored",
     "<CompanyInfo>loose<Name>N</Name></CompanyInfo>",
     true,
     {"N", "", "", "", "", "", "", ""}},
    {"CutOffAfterAddress",
     "<CompanyInfo><Name>N</Name><Person>P</Person><ZipCode>Z</ZipCode><Address>A</Address><Te",
     true,
     {"N", "P", "Z", "A", "", "", "", ""}},
    {"LaterNameStands",
     "<CompanyInfo><Name>one</Name><Name>two</Name></CompanyInfo>",
     true,
     {"two", "", "", "", "", "", "", ""}},
    {"VehicleRootRefused", "<VehicleInfo><Name>N</Name></VehicleInfo>", false, kEmpty8},
    {"EmptyFile", "", false, kEmpty8},
    {"NotXml", "\x89PNG\r\n\x1a\n\x00\x00", false, kEmpty8},
    {"DoctypeRefused", "<!DOCTYPE CompanyInfo [<!ENTITY n 'N'>]><CompanyInfo><Name>&n;</Name></CompanyInfo>",
     false, kEmpty8},
    {"RootInsideAnotherElementIsNotTheRoot", "<Wrap><CompanyInfo><Name>N</Name></CompanyInfo></Wrap>", false,
     kEmpty8},
    {"PrefixedNames",
     "<c:CompanyInfo xmlns:c='urn:c'><c:Name>N</c:Name></c:CompanyInfo>",
     true,
     {"N", "", "", "", "", "", "", ""}},
    {"CaseMatters", "<CompanyInfo><name>n</name><NAME>N</NAME></CompanyInfo>", true, kEmpty8},
    {"CdataIsNotText", "<CompanyInfo><Name><![CDATA[cd]]></Name></CompanyInfo>", true, kEmpty8},
};

// The lambda replaces the numeric suffix with the case name, so a failing case can be found and
// filtered by name.
INSTANTIATE_TEST_SUITE_P(Cases, CompanyLoad, testing::ValuesIn(s_arrCompanyCases),
                         [](const testing::TestParamInfo<SCompanyLoadCase>& caseInfo)
                         { return caseInfo.param.pszName; });

// Beside its result, a load tells whether it read the whole file, and where it stopped
// when it did not; the result and the values stay as they were.
struct SReadEndCase
{
    const char* pszName;
    QByteArray data;
    bool bResult;
    // Independent of bResult: a damaged record can load with true and false here, and a foreign
    // root read to its end gives false and true.
    bool bReachedEnd;
    // Lines and columns count from 1, which leaves 0 free to mean unchecked. A zero here skips the
    // column check too.
    qint64 nLine; // where reading stopped; 0: not checked
    qint64 nColumn;
};

class CompanyReadEnd : public testing::TestWithParam<SReadEndCase>
{
};

TEST_P(CompanyReadEnd, TellsWhereReadingStopped)
{
    const SReadEndCase& c = GetParam();
    CXmlDocCompanyInfo doc;
    EXPECT_EQ(doc.LoadData(c.data), c.bResult);
    EXPECT_EQ(doc.m_readEnd.bReachedEnd, c.bReachedEnd);
    if (c.nLine > 0)
    {
        EXPECT_EQ(doc.m_readEnd.nLine, c.nLine);
        EXPECT_EQ(doc.m_readEnd.nColumn, c.nColumn);
    }
}

// UTF-32 goes through the decoding front end, which stops at a unit that does not decode.
QByteArray Utf32WithBadUnitAfterRoot()
{
    // The UTF-32 little-endian byte order mark. The length is passed because the literal contains
    // zero bytes, at which a plain conversion would stop.
    QByteArray data("\xFF\xFE\0\0", 4);
    // Each ASCII character becomes one little-endian unit: its own byte followed by three zero
    // bytes.
    for (const char c : QByteArray("<CompanyInfo><Name>N</Name></CompanyInfo>\n"))
        data += QByteArray(1, c) + QByteArray(3, '\0');
    // Read as little-endian, these bytes are 0x00110000, one past the last code point 0x10FFFF, so
    // the unit cannot be decoded.
    return data + QByteArray("\x00\x00\x11\x00", 4);
}

// The text in UTF-16 or UTF-32 with a byte order mark, with raw bytes after strBefore
// (a unit no character has) and before strAfter.
QByteArray Unicode(const char* pszEncoding, const QString& strBefore, QByteArrayView raw = {},
                   const QString& strAfter = QString())
{
    QStringEncoder encoder(pszEncoding, QStringConverter::Flag::WriteBom);
    QByteArray data = encoder.encode(strBefore);
    // A second encoder without WriteBom, so that no byte order mark lands in the middle of the
    // data ahead of strAfter.
    QStringEncoder rest(pszEncoding);
    return data + raw.toByteArray() + QByteArray(rest.encode(strAfter));
}

// The same without a byte order mark, after a line break.
QByteArray UnicodeUnmarked(const char* pszEncoding, const QString& strBefore, QByteArrayView raw,
                           const QString& strAfter)
{
    QStringEncoder encoder(pszEncoding);
    QByteArray data = encoder.encode(u'\n' + strBefore);
    return data + raw.toByteArray() + QByteArray(encoder.encode(strAfter));
}

// Twenty characters: 13 for the root tag, 6 for the Name tag and the A. A bad unit placed right
// after them is therefore expected at column 21.
const QString kOpenName = QStringLiteral("<CompanyInfo><Name>A");
const QString kCloseName = QStringLiteral("B</Name><Tel>1</Tel></CompanyInfo>");
// Forty-one characters, so a unit cut short after the root is expected at column 42.
const QString kWhole = QStringLiteral("<CompanyInfo><Name>A</Name></CompanyInfo>");

const SReadEndCase s_arrReadEndCases[] = {
    {"Whole", "<?xml version=\"1.0\"?>\n<CompanyInfo>\n  <Name>N</Name>\n</CompanyInfo>\n", true, true, 0, 0},
    {"CutOff", "<CompanyInfo>\n<Name>N</Name>\n<Te", true, false, 3, 1},
    // A file saved as Shift_JIS that still declares UTF-8: "東京" is no UTF-8.
    {"WrongEncoding",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CompanyInfo>\n<Name>N</Name>\n<Address>\x93\x8c\x8b\x9e"
     "</Address>\n<Tel>1</Tel>\n</CompanyInfo>\n",
     true, false, 4, 10},
    {"RightEncoding",
     "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<CompanyInfo><Address>\x93\x8c\x8b\x9e</Address>"
     "</CompanyInfo>",
     true, true, 0, 0},
    {"JunkAfterTheRoot", "<CompanyInfo><Name>N</Name></CompanyInfo>\n<Extra/>", true, false, 2, 1},
    // A value the record does not take would be lost by a save like one after a damage.
    {"CdataValue", "<CompanyInfo>\n  <Name><![CDATA[A & B]]></Name>\n<Tel>1</Tel></CompanyInfo>", true, false,
     2, 9},
    {"CdataOutsideTheFields",
     "<CompanyInfo><Other><![CDATA[x]]></Other><Name><![CDATA[]]></Name></CompanyInfo>", true, true, 0, 0},
    {"BadUnitAfterTheRoot", Utf32WithBadUnitAfterRoot(), true, false, 0, 0},
    // A unit no character has stops reading right there, inside the root too.
    {"Utf16LoneHighSurrogate", Unicode("UTF-16LE", kOpenName, QByteArrayView("\x00\xD8", 2), kCloseName),
     true, false, 1, 21},
    {"Utf16LoneLowSurrogate", Unicode("UTF-16BE", kOpenName, QByteArrayView("\xDC\x00", 2), kCloseName), true,
     false, 1, 21},
    // UTF-16 told by its zero bytes alone, which Expat would read without checking pairs.
    {"Utf16UnmarkedLoneHighSurrogate",
     UnicodeUnmarked("UTF-16LE", kOpenName, QByteArrayView("\x00\xD8", 2), kCloseName), true, false, 2, 21},
    {"Utf32SurrogateValue", Unicode("UTF-32LE", kOpenName, QByteArrayView("\x00\xD8\x00\x00", 4), kCloseName),
     true, false, 1, 21},
    {"Utf32PastTheLastCharacter",
     Unicode("UTF-32BE", kOpenName, QByteArrayView("\x00\x11\x00\x00", 4), kCloseName), true, false, 1, 21},
    {"Utf16UnitCutShort", Unicode("UTF-16LE", kWhole, QByteArrayView(" ", 1)), true, false, 1, 42},
    {"Utf32UnitCutShort", Unicode("UTF-32LE", kWhole, QByteArrayView("  ", 2)), true, false, 1, 42},
    {"Utf16Whole",
     Unicode("UTF-16BE", QStringLiteral("<CompanyInfo><Name>A\U0001F600B</Name></CompanyInfo>")), true, true,
     0, 0},
    {"ForeignRootReadWhole", "<VehicleInfo><Name>N</Name></VehicleInfo>", false, true, 0, 0},
    {"NotXml", "\x89PNG\r\n\x1a\n", false, false, 1, 1},
    {"Doctype", "<!DOCTYPE CompanyInfo><CompanyInfo/>", false, false, 1, 22},
};

INSTANTIATE_TEST_SUITE_P(Cases, CompanyReadEnd, testing::ValuesIn(s_arrReadEndCases),
                         [](const testing::TestParamInfo<SReadEndCase>& caseInfo)
                         { return caseInfo.param.pszName; });

// A character of two UTF-16 units is read whole when the input's blocks part it.
TEST(RecordFileUnicode, PairAcrossTheInputsBlocksIsOneCharacter)
{
    // The byte order mark and "<CompanyInfo><Name>" take 40 bytes; the reader takes the
    // input in blocks of 64 KiB.
    const QString strValue = QString(32747, u'x') + QStringLiteral("\U0001F600") + QStringLiteral("y");
    // 40 bytes plus 32747 times 2 gives 65534, so the first half of the pair fills the last two
    // bytes of the first 64 KiB block and the second half opens the next one.
    for (const char* pszEncoding : {"UTF-16LE", "UTF-16BE"})
    {
        const QByteArray data =
            Unicode(pszEncoding, QStringLiteral("<CompanyInfo><Name>%1</Name></CompanyInfo>").arg(strValue));
        // Guards the arithmetic: if the text before the value changed, the pair would no longer
        // straddle the boundary and the test would prove nothing. Character 6 of the encoding name
        // is L or B, which selects the byte order of the high surrogate 0xD83D.
        ASSERT_EQ(data.indexOf(pszEncoding[6] == 'L' ? "\x3D\xD8" : "\xD8\x3D"), 64 * 1024 - 2)
            << pszEncoding;
        CXmlDocCompanyInfo doc;
        EXPECT_TRUE(doc.LoadData(data)) << pszEncoding;
        EXPECT_TRUE(doc.m_readEnd.bReachedEnd) << pszEncoding;
        EXPECT_EQ(doc.m_strName, strValue) << pszEncoding;
    }
}

// From a file too; a load that cannot open its file forgets what the last one saw.
TEST_F(RecordFiles, LoadFromAFileTellsWhereReadingStopped)
{
    const QString strPath = Path("car.vix");
    WriteFile(strPath, "<VehicleInfo>\n<CustomerName>C</CustomerName>\n<VehicleMaker>K</Vehic");
    CXmlDocVehicleInfo doc(strPath);
    EXPECT_TRUE(doc.Load());
    EXPECT_EQ(Values(doc), (QStringList{"C", "K", "", "", "", ""}));
    EXPECT_FALSE(doc.m_readEnd.bReachedEnd);
    EXPECT_EQ(doc.m_readEnd.nLine, 3);

    // Loading again through the same object shows that the state of the cut-off load is replaced
    // and not merged.
    WriteFile(strPath, "<VehicleInfo>\n<CustomerName>C</CustomerName>\n</VehicleInfo>\n");
    EXPECT_TRUE(doc.Load());
    EXPECT_TRUE(doc.m_readEnd.bReachedEnd);

    // The object still holds a successful load at this point, so the checks below show that a
    // failed open resets both the end flag and the line.
    doc.m_strFilePath = Path("absent.vix");
    EXPECT_FALSE(doc.Load());
    EXPECT_FALSE(doc.m_readEnd.bReachedEnd);
    EXPECT_EQ(doc.m_readEnd.nLine, 0);
}

TEST(VehicleLoad, CutOffAfterVehicleNameAndForeignRoot)
{
    CXmlDocVehicleInfo doc;
    // The root is never closed and VehicleModel comes first, yet the load succeeds and M lands in
    // the last place of Values, because fields are matched by name and not by position.
    EXPECT_TRUE(doc.LoadData("<VehicleInfo><VehicleModel>M</VehicleModel><CustomerName>C</CustomerName>"
                             "<VehicleMaker>K</VehicleMaker><VehicleName>V</VehicleName>"));
    EXPECT_EQ(Values(doc), (QStringList{"C", "K", "V", "", "", "M"}));

    // The same object is used again, so a refused root must also clear the values left by the load
    // before it.
    EXPECT_FALSE(doc.LoadData("<CompanyInfo><Name>N</Name></CompanyInfo>"));
    EXPECT_EQ(Values(doc), (QStringList{"", "", "", "", "", ""}));
}

TEST_F(RecordFiles, MissingFileLoadsNothing)
{
    CXmlDocCompanyInfo company;
    company.m_strFilePath = Path("absent.cix");
    EXPECT_FALSE(company.Load());
    EXPECT_EQ(Values(company), kEmpty8);
    CXmlDocVehicleInfo vehicle(Path("absent.vix"));
    EXPECT_FALSE(vehicle.Load());
}

// A save that cannot complete returns false and leaves the previous file byte for byte.
TEST_F(RecordFiles, FailedSaveLeavesThePreviousFileUnchanged)
{
    const QString strPath = Path("CompanyInfo.cix");
    const QByteArray previous = "<?xml version=\"1.0\"?><CompanyInfo><Name>old</Name></CompanyInfo>\n";
    WriteFile(strPath, previous);

    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = strPath;
    doc.m_strName = QStringLiteral("new");

    // Read-only target, refused also when running as root.
    ASSERT_TRUE(QFile::setPermissions(strPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_FALSE(doc.Save());
    EXPECT_EQ(ReadAll(strPath), previous);
    struct stat st
    {
    };
    // The mode is read with stat to make sure the refused save neither loosened the permissions
    // nor put a new file with other rights in place of the old one.
    ASSERT_EQ(::stat(QFile::encodeName(strPath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    // Writable again: the save goes through.
    ASSERT_TRUE(QFile::setPermissions(strPath, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_TRUE(doc.Save());
    EXPECT_TRUE(ReadAll(strPath).contains("<Name>new</Name>"));
}

TEST_F(RecordFiles, SaveToImpossiblePlacesFails)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
    // In turn: an existing directory, a file in a folder that does not exist, and no path at all.
    const char* arrPaths[] = {"folder", "missing-folder/car.vix", ""};
    for (const char* pszPath : arrPaths)
    {
        // The empty entry bypasses Path, which would otherwise build a path from the temporary
        // directory; the document has to have an empty one.
        CXmlDocVehicleInfo doc(*pszPath ? Path(pszPath) : QString());
        doc.m_strCustomerName = QStringLiteral("x");
        EXPECT_FALSE(doc.Save()) << pszPath;
    }
    // The refused save must not have replaced the directory with a file.
    EXPECT_TRUE(QFileInfo(Path("folder")).isDir());
}

// A disk that fills up half-way through the write: the file size limit makes writes
// past 64 bytes fail, as a full disk does.
TEST_F(RecordFiles, WriteFailingHalfWayLeavesThePreviousFile)
{
    const QString strPath = Path("car.vix");
    const QByteArray previous = "<VehicleInfo><CustomerName>old</CustomerName></VehicleInfo>";
    WriteFile(strPath, previous);

    CXmlDocVehicleInfo doc(strPath);
    // 500 characters take the output well past the 64-byte limit, so the write has to fail part of
    // the way through.
    doc.m_strCustomerName = QString(500, QChar(u'x'));

    struct rlimit saved
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead and Save can react to it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    limit.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The result is kept and checked only after the limit and the handler are restored. The limit
    // holds for the whole process, and an ASSERT that returned early here would leave it in force
    // for later tests.
    const bool bSaved = doc.Save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(bSaved);
    EXPECT_EQ(ReadAll(strPath), previous);
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also
    // show up.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"car.vix"}); // no temporary left
}

// What a file holds that a save of the record would not write back is told, with the
// element and its line, and the values read stay those of the flat record rule.
struct SNotKeptCase
{
    const char* pszName;
    bool bVehicle;
    QByteArray data;
    // An empty list also means that the save must make no copy of the old file.
    QList<SXmlNotKept> arrNotKept;
    // Used for company files only; a vehicle case always compares its first value, CustomerName.
    const char* pszElement; // a field and the value it reads
    const char* pszValue;
};

// A 1x1 PNG, whole and with one data byte changed (its CRC then fails).
const QByteArray kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
// replace changes the array in place, so it works on a copy and kPng stays whole for the other
// cases.
const QByteArray kPngBadCrc = QByteArray(kPng).replace("R42mNk", "R42mNl");

QByteArray Company(const QByteArray& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CompanyInfo>\n  <Name>N</Name>\n" + children +
           "</CompanyInfo>\n";
}

// Builds the expected list for a file with exactly one entry to report.
QList<SXmlNotKept> At(const char* pszElement, qint64 nLine)
{
    return {SXmlNotKept{QString::fromUtf8(pszElement), nLine}};
}

const SNotKeptCase s_arrNotKeptCases[] = {
    {"Whole",
     false,
     Company("  <Tel>1</Tel>\n  <Tel>1</Tel>\n  <Logo>" + kPng + "</Logo>\n"),
     {},
     "Tel",
     "1"},
    {"LogoBadBase64", false, Company("  <Logo>" + kPng.left(20) + "*" + kPng.mid(20) + "</Logo>\n"),
     At("Logo", 4), "Name", "N"},
    {"LogoBadCrc", false, Company("  <Tel>1</Tel>\n  <Logo>" + kPngBadCrc + "</Logo>\n"), At("Logo", 5),
     "Tel", "1"},
    {"LogoBomb", false,
     Company("  "
             "<Logo>iVBORw0KGgoAAAANSUhEUgAAdTAAAHUwCAIAAADpRW/"
             "tAAAAEUlEQVR4nGNgGAWjYBQMdwAAA+gAAbOm00YAAAAASUVORK5CYII="
             "</Logo>\n"),
     At("Logo", 4), "Name", "N"},
    {"LogoJpeg", false, Company("  <Logo>/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA==</Logo>\n"), At("Logo", 4),
     "Name", "N"},
    {"ValueSplitByComment", false, Company("  <Tel>AB<!-- c -->CD</Tel>\n"), At("Tel", 4), "Tel", "CD"},
    {"ValueWithChildElement", false, Company("  <Fax>56<b>x</b>78</Fax>\n"), At("Fax", 4), "Fax", "78"},
    {"UnknownElement", false, Company("  <Memo>call first</Memo>\n  <Tel>1</Tel>\n"), At("Memo", 4), "Tel",
     "1"},
    {"EarlierChildOfTheSameName", false, Company("  <Tel>1</Tel>\n  <Tel>2</Tel>\n"), At("Tel", 4), "Tel",
     "2"},
    {"TextInTheRoot", false, Company("  loose text\n"), At("CompanyInfo", 2), "Name", "N"},
    {"VehicleWhole",
     true,
     "<VehicleInfo>\n<CustomerName>c</CustomerName>\n<VehicleModel/>\n</VehicleInfo>",
     {},
     "CustomerName",
     "c"},
    {"VehicleWithALaterField", true,
     "<VehicleInfo>\n<CustomerName>c</CustomerName>\n<Mileage>12000</Mileage>\n</VehicleInfo>",
     At("Mileage", 3), "CustomerName", "c"},
};

class RecordNotKept : public testing::TestWithParam<SNotKeptCase>
{
};

// Looks up a company value by element name: "Tel" is at index 4, as in Values. An unknown name
// gives index -1, for which value() returns an empty string and does not fail.
QString FieldValue(const CXmlDocCompanyInfo& doc, const char* pszElement)
{
    const QStringList arrNames = {"Name", "Person", "ZipCode", "Address", "Tel", "Fax", "EMail", "Tester"};
    return Values(doc).value(arrNames.indexOf(QString::fromUtf8(pszElement)));
}

// Saving over such a file keeps its old bytes first, as for a damaged one; a file that
// holds nothing of the kind is replaced without a copy.
TEST_P(RecordNotKept, IsToldAndKeptBeforeASave)
{
    const SNotKeptCase& c = GetParam();
    // This suite does not derive from RecordFiles, so each case makes its own directory; a
    // ".damaged" copy from another case cannot be mistaken for its own.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strFile = dir.filePath(c.bVehicle ? "car.vix" : "CompanyInfo.cix");
    WriteFile(strFile, c.data);
    if (c.bVehicle)
    {
        CXmlDocVehicleInfo doc(strFile);
        ASSERT_TRUE(doc.Load());
        EXPECT_EQ(doc.m_arrNotKept, c.arrNotKept);
        EXPECT_EQ(Values(doc).first(), QString::fromUtf8(c.pszValue));
        // Saves through the object that did the load, without changing a value, so a copy can only
        // be due to what the file held.
        ASSERT_TRUE(doc.Save());
    }
    else
    {
        CXmlDocCompanyInfo doc;
        doc.m_strFilePath = strFile;
        ASSERT_TRUE(doc.Load());
        EXPECT_EQ(doc.m_arrNotKept, c.arrNotKept);
        // Read to the end and still with entries in m_arrNotKept: the two signals are separate,
        // and either can call for keeping the old bytes.
        EXPECT_TRUE(doc.m_readEnd.bReachedEnd);
        EXPECT_EQ(FieldValue(doc, c.pszElement), QString::fromUtf8(c.pszValue));
        ASSERT_TRUE(doc.Save());
    }
    // The copy must equal the original input byte for byte. Where nothing was reported, an empty
    // result stands for a copy that was not made.
    EXPECT_EQ(ReadAll(strFile + ".damaged"), c.arrNotKept.isEmpty() ? QByteArray() : c.data);
    // The save report has to agree with the disk: strKeptCopy is empty exactly when the load had
    // nothing to report.
    EXPECT_EQ(LastSaveReport().strKeptCopy.isEmpty(), c.arrNotKept.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordNotKept, testing::ValuesIn(s_arrNotKeptCases),
                         [](const testing::TestParamInfo<SNotKeptCase>& caseInfo)
                         { return caseInfo.param.pszName; });
} // namespace
