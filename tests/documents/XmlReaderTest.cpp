#include "XmlReader.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ReaderTrace.h"

namespace
{
// Every node the reader delivers, as "Kind:value" strings, then "End" or "Error".
QStringList Trace(const QByteArray& data, bool bDtd = false)
{
    CXmlReader reader;
    reader.SetDtdProcessing(bDtd);
    reader.SetInputData(data);
    QStringList arrTrace;
    EXmlNodeType eType;
    for (;;)
    {
        const EXmlResult eResult = reader.Read(&eType);
        if (eResult != EXmlResult::Ok)
        {
            arrTrace << (eResult == EXmlResult::End ? QStringLiteral("End") : QStringLiteral("Error"));
            return arrTrace;
        }
        QString strText;
        switch (eType)
        {
        case EXmlNodeType::Element:
            reader.GetLocalName(&strText);
            arrTrace << "E:" + strText;
            break;
        case EXmlNodeType::EndElement:
            reader.GetLocalName(&strText);
            arrTrace << "/" + strText;
            break;
        case EXmlNodeType::Text:
            reader.GetValue(&strText);
            arrTrace << "T:" + strText;
            break;
        case EXmlNodeType::CData:
            arrTrace << QStringLiteral("CDATA");
            break;
        case EXmlNodeType::Comment:
            arrTrace << QStringLiteral("Comment");
            break;
        case EXmlNodeType::DocumentType:
            arrTrace << QStringLiteral("DTD");
            break;
        default:
            break; // declaration, white space, processing instructions
        }
    }
}

struct SNodeCase
{
    const char* pszName;
    const char* pszXml;
    bool bDtd;
    QStringList arrExpected;
};

class XmlReaderNodes : public testing::TestWithParam<SNodeCase>
{
};

TEST_P(XmlReaderNodes, DeliversTheExpectedNodes)
{
    const SNodeCase& c = GetParam();
    EXPECT_EQ(Trace(QByteArray(c.pszXml), c.bDtd), c.arrExpected);
}

const SNodeCase s_arrNodeCases[] = {
    {"TextRunsWithReferencesExpanded",
     "<a>x &amp; &#x41;&lt;y</a>",
     false,
     {"E:a", "T:x & A<y", "/a", "End"}},
    {"CommentsCdataAndChildrenSplitRuns",
     "<a>one<!--c-->two<![CDATA[three]]>four<b/>five</a>",
     false,
     {"E:a", "T:one", "Comment", "T:two", "CDATA", "T:four", "E:b", "/b", "T:five", "/a", "End"}},
    {"WhitespaceOnlyIsNotText",
     "<a>  \n\t <b> x </b></a>",
     false,
     {"E:a", "E:b", "T: x ", "/b", "/a", "End"}},
    {"WhitespaceByReferenceIsText",
     "<!DOCTYPE a [<!ENTITY sp ' '>]><a>&#32;&#x20;<b>&sp;</b> </a>",
     true,
     {"DTD", "E:a", "T:  ", "E:b", "T: ", "/b", "/a", "End"}},
    {"SelfClosingGivesStartAndEnd", "<a><Tel/></a>", false, {"E:a", "E:Tel", "/Tel", "/a", "End"}},
    {"PrefixIsDropped",
     "<p:a xmlns:p='urn:x'><p:b>t</p:b></p:a>",
     false,
     {"E:a", "E:b", "T:t", "/b", "/a", "End"}},
    {"DoctypeRefusedWhenProcessingIsOff", "<!DOCTYPE a [<!ENTITY e 'v'>]><a>&e;</a>", false, {"Error"}},
    {"InternalEntityExpandedWhenOn",
     "<!DOCTYPE a [<!ENTITY e 'v&amp;w'>]><a>x&e;y</a>",
     true,
     {"DTD", "E:a", "T:xv&wy", "/a", "End"}},
    {"UndeclaredEntityIsAnError", "<a>x&nope;y</a>", false, {"E:a", "T:x", "Error"}},
    {"TruncatedInsideText", "<a><b>abc", false, {"E:a", "E:b", "Error"}},
    {"EmptyInput", "", false, {"Error"}},
    {"NotXml", "\x01\x02 hello \xff\xfe", false, {"Error"}},
    {"MismatchedTag", "<a><b>t</c></a>", false, {"E:a", "E:b", "T:t", "Error"}},
    {"BrokenEndTagAfterText", "<a><b>t</b]]></a>", false, {"E:a", "E:b", "T:t", "Error"}},
    {"BadByteInsideText",
     "<a><b>ab\x01"
     "cd</b></a>",
     false,
     {"E:a", "E:b", "Error"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, XmlReaderNodes, testing::ValuesIn(s_arrNodeCases),
                         [](const testing::TestParamInfo<SNodeCase>& caseInfo)
                         { return caseInfo.param.pszName; });

TEST(XmlReader, NeverReadsExternalEntitiesOrDtds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strSecret = dir.filePath("secret.txt");
    {
        QFile f(strSecret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SECRET");
    }
    const QByteArray xml = "<!DOCTYPE a SYSTEM \"" + QFile::encodeName(dir.filePath("ext.dtd")) +
                           "\" [<!ENTITY x SYSTEM \"file://" + QFile::encodeName(strSecret) +
                           "\">]><a>[&x;]</a>";
    const QStringList arrTrace = Trace(xml, true);
    EXPECT_FALSE(arrTrace.join('|').contains("SECRET")) << arrTrace.join('|').toStdString();
}

TEST(XmlReader, AttributesByLocalNameInNoNamespace)
{
    CXmlReader reader;
    reader.SetInputData("<a xmlns:n='urn:n' n:name='ns' name='plain' other='o'/>");
    EXmlNodeType eType;
    while (reader.Read(&eType) == EXmlResult::Ok && eType != EXmlNodeType::Element)
    {
    }
    QString strValue;
    ASSERT_EQ(reader.MoveToAttributeByName(u"name"), EXmlResult::Ok);
    reader.GetValue(&strValue);
    EXPECT_EQ(strValue, "plain");
    EXPECT_EQ(reader.MoveToAttributeByName(u"missing"), EXmlResult::End);
}

struct SEncodingCase
{
    const char* pszName;
    const char* pszEncoding; // as declared and as encoded
    bool bBom;
};

class XmlReaderEncodings : public testing::TestWithParam<SEncodingCase>
{
};

TEST_P(XmlReaderEncodings, DecodesJapaneseText)
{
    const SEncodingCase& c = GetParam();
    const QString strText = QStringLiteral("診断結果 ①～ｱ髙");
    const QString strXml = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><a>%2</a>")
                               .arg(QLatin1String(c.pszEncoding), strText);
    QStringEncoder encoder(c.pszEncoding,
                           c.bBom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    ASSERT_TRUE(encoder.isValid()) << c.pszEncoding;
    const QByteArray data = encoder.encode(strXml);
    ASSERT_FALSE(encoder.hasError());
    EXPECT_EQ(Trace(data), (QStringList{"E:a", "T:" + strText, "/a", "End"}));
}

const SEncodingCase s_arrEncodingCases[] = {
    {"Utf8", "UTF-8", false},         {"Utf8Bom", "UTF-8", true},
    {"Utf16Le", "UTF-16LE", true},    {"Utf16Be", "UTF-16BE", true},
    {"ShiftJis", "Shift_JIS", false}, {"Cp932", "windows-31j", false},
    {"EucJp", "EUC-JP", false},       {"Utf32Le", "UTF-32LE", true},
    {"Utf32Be", "UTF-32BE", true},    {"Utf8OtherSpelling", "utf8", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, XmlReaderEncodings, testing::ValuesIn(s_arrEncodingCases),
                         [](const testing::TestParamInfo<SEncodingCase>& caseInfo)
                         { return caseInfo.param.pszName; });

// Stateful encodings go through the decoding front end.
TEST(XmlReader, DecodesIso2022Jp)
{
    const QString strText = QStringLiteral("診断結果 エンジン & 吸気");
    QStringEncoder encoder("ISO-2022-JP");
    ASSERT_TRUE(encoder.isValid());
    const QByteArray data =
        encoder.encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><a n=\"名前\">%1</a>")
                           .arg(strText.toHtmlEscaped()));
    EXPECT_EQ(Trace(data), (QStringList{"E:a", "T:" + strText, "/a", "End"}));
}

// Only "<?xml" followed by white space is the declaration: an instruction such as
// "<?xml-stylesheet" names no encoding for the file, whatever its pseudo-attributes say.
TEST(XmlReader, OnlyTheDeclarationNamesTheEncoding)
{
    const QByteArray sjis = QByteArray("\x93\x8c\x8b\x9e"); // 東京 in Shift_JIS
    const struct
    {
        const char* pszCase;
        QByteArray data;
        QStringList arrExpected;
    } arrCases[] = {
        {"stylesheet",
         "<?xml-stylesheet href=\"a.xsl\" encoding=\"ISO-2022-JP\"?><a>abc</a>",
         {"E:a", "T:abc", "/a", "End"}},
        {"model", "<?xml-model href='m.rng' encoding='Shift_JIS'?><a>abc</a>", {"E:a", "T:abc", "/a", "End"}},
        {"no white space", "<?xmlfoo encoding='Shift_JIS'?><a>abc</a>", {"E:a", "T:abc", "/a", "End"}},
        {"declaration after a tab",
         "<?xml\tversion='1.0' encoding='Shift_JIS'?><a>" + sjis + "</a>",
         {"E:a", QStringLiteral("T:東京"), "/a", "End"}},
        {"declaration after a line break",
         "<?xml\nversion='1.0'\nencoding='Shift_JIS'?><a>" + sjis + "</a>",
         {"E:a", QStringLiteral("T:東京"), "/a", "End"}},
    };
    for (const auto& c : arrCases)
        EXPECT_EQ(Trace(c.data), c.arrExpected) << c.pszCase;
}

// A declaration after a UTF-8 byte order mark names the encoding, also one that Qt's
// codecs decode for Expat.
TEST(XmlReader, DeclarationAfterAUtf8ByteOrderMarkNamesTheEncoding)
{
    for (const char* pszEncoding : {"Shift_JIS", "ISO-2022-JP"})
    {
        QStringEncoder encoder(pszEncoding);
        const QByteArray data =
            "\xEF\xBB\xBF" +
            encoder.encode(
                QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?><a>東京</a>").arg(pszEncoding));
        EXPECT_EQ(Trace(data), (QStringList{"E:a", QStringLiteral("T:東京"), "/a", "End"})) << pszEncoding;
    }
}

// Input that ends inside a character of a declared encoding keeps what came before it,
// and reading stops at that character, short of the end.
TEST(XmlReader, InputEndingInsideACharacterStopsThere)
{
    const struct
    {
        const char* pszEncoding;
        QByteArray cut; // the first bytes of a character
    } arrCases[] = {
        {"Shift_JIS", "\x93"}, {"EUC-JP", "\xC5"}, {"GB18030", "\x81\x30"}, {"ISO-2022-JP", "\x1B$B\x45"}};
    for (const auto& c : arrCases)
    {
        SCOPED_TRACE(c.pszEncoding);
        QStringEncoder encoder(c.pszEncoding);
        const QByteArray data =
            encoder.encode(
                QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<a>東京</a>\n").arg(c.pszEncoding)) +
            c.cut;
        SXmlReadEnd end;
        EXPECT_EQ(ReaderTexts(data, &end), QStringList{QStringLiteral("東京")});
        EXPECT_FALSE(end.bReachedEnd);
        EXPECT_EQ(end.nLine, 3);
        EXPECT_EQ(end.nColumn, 1);
    }
}

// Entity bombs end as an XML error, with what came before them kept; the budget (not
// the machine) bounds what is expanded.
TEST(XmlReader, EntityBombsEndInAnErrorAfterWhatCameBefore)
{
    const QByteArray arrLaughs =
        "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>"
        "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
        "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
        "<!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'><!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'>]>"
        "<r><first>kept</first><x>&g;</x></r>";
    QByteArray quadratic =
        "<!DOCTYPE r [<!ENTITY q '" + QByteArray(4000, 'q') + "'>]><r><first>kept</first><x>";
    for (int i = 0; i < 200000; ++i)
        quadratic += "&q;";
    quadratic += "</x></r>";

    for (const QByteArray& data : {arrLaughs, quadratic})
    {
        CXmlReader reader;
        reader.SetDtdProcessing(true);
        reader.SetInputData(data);
        qint64 nExpanded = 0;
        QString strFirst;
        QString strElement;
        EXmlNodeType eType;
        EXmlResult eResult;
        while ((eResult = reader.Read(&eType)) == EXmlResult::Ok)
        {
            if (eType == EXmlNodeType::Element)
                reader.GetLocalName(&strElement);
            if (eType == EXmlNodeType::Text)
            {
                QString strValue;
                reader.GetValue(&strValue);
                nExpanded += strValue.size();
                if (strElement == "first")
                    strFirst = strValue;
            }
        }
        EXPECT_EQ(eResult, EXmlResult::Error);
        EXPECT_EQ(strFirst, "kept");
        EXPECT_LE(nExpanded, CXmlReader::ExpansionBudget(data.size()));
    }
}

TEST(XmlReader, ModestEntityUseIsNotMistakenForABomb)
{
    QByteArray data = "<!DOCTYPE r [<!ENTITY maker 'Karvello Motors Co., Ltd.'>]><r>";
    for (int i = 0; i < 20000; ++i)
        data += "<m>&maker; &amp; &lt;</m>";
    data += "</r>";
    const QStringList arrTrace = Trace(data, true);
    EXPECT_EQ(arrTrace.last(), "End");
}

// Reads strText back as the value of an attribute and as the text of the element that
// holds it, both as a view and as a string.
void ExpectReadsBackWhole(const QString& strText)
{
    const QByteArray xml = "<r v=\"" + strText.toUtf8() + "\">" + strText.toUtf8() + "</r>";
    CXmlReader reader;
    reader.SetInputData(xml);
    EXmlNodeType eType;
    ASSERT_EQ(reader.Read(&eType), EXmlResult::Ok);
    ASSERT_EQ(reader.MoveToAttributeByName(u"v"), EXmlResult::Ok);
    EXPECT_EQ(reader.Value(), strText);
    QString strValue;
    reader.GetValue(&strValue);
    EXPECT_EQ(strValue, strText);
    ASSERT_EQ(reader.Read(&eType), EXmlResult::Ok);
    ASSERT_EQ(eType, EXmlNodeType::Text);
    reader.GetValue(&strValue);
    EXPECT_EQ(strValue, strText);
    EXPECT_EQ(reader.Value(), strText);
}

// U+FEFF at the start of a value is a character of it, not a byte order mark.
TEST(XmlReader, LeadingZeroWidthNoBreakSpaceReadsBackWhole)
{
    // Not by QString::fromUtf16, which would take it for a byte order mark too.
    for (const QString& strText : {QStringView(u"\uFEFF").toString(), QStringView(u"\uFEFFa").toString(),
                                   QStringView(u"\uFEFF\uFEFF診").toString()})
    {
        SCOPED_TRACE(strText.size());
        ExpectReadsBackWhole(strText);
    }
}

// Text and attribute values with characters of every UTF-8 length between runs of ASCII
// of every length around the reader's eight- and sixteen-byte steps.
TEST(XmlReader, TextOfEveryUtf8LengthReadsBackWhole)
{
    const QString arrChars[] = {QStringLiteral("é"), QStringLiteral("診"), QStringLiteral("😀")};
    for (int nRun = 0; nRun <= 18; ++nRun)
    {
        QString strText;
        for (const QString& strChar : arrChars)
            strText += QString(nRun, QLatin1Char('a' + nRun % 26)) + strChar;
        strText += QString(nRun, QLatin1Char('z'));
        SCOPED_TRACE(nRun);
        ExpectReadsBackWhole(strText);
    }
}

// Short texts, one to nine bytes, are counted and copied by words of their own.
TEST(XmlReader, ShortTextsReadBackWhole)
{
    const char16_t* const arrTexts[] = {u"é",    u"診", u"😀",     u"aé",    u"é診",  u"診診", u"é😀",
                                        u"a診😀", u"😀😀", u"診é診", u"aé診😀", u"😀a診", u"abcé", u"é1"};
    for (const char16_t* pszText : arrTexts)
    {
        const QString strText = QString::fromUtf16(pszText);
        SCOPED_TRACE(strText.toStdString());
        ExpectReadsBackWhole(strText);
    }
}

// Runs of kana and kanji of every length around the reader's five-character step, ended
// by characters of the other lengths, in text and in an attribute value.
TEST(XmlReader, RunsOfThreeByteCharactersReadBackWhole)
{
    const QString strKanji = QStringLiteral("診断記録車両整備工場");
    for (int nRun = 1; nRun <= 23; ++nRun)
    {
        QString strRun;
        for (int i = 0; i < nRun; ++i)
            strRun += strKanji[i % strKanji.size()];
        const QString strText =
            strRun + QStringLiteral("é") + strRun + QStringLiteral("😀") + strRun + "a" + strRun;
        SCOPED_TRACE(nRun);
        ExpectReadsBackWhole(strText);
    }
}

// The reader remembers which names came in which place; names and attributes that change
// places, prefixes or length must still read as written.
TEST(XmlReader, NamesAndAttributesChangingPlacesReadAsWritten)
{
    CXmlReader reader;
    reader.SetInputData("<r><a n='1'/><b n='2'/><a m='3' n='4'/><b xmlns:z='u' z:n='5' n='6'/><a n='7'/>"
                        "<Code n='8'/><CodeX n='9'/><p:Code nn='10'/><Cod n='11'/></r>");
    QStringList arrSeen;
    EXmlNodeType eType;
    while (reader.Read(&eType) == EXmlResult::Ok)
    {
        if (eType != EXmlNodeType::Element || reader.LocalName() == u"r")
            continue;
        QString strSeen = reader.LocalName().toString();
        for (const char16_t* pszAttribute : {u"m", u"n", u"nn"})
        {
            if (reader.MoveToAttributeByName(pszAttribute) == EXmlResult::Ok)
                strSeen += " " + QString::fromUtf16(pszAttribute) + "=" + reader.Value().toString();
        }
        arrSeen << strSeen;
    }
    EXPECT_EQ(arrSeen, (QStringList{"a n=1", "b n=2", "a m=3 n=4", "b n=6", "a n=7", "Code n=8", "CodeX n=9",
                                    "Code nn=10", "Cod n=11"}));
}

TEST(XmlReader, MissingFileCannotBeOpened)
{
    CXmlReader reader;
    EXPECT_FALSE(reader.SetInput(QStringLiteral("/nonexistent/dir/file.xml")));
    EXPECT_FALSE(reader.SetInput(QString()));
}
} // namespace

// The input is read in blocks, and what a block ends inside (a name, a character, a
// reference, a run of text, an error) is read on with the next. Small blocks put such a
// hand-over everywhere: every fixture, and the cases that once differed, read as they
// do whole.
TEST(XmlReader, AnyBlockSizeReadsAsWhole)
{
    QList<std::pair<QString, QByteArray>> arrInputs = {
        // A run of text cut by a zero byte just before markup is cut text, wherever the
        // block ends.
        {"zero byte before markup", QByteArray("<Report>TTTTT/e\0<?x?></Report>", 30)},
        {"utf-16 with a character cut", QByteArray("\xff\xfe<\0R\0/\0>\0\x00\xd8", 12)},
        {"entity across blocks", "<!DOCTYPE r [<!ENTITY e '<a>x</a>'>]><r>&e;&e;&#x8a3a;&amp;</r>"},
        // Without a byte order mark, the zero bytes of the first unit say UTF-16, even when
        // the first block is a single byte.
        {"utf-16le after a space", QByteArray(" \0<\0R\0>\0x\0<\0/\0R\0>\0", 18)},
        {"utf-16be after a space", QByteArray("\0 \0<\0R\0>\0x\0<\0/\0R\0>", 18)},
    };
    for (const char* pszFolder : {"", "/bad", "/fuzz"})
    {
        const QDir dir(QStringLiteral(KARVELLO_TEST_DATA) + QLatin1String(pszFolder));
        for (const QFileInfo& file : dir.entryInfoList({"*.xml", "*.cix", "*.vix"}, QDir::Files))
        {
            QFile input(file.filePath());
            ASSERT_TRUE(input.open(QIODevice::ReadOnly));
            arrInputs.append({file.fileName(), input.readAll()});
        }
    }
    ASSERT_GT(arrInputs.size(), 10);
    for (const auto& [strName, data] : arrInputs)
        for (const bool bDtd : {false, true})
        {
            const QStringList arrWhole = ReaderTrace(data, bDtd, 64 * 1024);
            for (const qint64 nBlock : {1, 2, 3, 61, 4096})
                EXPECT_EQ(ReaderTrace(data, bDtd, nBlock), arrWhole)
                    << strName.toStdString() << ", blocks of " << nBlock << (bDtd ? ", DTD" : "");
        }
}
