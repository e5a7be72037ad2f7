#include "TextWrap.h"
#include "FixedMetricsSurface.h"
#include "PainterSurface.h"
#include "ReportFonts.h"

#include <QImage>
#include <QPainter>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GuiApplication.h"

namespace
{
// Every character is 6 wide, as on the fixed-metrics surface.
QStringList Wrap(const QString& strText, int nWidth)
{
    QStringList arr;
    for (const STextLine& line :
         WrapText(strText, nWidth, [](QStringView str) { return qreal(str.size() * 6); }))
        arr.append(strText.mid(line.nStart, line.nLength));
    return arr;
}

struct SWrapCase
{
    const char* pszName;
    const char16_t* pszText;
    int nWidth;
    QStringList arrExpected;
};

const SWrapCase kWrapCases[] = {
    {"FitsOnOneLine", u"abc def", 42, {u"abc def"_qs}},
    {"BreaksBetweenWords", u"abc def ghi", 42, {u"abc def"_qs, u"ghi"_qs}},
    {"BlanksAtTheBreakAreNotCounted", u"abcdef   gh", 36, {u"abcdef"_qs, u"gh"_qs}},
    {"LongWordBreaksInside", u"abcdefghij", 24, {u"abcd"_qs, u"efgh"_qs, u"ij"_qs}},
    {"LongWordAfterAShortOne", u"ab cdefghij", 24, {u"ab"_qs, u"cdef"_qs, u"ghij"_qs}},
    {"JapaneseBreaksBetweenCharacters",
     u"故障コードの内容を表示します",
     30,
     {u"故障コード"_qs, u"の内容を表"_qs, u"示します"_qs}},
    {"LineBreaksAreKept", u"ab\ncd\r\nef\rgh", 600, {u"ab"_qs, u"cd"_qs, u"ef"_qs, u"gh"_qs}},
    {"EmptyLineInTheMiddle", u"ab\n\ncd", 600, {u"ab"_qs, u""_qs, u"cd"_qs}},
    {"AmpersandIsACharacter", u"A&B C&D", 24, {u"A&B"_qs, u"C&D"_qs}},
    {"NarrowerThanOneCharacter", u"abc", 4, {u"a"_qs, u"b"_qs, u"c"_qs}},
    // No width at all: a paragraph stays one line that nothing of can show.
    {"NoWidth", u"abc def\nghi", 0, {u"abc def"_qs, u"ghi"_qs}},
    {"NegativeWidth", u"abc def", -50, {u"abc def"_qs}},
    {"Empty", u"", 60, {}},
};

class WrapTextCases : public ::testing::TestWithParam<SWrapCase>
{
};

TEST_P(WrapTextCases, BreaksAsAnEditControl)
{
    const SWrapCase& c = GetParam();
    EXPECT_EQ(Wrap(QString::fromUtf16(c.pszText), c.nWidth), c.arrExpected);
}

INSTANTIATE_TEST_SUITE_P(Texts, WrapTextCases, ::testing::ValuesIn(kWrapCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.pszName); });

TEST(FixedMetricsSurface, MeasuresSingleAndWrappedText)
{
    CFixedMetricsSurface surface(SDeviceCaps{});
    const SReportFont font{QStringLiteral("F"), 12, 400};
    surface.SelectFont(&font);

    SRect rect{10, 20, 10, 20};
    EXPECT_EQ(surface.DrawText(QStringLiteral("abcd"), &rect, kDtCalcRect | kDtSingleLine | kDtNoPrefix), 12);
    EXPECT_EQ(rect, (SRect{10, 20, 34, 32}));

    rect = {0, 0, 24, 12};
    EXPECT_EQ(surface.DrawText(QStringLiteral("abcdefghij"), &rect,
                               kDtCalcRect | kDtWordBreak | kDtNoPrefix | kDtEditControl),
              36);
    EXPECT_EQ(rect, (SRect{0, 0, 24, 36}));
}

// The painter surface against real fonts: the Japanese report face through its
// substitution, metrics in logical units whatever the device resolution.
class PainterSurfaceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureGuiApplication();
        InstallReportFontSubstitutions();
    }

    const SReportFont m_fontText{QStringLiteral("HG丸ｺﾞｼｯｸM-PRO"), 12, 400};
};

TEST_F(PainterSurfaceTest, FontHeightIsInLogicalUnitsAtAnyResolution)
{
    // 600 dpi device, 96 dpi logical unit: the mapping scales by 6.25, the font must not
    // be scaled again.
    QImage image(50, 50, QImage::Format_RGB32);
    QPainter painter(&image);
    CPainterSurface surface(&painter, DeviceCapsForPdf({210, 297}, 600));
    surface.SetWindowExt({96, 96});
    surface.SetViewportExt({600, 600});
    surface.SelectFont(&m_fontText);
    const QSize size = surface.GetTextExtent(QStringLiteral("0123456789"));
    EXPECT_GE(size.height(), 12);
    EXPECT_LE(size.height(), 18);
    EXPECT_GE(size.width(), 40);
    EXPECT_LE(size.width(), 90);
    EXPECT_EQ(MakeQFont(m_fontText).pixelSize(), 12);
}

TEST_F(PainterSurfaceTest, JapaneseFaceIsSubstitutedWithInstalledFonts)
{
    const QFontInfo info(MakeQFont(m_fontText));
    EXPECT_TRUE(ReportFontStandIns().contains(info.family()) || info.family().startsWith(u"Noto Sans CJK"))
        << info.family().toStdString();
}

TEST_F(PainterSurfaceTest, DeviceOriginIsTheCornerOfThePrintableArea)
{
    // A sheet of 200 x 100 px at 96 dpi with a 10 px unprintable strip at the left and
    // 20 px at the top; viewport origin (5, 5) then lands at sheet pixel (15, 25).
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        SDeviceCaps caps{180, 80, 96, 96, 200, 100, 10, 20, kRasterCapBitBlt};
        CPainterSurface surface(&painter, caps);
        surface.SetWindowExt({10, 10});
        surface.SetViewportExt({20, 20});
        surface.SetViewportOrg({5, 5});
        surface.FillSolidRect({0, 0, 5, 5}, qRgb(192, 192, 192));
    }
    EXPECT_EQ(image.pixel(14, 24), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(15, 25), qRgb(192, 192, 192));
    EXPECT_EQ(image.pixel(24, 34), qRgb(192, 192, 192));
    EXPECT_EQ(image.pixel(25, 35), qRgb(255, 255, 255));
}

// Dark pixels in rows [y0, y1) of the image.
int InkInRows(const QImage& image, int y0, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++n;
    return n;
}

TEST_F(PainterSurfaceTest, WrappedTextDrawsTheLinesItMeasuredAndNoPartialLastLineWithInstalledFonts)
{
    const QString strText =
        QStringLiteral("診断結果の内容を表示する長い説明文です。三行以上に折り返されます。");
    QImage image(120, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CPainterSurface surface(&painter, SDeviceCaps{120, 200, 96, 96, 120, 200, 0, 0, kRasterCapBitBlt});
    surface.SelectFont(&m_fontText);
    const int nLineHeight = surface.GetTextExtent(QStringLiteral("x")).height();

    SRect rectMeasured{0, 0, 100, 0};
    const int nHeight =
        surface.DrawText(strText, &rectMeasured, kDtCalcRect | kDtWordBreak | kDtNoPrefix | kDtEditControl);
    ASSERT_EQ(nHeight % nLineHeight, 0);
    const int nLines = nHeight / nLineHeight;
    ASSERT_GE(nLines, 3);
    EXPECT_EQ(rectMeasured.bottom, nHeight);

    // Room for the lines but one and a half: the last line would show in part, so it is
    // left out, and nothing shows below the last whole line.
    SRect rect{0, 0, 100, nHeight - nLineHeight / 2};
    EXPECT_EQ(surface.DrawText(strText, &rect, kDtWordBreak | kDtNoPrefix | kDtEditControl), nHeight);
    painter.end();
    EXPECT_GT(InkInRows(image, (nLines - 2) * nLineHeight, (nLines - 1) * nLineHeight), 0);
    EXPECT_EQ(InkInRows(image, (nLines - 1) * nLineHeight, image.height()), 0);
    // Nothing right of the rectangle either.
    int nInkRight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 100; x < image.width(); ++x)
            nInkRight += qGray(image.pixel(x, y)) < 128;
    EXPECT_EQ(nInkRight, 0);
}

TEST_F(PainterSurfaceTest, SaveAndRestoreBringBackMappingFontAndClip)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CPainterSurface surface(&painter, SDeviceCaps{100, 100, 96, 96, 100, 100, 0, 0, kRasterCapBitBlt});
    const int nLevel = surface.SaveDC();
    surface.SelectFont(&m_fontText);
    surface.SetWindowExt({1, 1});
    surface.SetViewportExt({10, 10});
    surface.IntersectClipRect({0, 0, 1, 1});
    surface.SaveDC();
    surface.RestoreDC(nLevel);
    EXPECT_FALSE(painter.hasClipping());
    surface.FillSolidRect({50, 50, 60, 60}, qRgb(0, 0, 0));
    painter.end();
    EXPECT_EQ(image.pixel(55, 55), qRgb(0, 0, 0)); // unscaled and unclipped again
}

// A page's text as surfaces draw it: each surface is new, as a preview's are.
QImage DrawnText(const SReportFont& font)
{
    QImage image(300, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CPainterSurface surface(&painter, SDeviceCaps{300, 60, 96, 96, 300, 60, 0, 0, kRasterCapBitBlt});
    surface.SelectFont(&font);
    SRect rect{0, 0, 300, 60};
    surface.DrawText(QStringLiteral("故障コード P0101 エアフローメーター回路 ñ ё"), &rect,
                     kDtWordBreak | kDtNoPrefix | kDtEditControl);
    return image;
}

TEST_F(PainterSurfaceTest, SurfacesOnOtherThreadsDrawTheSameTextAtTheSameTime)
{
    // The glyphs a thread's surfaces share are that thread's own: surfaces drawing at
    // once on several threads draw what one surface alone draws.
    const QImage imageAlone = DrawnText(m_fontText);
    ASSERT_GT(InkInRows(imageAlone, 0, imageAlone.height()), 0);
    std::vector<QImage> arrImages(3);
    std::vector<std::thread> arrThreads;
    for (QImage& image : arrImages)
        arrThreads.emplace_back(
            [&image, this]
            {
                for (int i = 0; i < 20; ++i)
                    image = DrawnText(m_fontText);
            });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(DrawnText(m_fontText), imageAlone);
    for (std::thread& thread : arrThreads)
        thread.join();
    for (const QImage& image : arrImages)
        EXPECT_EQ(image, imageAlone);
}
} // namespace
