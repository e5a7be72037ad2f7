// The report's font on Windows: the face asked for by name, a Japanese TrueType face of
// the system standing in for it, and karvello-report drawing with that face's metrics.
#include "GlyphCache.h"
#include "ReportFonts.h"

#include "FileBytes.h"
#include "GuiApplication.h"
#include "ToolRun.h"

#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtMath>

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{
const QString kSample = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

// The streams of a PDF one after the other, inflated (the page contents are compressed).
QByteArray InflatedStreams(const QByteArray& pdf)
{
    QByteArray all;
    constexpr char kStream[] = "stream\n";
    for (qsizetype n = pdf.indexOf(kStream); n >= 0; n = pdf.indexOf(kStream, n))
    {
        n += qsizetype(sizeof kStream) - 1;
        const qsizetype nEnd = pdf.indexOf("endstream", n);
        if (nEnd < 0)
            break;
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            break;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.constData() + n));
        z.avail_in = uInt(nEnd - n);
        char buffer[65536];
        int nResult = Z_OK;
        while (nResult == Z_OK)
        {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            nResult = inflate(&z, Z_NO_FLUSH);
            all.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        }
        inflateEnd(&z);
        n = nEnd + 9;
    }
    return all;
}

class ReportFontTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // On the platform and font engine karvello-report draws with.
        qputenv("QT_QPA_PLATFORM", ReportDrawingPlatform());
        EnsureGuiApplication();
        InstallReportFontSubstitutions();
    }

    // Each report font with the name its measured size has in layout --json.
    static std::vector<std::pair<const char*, SReportFont>> NamedFonts()
    {
        const SReportFonts fonts = MakeReportFonts();
        return {{"titleChar", fonts.title},
                {"headingChar", fonts.heading},
                {"textChar", fonts.text},
                {"boldChar", fonts.textBold}};
    }
};

TEST_F(ReportFontTest, ReportFaceIsAskedForByNameAndAJapaneseTrueTypeFaceStandsIn)
{
    for (const auto& [pszName, font] : NamedFonts())
    {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(font.strFace, QString::fromUtf16(kReportFontFace));
        const QFont qfont = MakeQFont(font);
        const QFontInfo info(qfont);
        EXPECT_TRUE(info.exactMatch() || ReportFontStandIns().contains(info.family()))
            << qPrintable(info.family());
        const QRawFont raw = QRawFont::fromFont(qfont);
        ASSERT_TRUE(raw.isValid());
        for (const QChar ch : QStringLiteral(u"診断A0ｺﾞ"))
            EXPECT_TRUE(raw.supportsCharacter(ch)) << int(ch.unicode());
        // TrueType outlines: every printer driver takes them.
        EXPECT_FALSE(raw.fontTable("glyf").isEmpty());
        EXPECT_TRUE(raw.fontTable("CFF ").isEmpty());
        // A face with real metrics: a half-width digit is narrower than an ideograph
        // (a font engine without a face draws every character as a box an em wide).
        EXPECT_LT(CGlyphCache::For(font).Width(u"0"), CGlyphCache::For(font).Width(u"診"));
    }
}

// The command-line tool, a program of its own on the system's platform, measures and
// draws with the same face as this test program finds.
TEST_F(ReportFontTest, ToolLaysOutAndRendersTheSampleWithTheStandInsMetrics)
{
    const SProcessResult layout =
        RunTool(QStringList{QStringLiteral("layout")} + SampleArgs() + QStringList{QStringLiteral("--json")});
    ASSERT_EQ(layout.nExit, 0) << qPrintable(layout.strErr);
    const QJsonObject json = QJsonDocument::fromJson(layout.strOut.toUtf8()).object();
    const QJsonObject metrics = json[u"metrics"].toObject();
    for (const auto& [pszName, font] : NamedFonts())
    {
        CGlyphCache& cache = CGlyphCache::For(font);
        const QJsonArray arrSize = metrics[QLatin1String(pszName)].toArray();
        EXPECT_EQ(arrSize.at(0).toInt(), qCeil(cache.Width(kSample)) / 62) << pszName;
        EXPECT_EQ(arrSize.at(1).toInt(), cache.LineHeight()) << pszName;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strPdf = dir.filePath(QStringLiteral("sample.pdf"));
    const SProcessResult render = RunTool(QStringList{QStringLiteral("render")} + SampleArgs() +
                                          QStringList{QStringLiteral("-o"), strPdf});
    ASSERT_EQ(render.nExit, 0) << qPrintable(render.strErr);
    EXPECT_EQ(render.strOut.trimmed().toInt(), json[u"pageCount"].toInt());
    // The face goes into the PDF as a TrueType font file.
    const QByteArray pdf = ReadAll(strPdf);
    EXPECT_TRUE(pdf.contains("/FontFile2"));
    // A bold the face lacks is drawn bold over the face's own outlines (marked so that
    // the text is read once), not from outlines emboldened for it, which the normal text
    // drawn in the same embedded font would then share.
    const SReportFonts fonts = MakeReportFonts();
    if (QRawFont::fromFont(MakeQFont(fonts.textBold)).fontTable("head") ==
        QRawFont::fromFont(MakeQFont(fonts.text)).fontTable("head"))
    {
        EXPECT_TRUE(InflatedStreams(pdf).contains("/ActualText"));
    }
}
} // namespace
