// The report's font on Windows: the face asked for by name, a Japanese TrueType face of
// the system standing in for it, and karvello-report drawing with that face's metrics.
#include "GlyphCache.h"
#include "ReportFonts.h"

#include "FileBytes.h"
#include "GuiApplication.h"
#include "ToolRun.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtMath>

#include <algorithm>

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

// The names of the fonts a PDF embeds, without the subset's tag ("QRAAAA+").
QStringList EmbeddedFontNames(const QByteArray& pdf)
{
    QStringList arrNames;
    static const QRegularExpression re(
        QStringLiteral("/FontDescriptor\\s*/FontName\\s*/(?:[A-Z]{6}\\+)?([^\\s/]+)"));
    for (const QRegularExpressionMatch& match : re.globalMatch(QString::fromLatin1(pdf)))
        arrNames.append(match.captured(1));
    return arrNames;
}

// Whether a font's name marks it bold: its own ("...-Bold") or the name Qt gives a font
// with no name of its own, "Family-style-weight" ("MotoyaLMaru-0-700").
bool NameMarksBold(const QString& strName)
{
    static const QRegularExpression reWeight(QStringLiteral("-\\d+-(\\d+)$"));
    const QRegularExpressionMatch match = reWeight.match(strName);
    return strName.contains(QLatin1String("bold"), Qt::CaseInsensitive) ||
           (match.hasMatch() && match.captured(1).toInt() >= 600);
}

// Whether the face drawn for the report's bold text is the one drawn for its normal text
// (the face has no bold of its own, and the bold is made up).
bool BoldIsMadeUp()
{
    const SReportFonts fonts = MakeReportFonts();
    return QRawFont::fromFont(MakeQFont(fonts.textBold)).fontTable("head") ==
           QRawFont::fromFont(MakeQFont(fonts.text)).fontTable("head");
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
    if (BoldIsMadeUp())
    {
        EXPECT_TRUE(InflatedStreams(pdf).contains("/ActualText"));
    }
}

// The desktop program, started as a user starts it (no platform named), saves the PDF of
// its preview with the tool's fonts: the normal text in the face's own regular outlines,
// not in outlines emboldened for the title.
TEST_F(ReportFontTest, DesktopProgramsPdfEmbedsTheToolsFontsWithNormalTextNotBold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strDesktopPdf = dir.filePath(QStringLiteral("desktop.pdf"));
    SProcessPlace place;
    place.env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const SProcessResult desktop =
        RunProcess(QCoreApplication::applicationDirPath() + QStringLiteral("/karvello_desktop_pdf_child.exe"),
                   {strDesktopPdf}, 120000, place);
    ASSERT_EQ(desktop.nExit, 0) << qPrintable(desktop.strErr);
    const QString strToolPdf = dir.filePath(QStringLiteral("tool.pdf"));
    const SProcessResult tool = RunTool(QStringList{QStringLiteral("render")} + SampleArgs() +
                                        QStringList{QStringLiteral("-o"), strToolPdf});
    ASSERT_EQ(tool.nExit, 0) << qPrintable(tool.strErr);

    const QByteArray pdf = ReadAll(strDesktopPdf);
    const QStringList arrNames = EmbeddedFontNames(pdf);
    EXPECT_EQ(arrNames.join(u' ').toStdString(),
              EmbeddedFontNames(ReadAll(strToolPdf)).join(u' ').toStdString());
    ASSERT_FALSE(arrNames.isEmpty());
    EXPECT_TRUE(
        std::any_of(arrNames.begin(), arrNames.end(), [](const QString& str) { return !NameMarksBold(str); }))
        << qPrintable(arrNames.join(u' '));
    if (BoldIsMadeUp())
    {
        // One font for the face, the bold drawn bold over it.
        EXPECT_EQ(arrNames.size(), 1) << qPrintable(arrNames.join(u' '));
        EXPECT_TRUE(InflatedStreams(pdf).contains("/ActualText"));
    }
}
} // namespace
