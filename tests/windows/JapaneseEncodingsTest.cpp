// Files in the Japanese encodings testers write (Shift_JIS, EUC-JP, ISO-2022-JP) load on
// Windows too, where Qt has no codec for them. The bytes are spelled out: Qt's encoders
// lack them there as well.

#include "FileBytes.h"
#include "ReaderTrace.h"
#include "TextDecoder.h"
#include "XmlDocVehicleInfo.h"
#include "XmlReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// "診断結果 エンジン 吸気"
const QString s_strText = QStringLiteral("診断結果 エンジン 吸気");

struct SEncodedText
{
    const char* pszName; // for the test's name
    const char* pszEncoding;
    QByteArray bytes;
};

const SEncodedText s_arrTexts[] = {
    {"ShiftJis", "Shift_JIS",
     QByteArray("\x90\x66\x92\x66\x8C\x8B\x89\xCA\x20\x83\x47\x83\x93\x83\x57\x83\x93\x20\x8B\x7A\x8B\x43")},
    {"Cp932", "windows-31j",
     QByteArray("\x90\x66\x92\x66\x8C\x8B\x89\xCA\x20\x83\x47\x83\x93\x83\x57\x83\x93\x20\x8B\x7A\x8B\x43")},
    {"EucJp", "EUC-JP",
     QByteArray("\xBF\xC7\xC3\xC7\xB7\xEB\xB2\xCC\x20\xA5\xA8\xA5\xF3\xA5\xB8\xA5\xF3\x20\xB5\xDB\xB5\xA4")},
    {"Iso2022Jp", "ISO-2022-JP",
     QByteArray(
         "\x1B\x24\x42\x3F\x47\x43\x47\x37\x6B\x32\x4C\x1B\x28\x42\x20\x1B\x24\x42\x25\x28\x25\x73\x25\x38"
         "\x25\x73\x1B\x28\x42\x20\x1B\x24\x42\x35\x5B\x35\x24\x1B\x28\x42")},
};

class JapaneseEncodings : public testing::TestWithParam<SEncodedText>
{
};

TEST_P(JapaneseEncodings, DecodeWholeAndCutAtEveryByte)
{
    const SEncodedText& c = GetParam();
    CTextDecoder whole(c.pszEncoding);
    ASSERT_TRUE(whole.isValid());
    EXPECT_EQ(whole.decode(c.bytes), s_strText);
    EXPECT_FALSE(whole.hasError());

    // One byte at a time: every character and escape is cut somewhere.
    CTextDecoder bytewise(c.pszEncoding);
    QString str;
    for (const char ch : c.bytes)
        str += bytewise.decode(QByteArrayView(&ch, 1));
    EXPECT_EQ(str, s_strText);
    EXPECT_FALSE(bytewise.hasError());
}

TEST_P(JapaneseEncodings, VehicleFileLoadsAcrossTheReadersBlocks)
{
    const SEncodedText& c = GetParam();
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("車両.vix"));
    // Long enough to take several blocks of the reader, with an odd start so that
    // characters fall across their edges.
    QByteArray name = c.bytes;
    for (int i = 0; i < 4000; ++i)
        name += ' ' + c.bytes;
    WriteFile(strPath, QByteArray("<?xml version=\"1.0\" encoding=\"") + c.pszEncoding +
                           "\"?>\n<VehicleInfo>x<CustomerName>" + name + "</CustomerName><VehicleName>" +
                           c.bytes + "</VehicleName></VehicleInfo>\n");
    CXmlDocVehicleInfo doc(strPath);
    ASSERT_TRUE(doc.Load());
    EXPECT_TRUE(doc.m_readEnd.bReachedEnd);
    EXPECT_EQ(doc.m_strCustomerName.size(), s_strText.size() * 4001 + 4000);
    EXPECT_TRUE(doc.m_strCustomerName.startsWith(s_strText + u' ' + s_strText));
    EXPECT_TRUE(doc.m_strCustomerName.endsWith(s_strText));
    EXPECT_EQ(doc.m_strVehicleName, s_strText);
}

INSTANTIATE_TEST_SUITE_P(Cases, JapaneseEncodings, testing::ValuesIn(s_arrTexts),
                         [](const testing::TestParamInfo<SEncodedText>& caseInfo)
                         { return caseInfo.param.pszName; });

// A byte that is no character, and an input that ends inside one, stop the reading there.
TEST(JapaneseEncodingErrors, ReadingStopsAtTheFirstByteThatDoesNotDecode)
{
    struct SCase
    {
        const char* pszEncoding;
        QByteArray tail;
    } const kCases[] = {
        {"Shift_JIS", "\x93"},         // a lead byte at the end
        {"EUC-JP", "\xC5"},            // the same
        {"Shift_JIS", "\x81\x0A"},     // a lead byte before a line break
        {"ISO-2022-JP", "\x1B$B\x45"}, // half a two-byte character
    };
    for (const SCase& c : kCases)
    {
        SCOPED_TRACE(c.pszEncoding);
        const QByteArray data =
            QByteArray("<?xml version=\"1.0\" encoding=\"") + c.pszEncoding + "\"?>\n<a>text</a>\n" + c.tail;
        SXmlReadEnd end;
        EXPECT_EQ(ReaderTexts(data, &end), QStringList{QStringLiteral("text")});
        EXPECT_FALSE(end.bReachedEnd);
        EXPECT_EQ(end.nLine, 3);
    }
}
} // namespace
