/*
 * Checks the parts around the report's table: the company block at the foot of the page, the
 * vehicle block and the date line. A test fills a rig's state, calls Begin to lay the report out,
 * then Page to draw one page, and compares the recorded draw items with texts and coordinates
 * worked out by hand. The rig's fixed character sizes (12 high, 6 wide for normal text) make those
 * numbers exact, so a change of font height or padding moves them.
 */
#include "ReportTestSupport.h"

#include "StringTable.h"

#include <gtest/gtest.h>

namespace
{
struct SCompanyCase
{
    const char* pszName;
    QString strTel, strFax, strName;
    QStringList arrLines; // company block texts, top to bottom
    int nTop;             // top of the block
};

class CompanyBlock : public ::testing::TestWithParam<SCompanyCase>
{
};

QString Tel(const QString& str)
{
    return LoadString(StringId::LabelTel) + str;
}
QString Fax(const QString& str)
{
    return LoadString(StringId::LabelFax) + str;
}

TEST_P(CompanyBlock, LinesAreBuiltUpFromTheBottom)
{
    const SCompanyCase& c = GetParam();
    CReportRig rig;
    rig.m_state.m_docCompanyInfo.m_strTel = c.strTel;
    rig.m_state.m_docCompanyInfo.m_strFax = c.strFax;
    rig.m_state.m_docCompanyInfo.m_strName = c.strName;
    rig.m_state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(1)}}});
    rig.Begin();
    const auto page = rig.Page(1);

    // The block's texts are picked by position: the vehicle block and the single table row end far
    // above 806, and the page number starts below 972.
    std::vector<SDrawItem> arrBlock;
    for (const SDrawItem& item : Texts(page))
        if (item.rect.top >= 846 - 40 && item.rect.bottom <= 972)
            arrBlock.push_back(item);
    // Items come in drawing order, which need not run down the page.
    std::stable_sort(arrBlock.begin(), arrBlock.end(),
                     [](const SDrawItem& a, const SDrawItem& b) { return a.rect.top < b.rect.top; });
    QStringList arrLines;
    for (const SDrawItem& item : arrBlock)
        arrLines.append(item.strText);
    EXPECT_EQ(arrLines, c.arrLines);

    // The block's two outlines; the body ends on the block's top.
    const auto* pHeading = FindText(page, LoadString(StringId::LabelDiagnosisResult));
    ASSERT_TRUE(pHeading);
    // The body's clip is known by its top, 102, and reaches one unit past the body: a body down to
    // 954 is clipped at 955. Without such a clip the -1 stays and matches no case.
    int nBodyBottom = -1;
    for (const SDrawItem& item : page)
        if (item.eOp == SDrawItem::Clip && item.rect.top == 102)
            nBodyBottom = item.rect.bottom - 1;
    EXPECT_EQ(nBodyBottom, c.nTop);
}

// With a label of 6 characters each number takes 56 * 6 = 336 units and fits a line alone; both
// with the separator take 115 * 6 = 690.
const QString kLongTel = QString(50, u'1');
const QString kLongFax = QString(50, u'2');
INSTANTIATE_TEST_SUITE_P(
    Variants, CompanyBlock,
    ::testing::Values(
        SCompanyCase{
            "TelAndFaxTogether", u"03"_qs, u"04"_qs, {}, {Tel(u"03"_qs) + u" / "_qs + Fax(u"04"_qs)}, 954},
        SCompanyCase{"TelAlone", u"03"_qs, {}, {}, {Tel(u"03"_qs)}, 954},
        SCompanyCase{"FaxAlone", {}, u"04"_qs, {}, {Fax(u"04"_qs)}, 954},
        // 2 * (56 characters) + " / " is wider than 637: the fax line below, the telephone above.
        SCompanyCase{"TelAndFaxSplit", kLongTel, kLongFax, {}, {Tel(kLongTel), Fax(kLongFax)}, 936},
        SCompanyCase{"AllEmpty", {}, {}, {}, {}, 972},
        // 230 characters wrap to three lines at 637 units: 36 + 6 high.
        SCompanyCase{"WrappedName", {}, {}, QString(230, u'n'), {QString(230, u'n')}, 930}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.pszName); });

TEST(CompanyBlockLandscape, TakesTheRightHalf)
{
    CReportRig rig(A4TurnedAt600());
    rig.m_state.m_docCompanyInfo.m_strPerson = u"鈴木"_qs;
    rig.m_state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(1)}}});
    rig.Begin();
    ASSERT_EQ(rig.m_state.m_rectPage, (SRect{0, 0, 972, 643}));
    const auto page = rig.Page(1);
    const auto* pPerson = FindText(page, LoadString(StringId::LabelPerson) + u"鈴木"_qs);
    ASSERT_TRUE(pPerson);
    // The page's middle is 486, so the text runs from 486 + 3 to 972 - 3. One line is 12 + 2 * 3 =
    // 18 high: the block starts at 643 - 18 = 625, its text at 628.
    EXPECT_EQ(pPerson->rect, (SRect{489, 628, 969, 640}));
    auto hasOutline = [&](const SRect& r)
    {
        // Four lines in a row make an outline: the first must be the whole top edge and the fourth
        // must end at the top left corner. Adding 3 to i, not taking it from size(), keeps the
        // unsigned count from wrapping on a page of fewer than three items.
        for (size_t i = 0; i + 3 < page.size(); ++i)
            if (page[i].eOp == SDrawItem::Line && page[i].ptFrom == QPoint(r.left, r.top) &&
                page[i].ptTo == QPoint(r.right, r.top) && page[i + 3].ptTo == QPoint(r.left, r.top))
                return true;
        return false;
    };
    EXPECT_TRUE(hasOutline({0, 625, 972, 643}));
    EXPECT_TRUE(hasOutline({486, 625, 972, 643}));
    // The vehicle block still spans the page.
    const auto* pMaker = FindText(page, LoadString(StringId::LabelVehicleMaker));
    ASSERT_TRUE(pMaker);
    EXPECT_EQ(pMaker->rect, (SRect{3, 45, 483, 59}));
}

struct SDateCase
{
    const char* pszName;
    QString strCreationDate;
    QString strShown; // after the label
};

class DiagnosisDate : public ::testing::TestWithParam<SDateCase>
{
};

TEST_P(DiagnosisDate, ShowsTheDayOrTheLabelAlone)
{
    CReportRig rig;
    rig.m_state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(1)}}}, GetParam().strCreationDate);
    rig.Begin();
    const auto page = rig.Page(1);
    EXPECT_TRUE(FindText(page, LoadString(StringId::LabelDiagnosisDate) + GetParam().strShown));
    // Empty vehicle values still print their labels.
    EXPECT_TRUE(FindText(page, LoadString(StringId::LabelChassisNumber)));
}

// A date shows only with dashes, a capital T and all three time parts; blanks before a number are
// skipped. The parts are padded with zeros to 4, 2 and 2 places, a minus sign counting as one (-1
// gives -001), and a year too large for an int stops at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DiagnosisDate,
    ::testing::Values(SDateCase{"Full", u"2019-3-5T9:07:00"_qs, u"2019/03/05"_qs},
                      SDateCase{"Padded", u"2024-11-08T14:32:05"_qs, u"2024/11/08"_qs},
                      SDateCase{"LeadingBlanks", u" 2019- 3- 5T 9: 7: 0"_qs, u"2019/03/05"_qs},
                      SDateCase{"NoTime", u"2019-03-05"_qs, {}},
                      SDateCase{"NoSeconds", u"2019-03-05T10:00"_qs, {}},
                      SDateCase{"LowerCaseT", u"2019-03-05t10:00:00"_qs, {}},
                      SDateCase{"Slashes", u"2019/03/05T10:00:00"_qs, {}}, SDateCase{"Empty", {}, {}},
                      SDateCase{"Negative", u"-1-2-3T4:5:6"_qs, u"-001/02/03"_qs},
                      SDateCase{"Huge", u"99999999999-1-1T0:0:0"_qs, u"2147483647/01/01"_qs}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.pszName); });
} // namespace
