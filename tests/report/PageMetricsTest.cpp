/*
 * Checks how the page's size, its mapping to printer pixels, the spacing and the character sizes
 * follow from the sheet and the display. The table-driven test sets the display resolution first,
 * because SetupPageMetrics works from it, then compares the state's fields and the mapping left on
 * the surface. The other tests cover measuring the fonts, creating them, and the MulDiv rounding
 * that the page sizes show.
 */
#include "ReportTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct SMetricsCase
{
    const char* pszName;
    SDeviceCaps caps;
    int nDisplayDpi;
    // Display pixels, rounded to the nearest: 4016 printer pixels at 600 dpi are 642.56 at 96 dpi,
    // so 643, and 803.2 at 120 dpi, so 803.
    SRect rectPage;
    // Printer pixels between the margins, each margin being the larger of the nominal one and the
    // unprintable strip: 4960 - 600 - 472 = 3888 across in WideStrips.
    QSize sizeViewportExt;
    // Counted from the printable area's corner, so it is the margin less the strip: 472 - 100 =
    // 372, or 0 where the strip is itself the margin.
    QPoint ptViewportOrg;
    // Orientation is 1 for a sheet higher than wide, otherwise 2, a square one included.
    int nPad, nIndent, nGap, nOrientation;
};

// A4 is 4960 x 7016 at 600 dpi and 2480 x 3508 at 300 dpi; the nominal margin is 472 and
// 236 pixels.
const SMetricsCase kMetricsCases[] = {
    {"A4At600", A4At600(), 96, {0, 0, 643, 972}, {4016, 6072}, {372, 372}, 3, 18, 7, 1},
    {"A4At300", A4At300(), 96, {0, 0, 643, 972}, {2008, 3036}, {186, 186}, 3, 18, 7, 1},
    {"A4Turned", A4TurnedAt600(), 96, {0, 0, 972, 643}, {6072, 4016}, {372, 372}, 3, 18, 7, 2},
    {"Display120", A4At600(), 120, {0, 0, 803, 1214}, {4016, 6072}, {372, 372}, 4, 23, 9, 1},
    // Unprintable strips of 600 px (25 mm) on the left and 700 px at the bottom are wider
    // than 20 mm and become the margins there; the others stay nominal.
    {"WideStrips",
     {4260, 5716, 600, 600, 4960, 7016, 600, 600, kRasterCapBitBlt},
     96,
     {0, 0, 622, 915},
     {3888, 5716},
     {0, 0},
     3,
     18,
     7,
     1},
    {"SquareSheet",
     {4000, 4000, 600, 600, 4200, 4200, 100, 100, kRasterCapBitBlt},
     96,
     {0, 0, 521, 521},
     {3256, 3256},
     {372, 372},
     3,
     18,
     7,
     2},
    // A display without a resolution: the spacing lengths become -1 and the layout goes on.
    {"NoDisplayDpi", A4At600(), 0, {0, 0, 0, 0}, {4016, 6072}, {372, 372}, -1, -1, -1, 1},
};

class PageMetrics : public ::testing::TestWithParam<SMetricsCase>
{
};

TEST_P(PageMetrics, FollowTheSheetAndTheDisplay)
{
    const SMetricsCase& c = GetParam();
    CReportRig rig(c.caps);
    rig.m_state.SetDisplayDpi(QSize(c.nDisplayDpi, c.nDisplayDpi));
    rig.m_state.SetupPageMetrics(&rig.m_surface);
    const CReportState& s = rig.m_state;

    EXPECT_EQ(s.m_rectPage, c.rectPage);
    EXPECT_EQ(s.m_sizeWindowExt, QSize(c.rectPage.right, c.rectPage.bottom));
    EXPECT_EQ(s.m_sizeViewportExt, c.sizeViewportExt);
    EXPECT_EQ(s.m_ptViewportOrg, c.ptViewportOrg);
    EXPECT_EQ(s.m_nPadX, c.nPad);
    EXPECT_EQ(s.m_nPadY, c.nPad);
    EXPECT_EQ(s.m_nIndent, c.nIndent);
    EXPECT_EQ(s.m_nGap, c.nGap);
    EXPECT_EQ(s.m_nOrientation, c.nOrientation);
    EXPECT_EQ(s.m_nPrinterDpiX, c.caps.nLogPixelsX);
    EXPECT_EQ(s.m_nScreenDpiY, c.nDisplayDpi);

    // The report mapping is left in force on the surface.
    if (c.nDisplayDpi > 0)
    {
        // At a display resolution of 0 the window extent is 0 by 0, and what the surface then
        // holds is left unchecked.
        EXPECT_EQ(rig.m_surface.WindowExt(), s.m_sizeWindowExt);
    }
    EXPECT_EQ(rig.m_surface.ViewportExt(), s.m_sizeViewportExt);
    EXPECT_EQ(rig.m_surface.ViewportOrg(), s.m_ptViewportOrg);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, PageMetrics, ::testing::ValuesIn(kMetricsCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.pszName); });

TEST(PageMetricsFonts, CharacterSizesComeFromTheSampleAndTheSelectionIsPutBack)
{
    CReportRig rig;
    const SReportFont previous{QStringLiteral("X"), 30, 400};
    rig.m_surface.SelectFont(&previous);
    rig.m_state.SetupPageMetrics(&rig.m_surface);
    EXPECT_EQ(rig.m_state.m_sizeTitleChar, QSize(8, 16));
    EXPECT_EQ(rig.m_state.m_sizeHeadingChar, QSize(7, 14));
    EXPECT_EQ(rig.m_state.m_sizeTextChar, QSize(6, 12));
    EXPECT_EQ(rig.m_state.m_sizeBoldChar, QSize(6, 12));
    // Pointers are compared, so the very font object selected before must come back, not an equal
    // copy.
    EXPECT_EQ(rig.m_surface.SelectedFont(), &previous);
}

TEST(PageMetricsFonts, AverageWidthIsTruncated)
{
    // A sample 433 units wide averages 6.98 per character: 6.
    class CWideSample : public CFixedMetricsSurface
    {
    public:
        using CFixedMetricsSurface::CFixedMetricsSurface;
        // The same extent for any text and font. At 6.98 a character the sample has 62 characters,
        // and 433 is one short of 62 * 7, so rounding to the nearest would give 7.
        QSize GetTextExtent(const QString&) override { return {433, 13}; }
    };
    CWideSample surface(A4At600());
    CReportState state;
    state.CreateReportFonts();
    state.SetupPageMetrics(&surface);
    EXPECT_EQ(state.m_sizeTextChar, QSize(6, 13));
}

TEST(PageMetricsFonts, ReportFontsAskForTheFaceWithLogicalHeights)
{
    CReportState state;
    state.CreateReportFonts();
    // The half-width kana are part of the face name; the comparison is exact, so full-width ones
    // would not match.
    const QString strFace = QStringLiteral("HG丸ｺﾞｼｯｸM-PRO");
    const SReportFont* arrFont[] = {&state.m_fontTitle, &state.m_fontHeading, &state.m_fontText,
                                    &state.m_fontTextBold};
    const int arrHeight[] = {16, 14, 12, 12};
    const int arrWeight[] = {700, 700, 400, 700};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(arrFont[i]->strFace, strFace);
        EXPECT_EQ(arrFont[i]->nHeight, arrHeight[i]);
        EXPECT_EQ(arrFont[i]->nWeight, arrWeight[i]);
    }
}

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    struct SCase
    {
        int a, b, c, nExpected;
    };
    // The product needs 64 bits: 2000000000 squared is far beyond an int, yet divided by
    // 2000000000 it fits again. A quotient that does not fit (3000000000) and a zero divisor both
    // give -1, which a caller cannot tell from a true result of -1.
    const SCase arrCase[] = {
        {4016, 96, 600, 643}, // 642.56
        {6072, 96, 600, 972}, // 971.52
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {5, -1, 2, -3},
        {-5, -1, -2, -3},
        {7, 1, 3, 2},
        {2000000000, 3, 2, -1}, // does not fit
        {1, 1, 0, -1},          // no divisor
        {2000000000, 2000000000, 2000000000, 2000000000},
    };
    for (const SCase& c : arrCase)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.nExpected) << c.a << " * " << c.b << " / " << c.c;
}
} // namespace
