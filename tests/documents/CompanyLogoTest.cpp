#include "XmlDocCompanyInfo.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileBytes.h"

namespace
{
QByteArray Encoded(const QImage& image, const char* pszFormat)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, pszFormat);
    return data;
}

QImage Picture(int nWidth, int nHeight)
{
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < nHeight; y += 2)
        image.setPixel(y * nWidth / nHeight, y, qRgb(200, 0, 0));
    return image;
}

// A company file with every field and a Logo element holding strLogo.
QByteArray FileWithLogo(const QByteArray& logo)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CompanyInfo>\n"
           "    <Name>N</Name>\n    <Person>P</Person>\n    <ZipCode>Z</ZipCode>\n"
           "    <Address>A</Address>\n    <Tel>T</Tel>\n    <Fax>F</Fax>\n"
           "    <EMail>E</EMail>\n    <Tester>X</Tester>\n"
           "    <Logo>" +
           logo + "</Logo>\n</CompanyInfo>\n";
}
} // namespace

// Saved and loaded back: the logo after the eight fields, PNG in base64, scaled down to
// the stored size and otherwise unchanged; without a logo there is no element at all.
TEST(CompanyLogo, SavesAfterTheFieldsAndReadsBack)
{
    QTemporaryDir dir;
    CXmlDocCompanyInfo doc;
    doc.m_strFilePath = dir.filePath(QStringLiteral("CompanyInfo.cix"));
    doc.m_strName = QStringLiteral("さくらモータース");
    doc.m_strTester = QStringLiteral("KV-Scan");
    ASSERT_TRUE(doc.Save());
    const QByteArray plain = ReadAll(doc.m_strFilePath);
    EXPECT_FALSE(plain.contains("Logo"));

    ASSERT_TRUE(doc.SetLogoImage(Picture(3000, 600)));
    EXPECT_EQ(doc.LogoImage().size(), QSize(1024, 204)); // the longer side at 1024, aspect kept
    ASSERT_TRUE(doc.Save());
    const QByteArray withLogo = ReadAll(doc.m_strFilePath);
    const qsizetype nTester = withLogo.indexOf("</Tester>");
    const qsizetype nLogo = withLogo.indexOf("<Logo>");
    ASSERT_GT(nLogo, nTester);
    EXPECT_EQ(withLogo.left(nTester), plain.left(nTester)); // the eight fields as before
    EXPECT_TRUE(withLogo.mid(nLogo + 6).startsWith(QByteArray("\x89PNG").toBase64().left(4)));

    CXmlDocCompanyInfo read;
    read.m_strFilePath = doc.m_strFilePath;
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(read.m_strName, doc.m_strName);
    EXPECT_EQ(read.m_strTester, doc.m_strTester);
    ASSERT_TRUE(read.HasLogo());
    EXPECT_EQ(read.LogoPng(), doc.LogoPng());
    EXPECT_EQ(read.LogoImage().size(), QSize(1024, 204));

    // A small image is stored as it is; removing the logo removes the element.
    ASSERT_TRUE(read.SetLogoImage(Picture(40, 30)));
    EXPECT_EQ(read.LogoImage().size(), QSize(40, 30));
    read.ClearLogo();
    ASSERT_TRUE(read.Save());
    EXPECT_EQ(ReadAll(read.m_strFilePath), plain);
}

struct SLogoCase
{
    const char* pszName;
    QByteArray logo; // the element's text
    bool bDecodes;
};

void PrintTo(const SLogoCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class CompanyLogoText : public testing::TestWithParam<SLogoCase>
{
};

// A logo that does not decode is dropped; every field still loads.
TEST_P(CompanyLogoText, LoadsTheFieldsWhateverTheLogo)
{
    CXmlDocCompanyInfo doc;
    ASSERT_TRUE(doc.LoadData(FileWithLogo(GetParam().logo)));
    EXPECT_EQ((QStringList{doc.m_strName, doc.m_strPerson, doc.m_strZipCode, doc.m_strAddress, doc.m_strTel,
                           doc.m_strFax, doc.m_strEMail, doc.m_strTester}),
              (QStringList{"N", "P", "Z", "A", "T", "F", "E", "X"}));
    EXPECT_EQ(doc.HasLogo(), GetParam().bDecodes);
    EXPECT_EQ(doc.LogoImage().isNull(), !GetParam().bDecodes);
    if (GetParam().bDecodes)
    {
        EXPECT_EQ(doc.LogoImage().size(), QSize(30, 20));
    }
}

const QByteArray s_png = Encoded(Picture(30, 20), "PNG").toBase64();

INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyLogoText,
    testing::Values(SLogoCase{"png", s_png, true},
                    // Other writers break base64 into lines.
                    SLogoCase{"pngInLines",
                              s_png.left(40) + "\n      " + s_png.mid(40, 40) + "\r\n" + s_png.mid(80), true},
                    SLogoCase{"notBase64", "not base64 at all!", false},
                    SLogoCase{"cutShort", s_png.left(s_png.size() / 2), false},
                    SLogoCase{"randomBytes", QByteArray(300, '\x5a').toBase64(), false},
                    SLogoCase{"jpegNotPng", Encoded(Picture(30, 20), "JPEG").toBase64(), false},
                    SLogoCase{"empty", "", false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.pszName); });
