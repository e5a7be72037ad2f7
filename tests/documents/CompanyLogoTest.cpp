#include "CompanyLogo.h"
#include "PngCheck.h"
#include "XmlDocCompanyInfo.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

#ifndef _WIN32
#include "ChildRun.h" // a child process made with fork
#endif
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

    ASSERT_TRUE(SetLogoImage(doc, Picture(3000, 600)));
    EXPECT_EQ(doc.LogoSize(), QSize(1024, 204)); // the longer side at 1024, aspect kept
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
    EXPECT_EQ(read.LogoSize(), QSize(1024, 204));

    // A small image is stored as it is; removing the logo removes the element.
    ASSERT_TRUE(SetLogoImage(read, Picture(40, 30)));
    EXPECT_EQ(read.LogoSize(), QSize(40, 30));
    read.ClearLogo();
    ASSERT_TRUE(read.Save());
    EXPECT_EQ(ReadAll(read.m_strFilePath), plain);
}

// A photo whose whole picture passes the memory bound of Qt's image readers is taken at the
// size kept (here the bound is lowered to 8 MB; a phone camera's JPEG passes the default).
TEST(CompanyLogo, PhotoLargerThanTheReadersBoundIsTakenAtTheSizeKept)
{
    QTemporaryDir dir;
    const QString strPhoto = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(Picture(3200, 2400).save(strPhoto, "JPEG"));
    const int nLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(8);
    CXmlDocCompanyInfo doc;
    QString strError;
    const bool bSet = SetLogoFile(doc, strPhoto, &strError);
    QImageReader::setAllocationLimit(nLimit);
    ASSERT_TRUE(bSet) << strError.toStdString();
    EXPECT_EQ(doc.LogoSize(), QSize(1024, 768));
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
    EXPECT_EQ(doc.LogoSize().isEmpty(), !GetParam().bDecodes);
    if (GetParam().bDecodes)
    {
        EXPECT_EQ(doc.LogoSize(), QSize(30, 20));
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

namespace
{
using QChunks = QList<std::pair<QByteArray, QByteArray>>; // type, data

// The chunks of a PNG, after its signature.
QChunks Chunks(const QByteArray& png)
{
    QChunks arr;
    for (qsizetype n = 8; n + 12 <= png.size();)
    {
        const quint32 nLength = qFromBigEndian<quint32>(png.constData() + n);
        arr.append({png.mid(n + 4, 4), png.mid(n + 8, nLength)});
        n += 12 + nLength;
    }
    return arr;
}

QByteArray BigEndian(quint32 n)
{
    const quint32 nBig = qToBigEndian(n);
    return QByteArray(reinterpret_cast<const char*>(&nBig), 4);
}

// A PNG of these chunks, each with its right CRC.
QByteArray Png(const QChunks& arrChunks)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (const auto& [type, data] : arrChunks)
    {
        const QByteArray typeAndData = type + data;
        png += BigEndian(quint32(data.size())) + typeAndData +
               BigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()),
                                       uInt(typeAndData.size()))));
    }
    return png;
}

void AppendPngBytes(png_structp png, png_bytep pData, size_t nLength)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(pData), qsizetype(nLength));
}

// What Qt's writer never makes, by libpng's: interlaced rows, 16-bit samples, a palette
// of 2-bit indices, a transparent grey. The rows hold a ramp.
QByteArray WritePng(int nWidth, int nHeight, int nBitDepth, int nColorType, bool bInterlaced,
                    bool bTransparent = false)
{
    QByteArray out;
    std::vector<png_byte> arrRow;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPngBytes, nullptr);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(nWidth), png_uint_32(nHeight), nBitDepth, nColorType,
                 bInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color arrPalette[4] = {{0, 0, 0}, {200, 0, 0}, {0, 200, 0}, {255, 255, 255}};
    if (nColorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, arrPalette, 4);
    png_color_16 transparent{};
    if (bTransparent)
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_write_info(png, info);
    arrRow.resize(png_get_rowbytes(png, info));
    const int nPasses = png_set_interlace_handling(png);
    for (int nPass = 0; nPass < nPasses; ++nPass)
        for (int y = 0; y < nHeight; ++y)
        {
            for (size_t i = 0; i < arrRow.size(); ++i)
                arrRow[i] = png_byte((i + size_t(y)) & (nColorType == PNG_COLOR_TYPE_PALETTE ? 0x55 : 0xff));
            png_write_row(png, arrRow.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

QByteArray QtPng()
{
    return Encoded(Picture(30, 20), "PNG");
}

// 1-bit images, which Qt counts at 32 bits a pixel against its allocation limit: the
// largest it takes, eight kilopixels wide, and one row more.
QByteArray MonoAtQtsLimit(int nExtraRows)
{
    QImage image(8192, kPngMaxImageMegabytes * 32 + nExtraRows, QImage::Format_Mono);
    image.fill(0);
    return Encoded(image, "PNG");
}

struct SPngCase
{
    const char* pszName;
    QByteArray (*fnMake)(); // made when the case runs: some are large
    bool bDecodes;
};

void PrintTo(const SPngCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class CompanyLogoPng : public testing::TestWithParam<SPngCase>
{
};
} // namespace

// The company file keeps a logo exactly when Qt's reader makes an image of it, with that
// image's size, though the file's loader reads it without Qt's GUI library.
TEST_P(CompanyLogoPng, IsKeptWhenQtDecodesIt)
{
    const QByteArray png = GetParam().fnMake();
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_EQ(!image.isNull(), GetParam().bDecodes); // the case is what it says
    CXmlDocCompanyInfo doc;
    EXPECT_EQ(doc.SetLogoPng(png), GetParam().bDecodes);
    EXPECT_EQ(doc.HasLogo(), GetParam().bDecodes);
    EXPECT_EQ(doc.LogoSize(), GetParam().bDecodes ? image.size() : QSize());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyLogoPng,
    testing::Values(
        SPngCase{"qtsOwn", QtPng, true},
        SPngCase{"interlacedRgb", [] { return WritePng(33, 17, 8, PNG_COLOR_TYPE_RGB, true); }, true},
        SPngCase{"interlacedGreyAlpha16",
                 [] { return WritePng(37, 23, 16, PNG_COLOR_TYPE_GRAY_ALPHA, true); }, true},
        SPngCase{"palette2Bit", [] { return WritePng(30, 20, 2, PNG_COLOR_TYPE_PALETTE, false); }, true},
        // Some writers leave out the last CRC, which Qt's reader puts in; bytes after the
        // end are never read.
        SPngCase{"lastCrcMissing", [] { return QtPng().chopped(4); }, true},
        SPngCase{"bytesAfterTheEnd", [] { return QtPng() + "trailing"; }, true},
        SPngCase{"noEndChunk",
                 []
                 {
                     QChunks arr = Chunks(QtPng());
                     arr.removeLast();
                     return Png(arr);
                 },
                 false},
        SPngCase{"imageDataCrcWrong",
                 []
                 {
                     QByteArray png = QtPng();
                     png[png.indexOf("IDAT") + 6] = char(png[png.indexOf("IDAT") + 6] ^ 0x10);
                     return png;
                 },
                 false},
        SPngCase{"imageDataCutShort",
                 []
                 {
                     QChunks arr = Chunks(QtPng());
                     for (auto& [type, data] : arr)
                         if (type == "IDAT")
                             data.chop(data.size() / 2);
                     return Png(arr);
                 },
                 false},
        SPngCase{"sizeZero",
                 []
                 {
                     QChunks arr = Chunks(QtPng());
                     arr[0].second.replace(0, 4, BigEndian(0));
                     return Png(arr);
                 },
                 false},
        // Text chunks of any kind are read past, however long, as long as they are there.
        SPngCase{"longTextChunks",
                 []
                 {
                     QChunks arr = Chunks(QtPng());
                     const QByteArray text(300000, 'x');
                     arr.insert(1, {"tEXt", "Comment" + QByteArray(1, '\0') + text});
                     arr.insert(1, {"zTXt", "Comment" + QByteArray(2, '\0') + qCompress(text).mid(4)});
                     arr.insert(1, {"iTXt", "Comment" + QByteArray(5, '\0') + text});
                     return Png(arr);
                 },
                 true},
        SPngCase{"atQtsSizeLimit", [] { return MonoAtQtsLimit(0); }, true},
        SPngCase{"overQtsSizeLimit", [] { return MonoAtQtsLimit(1); }, false},
        // Qt counts 16-bit grey with a transparent value at 64 bits a pixel.
        SPngCase{"overQtsSizeLimitAt64Bits",
                 [] {
                     return WritePng(4096, kPngMaxImageMegabytes * 32 + 1, 16, PNG_COLOR_TYPE_GRAY, false,
                                     true);
                 },
                 false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.pszName); });

#ifndef _WIN32
// A chunk that claims more bytes than the PNG has left is refused before libpng makes
// room for it; a compressed text that inflates past what a logo holds is dropped (as Qt's
// reader drops it) and costs no more than that. Each in a child that would pass its
// memory bound (gigabytes) otherwise.
TEST(CompanyLogoPngLimit, ChunkClaimingMoreThanThereIsCostsNothing)
{
    const QByteArray header = QtPng().left(8 + 25); // signature and IHDR
    struct SCase
    {
        const char* pszName;
        QByteArray png;
        bool bKept;
    };
    const SCase arrCases[] = {
        {"tEXt", header + BigEndian(0x7fffffff) + "tEXt", false},
        {"zTXt", header + BigEndian(0x7fffffff) + "zTXt", false},
        {"iTXt", header + BigEndian(0x7fffffff) + "iTXt", false},
        {"tEXt, 1000 of 10 bytes", header + BigEndian(1000) + "tEXtComment\0abc", false},
        {"zTXt inflating to 10 MB",
         []
         {
             QChunks arr = Chunks(QtPng());
             arr.insert(1, {"zTXt", "Comment" + QByteArray(2, '\0') +
                                        qCompress(QByteArray(10 * 1000 * 1000, '\0'), 9).mid(4)});
             return Png(arr);
         }(),
         true},
    };
    for (const SCase& c : arrCases)
    {
        SCOPED_TRACE(c.pszName);
        if (c.bKept) // the case is what it says (Qt's reader would pay for the others)
        {
            ASSERT_FALSE(QImage::fromData(c.png, "PNG").isNull());
        }
        const SChildResult result = RunInChild(
            [&c]
            {
                CXmlDocCompanyInfo doc;
                const bool bSet = doc.SetLogoPng(c.png);
                return QString::number(bSet) + QString::number(doc.HasLogo());
            });
        ASSERT_TRUE(result.bFinished) << ChildEnd(result);
        EXPECT_EQ(result.strSummary, c.bKept ? "11" : "00");
        EXPECT_LT(result.nPeakGrowthKb, 16 * 1024);
    }
}
#endif

TEST(CompanyLogoPngLimit, IsQtsAllocationLimit)
{
    EXPECT_EQ(kPngMaxImageMegabytes, QImageReader::allocationLimit());
}
