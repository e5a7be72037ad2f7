#include "ReportTestSupport.h"

#include "StringTable.h"

#include <gtest/gtest.h>

namespace
{
// The worked example's table area is 18..625 (607 wide, 606 for the columns). Characters
// are 6 wide and cells padded 3, so the description keeps room for text while it is wider
// than 6; where it is not, it takes a third of the table, 202, and the others give way.
struct SFitCase
{
    const char* pszName;
    int nNameChars;
    int nCodeChars;
    int x1; // system | code
    int x2; // code | description
    bool bWrapped;
};

TEST(ColumnFit, SystemAndCodeColumnsGiveWayOnlyWhereTheDescriptionHasNoRoomLeft)
{
    const SFitCase arrCase[] = {
        {"short texts: the columns of the worked example", 5, 5, 144, 240, false},
        {"a 40-letter name and a 30-letter code: 246 and 186 wide", 40, 30, 264, 450, false},
        {"a description 12 wide, 6 for its text: still the measured widths", 60, 37, 384, 612, false},
        {"one letter more leaves it 6, its padding alone: both give way", 61, 37, 220, 422, true},
        {"a code wider than the sheet: the code column gives way", 3, 120, 144, 422, true},
        {"both wider than the sheet: they share what is left", 200, 200, 220, 422, true},
    };
    for (const SFitCase& test : arrCase)
    {
        SCOPED_TRACE(test.pszName);
        const QString strName(test.nNameChars, u'N');
        const QString strCode(test.nCodeChars, u'K');
        CReportRig rig;
        rig.m_state.m_pDiagDoc =
            MakeDoc({{strName, {{{strCode, QStringLiteral("desc")}}}}, {QStringLiteral("B"), {{}}}});
        ASSERT_EQ(rig.Begin(), 1);
        const auto page = rig.Page(1);

        const auto* pHeaderCode = FindText(page, LoadString(StringId::HeaderFaultCode));
        const auto* pHeaderDescription = FindText(page, LoadString(StringId::HeaderDescription));
        ASSERT_TRUE(pHeaderCode && pHeaderDescription);
        EXPECT_EQ(pHeaderCode->rect.left, test.x1 + 3);
        EXPECT_EQ(pHeaderDescription->rect, (SRect{test.x2 + 3, 132, 621, 144}));

        // The code is drawn whole, in its own cell, wrapped where the column gave way.
        const auto* pCode = FindText(page, strCode);
        ASSERT_TRUE(pCode);
        EXPECT_EQ(pCode->rect.left, test.x1 + 3);
        EXPECT_EQ(pCode->rect.right, test.x2 - 3);
        const unsigned nSingle = kDtSingleLine | kDtNoPrefix;
        const unsigned nWrap = kDtWordBreak | kDtNoPrefix | kDtEditControl;
        EXPECT_EQ(pCode->nFormat, test.bWrapped ? nWrap : nSingle);
        const auto* pName = FindText(page, strName);
        ASSERT_TRUE(pName);
        EXPECT_EQ(pName->nFormat, test.bWrapped ? nWrap : nSingle);
        EXPECT_EQ(pName->rect.right, test.x1 - 3);

        // Nothing of the table leaves the page.
        for (const SDrawItem& item : Texts(page))
            EXPECT_LE(item.rect.right, 643) << Str(item.strText);
    }
}

TEST(ColumnFit, WrappedCodeAndNameMakeTheirRowHigher)
{
    // A 120-character code in a 272-unit cell takes three lines (45, 45, 30 characters):
    // its row is 42 high, and the next system starts below it.
    CReportRig rig;
    const QString strCode(120, u'K');
    rig.m_state.m_pDiagDoc =
        MakeDoc({{QStringLiteral("A"), {{{strCode, QStringLiteral("desc")}}}},
                 {QStringLiteral("B"), {{{QStringLiteral("P2"), QStringLiteral("d2")}}}}});
    ASSERT_EQ(rig.Begin(), 1);
    auto page = rig.Page(1);
    const auto* pCode = FindText(page, strCode);
    ASSERT_TRUE(pCode);
    EXPECT_EQ(pCode->rect, (SRect{147, 150, 419, 186}));
    const auto* pNext = FindText(page, QStringLiteral("P2"));
    ASSERT_TRUE(pNext);
    EXPECT_EQ(pNext->rect.top, 192);

    // A 95-character name leaves no room for descriptions: it wraps onto two lines in its
    // 302-unit cell, and the system's first row grows to 30 to hold it; its second row
    // stays 18.
    CReportRig rigName;
    const QString strName(95, u'N');
    rigName.m_state.m_pDiagDoc = MakeDoc({{strName, {Codes(2)}}});
    ASSERT_EQ(rigName.Begin(), 1);
    page = rigName.Page(1);
    const auto* pName = FindText(page, strName);
    ASSERT_TRUE(pName);
    EXPECT_EQ(pName->rect, (SRect{21, 150, 323, 174}));
    const auto* pSecond = FindText(page, QStringLiteral("C2"));
    ASSERT_TRUE(pSecond);
    EXPECT_EQ(pSecond->rect.top, 147 + 30 + 3);
}

TEST(ColumnFit, AWrappedNameIsRepeatedWholeOnTheNextPage)
{
    // Rows of 18 under a name two lines high: the system's first row on each page is 30.
    CReportRig rig;
    FillCompany(rig.m_state.m_docCompanyInfo);
    const QString strName(95, u'N');
    rig.m_state.m_pDiagDoc = MakeDoc({{strName, {Codes(45)}}});
    const int nPages = rig.Begin();
    ASSERT_EQ(nPages, 2);
    // Page 1 holds 30 + 36 * 18 (to 825): C1 to C37.
    const auto page1 = rig.Page(1);
    const auto page2 = rig.Page(2);
    EXPECT_TRUE(FindText(page1, QStringLiteral("C37")));
    EXPECT_FALSE(FindText(page1, QStringLiteral("C38")));
    const auto* pName = FindText(page2, strName);
    ASSERT_TRUE(pName);
    EXPECT_EQ(pName->rect, (SRect{21, 150, 323, 174}));
    const auto* pFirst = FindText(page2, QStringLiteral("C38"));
    ASSERT_TRUE(pFirst);
    EXPECT_EQ(pFirst->rect.bottom, 150 + 24); // the row is 30 high; its code sits at its top
    const auto* pNext = FindText(page2, QStringLiteral("C39"));
    ASSERT_TRUE(pNext);
    EXPECT_EQ(pNext->rect.top, 147 + 30 + 3);
}
} // namespace
