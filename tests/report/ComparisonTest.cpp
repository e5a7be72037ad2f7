/*
 * Checks how two diagnosis files, one from before a repair and one from after it, are matched code
 * by code, and how the result is laid out on the page. The first tests build a comparison straight
 * from small documents and read its systems, statuses and counts. The layout tests hand a
 * comparison to the report rig, where its presence switches title, dates, summary and table, and
 * then look up drawn texts and their rectangles. There the order matters: Load first, then Begin,
 * which paginates, then Page.
 */
#include "ReportTestSupport.h"

#include "Comparison.h"
#include "StringTable.h"

#include <gtest/gtest.h>

namespace
{
using Status = ECompareStatus;

// A compared code as "system|code|status", the way the expectations below read.
QStringList Flatten(const CComparison& comparison)
{
    // Systems and codes keep the order of the comparison, so comparing the lists checks the
    // sorting as well as the statuses.
    QStringList arr;
    for (const SComparedSystem& system : comparison.m_arrSystem)
    {
        // A system without codes would otherwise leave no trace in the list; "A|-" shows that it
        // was kept.
        if (system.arrCode.empty())
            arr.append(system.strName + QStringLiteral("|-"));
        for (const SComparedCode& code : system.arrCode)
            arr.append(system.strName + u'|' + code.strCode + u'|' +
                       (code.eStatus == Status::Cleared     ? QStringLiteral("cleared")
                        : code.eStatus == Status::Remaining ? QStringLiteral("remaining")
                        : code.eStatus == Status::New       ? QStringLiteral("new")
                                                            : QStringLiteral("unchecked")));
    }
    return arr;
}

// Builds one diagnosis. The descriptions begin with "before " whichever file the list is used for,
// so they do not tell which file a text came from.
SDiagnosisSpec List(std::initializer_list<const char*> arrCode)
{
    SDiagnosisSpec arr;
    for (const char* pszCode : arrCode)
        arr.push_back({QString::fromUtf8(pszCode), QStringLiteral("before ") + QString::fromUtf8(pszCode)});
    return arr;
}

// One before and after pair with its expected outcome. A system holds a list of diagnoses, and
// each of those a list of codes.
struct SCompareCase
{
    const char* pszName;
    std::vector<SSystemSpec> arrBefore;
    std::vector<SSystemSpec> arrAfter;
    QStringList arrExpected;
    // Codes are counted once per system, not once per entry: P1 listed three times over two
    // diagnoses of A gives 1.
    int nBeforeCodes;
    int nAfterCodes;
};

TEST(Comparison, MatchesSystemsAndCodesAndOrdersThem)
{
    const auto A = QStringLiteral("A");
    const auto B = QStringLiteral("B");
    const auto C = QStringLiteral("C");
    const auto D = QStringLiteral("D");
    const auto E = QStringLiteral("E");
    // Two kinds of empty system must be told apart. {A, {List({})}} was diagnosed and had no
    // codes, so earlier codes of A count as cleared; {A, {}} has no diagnosis at all, so they stay
    // unchecked. Mixing them up would report a fault as repaired that nobody looked for again.
    const SCompareCase arrCase[] = {
        {"same code twice in one file counts once",
         {{A, {List({"P1", "P1"}), List({"P1"})}}},
         {{A, {List({"P1", "P1"})}}},
         {"A|P1|remaining"},
         1,
         1},
        {"a code in another system is another code",
         {{A, {List({"P1"})}}},
         {{B, {List({"P1"})}}},
         {"B|P1|new", "A|P1|unchecked"},
         1,
         1},
        {"case and surrounding spaces are ignored; the after file's text shows",
         {{A, {List({" p0171 ", "U0100\t"})}}},
         {{A, {List({"P0171", " u0100"})}}},
         {"A|P0171|remaining", "A|u0100|remaining"},
         2,
         2},
        {"systems only before are unchecked, after the after file's systems",
         {{A, {List({"P1"})}}, {B, {List({"P2"})}}},
         {{C, {List({"P3"})}}, {A, {List({"P1"})}}},
         {"C|P3|new", "A|P1|remaining", "B|P2|unchecked"},
         2,
         2},
        {"after codes in their order, then the cleared ones in the before order",
         {{A, {List({"P4", "P1", "P2"})}}},
         {{A, {List({"P3", "P1"})}}},
         {"A|P3|new", "A|P1|remaining", "A|P4|cleared", "A|P2|cleared"},
         3,
         2},
        {"a name twice in one file is one system with all its codes",
         {{A, {List({"P1"})}}, {B, {List({"P9"})}}, {A, {List({"P2"})}}},
         {{A, {List({"P2"})}}, {A, {List({"P5"})}}},
         {"A|P2|remaining", "A|P5|new", "A|P1|cleared", "B|P9|unchecked"},
         3,
         2},
        {"an after file without codes clears everything",
         {{A, {List({"P1", "P2"})}}, {B, {List({"P3"})}}},
         {{A, {List({})}}, {B, {List({})}}},
         {"A|P1|cleared", "A|P2|cleared", "B|P3|cleared"},
         3,
         0},
        {"an after file without systems checked nothing",
         {{A, {List({"P1"})}}},
         {},
         {"A|P1|unchecked"},
         1,
         0},
        {"a system the after file lists without a diagnosis was not checked",
         {{A, {List({"B0001"})}}},
         {{A, {}}},
         {"A|B0001|unchecked"},
         1,
         0},
        {"systems not diagnosed after follow the diagnosed ones, in the before order",
         {{A, {List({"P1"})}}, {B, {List({"P2"})}}, {C, {List({"P3"})}}, {D, {List({})}}},
         {{D, {}}, {C, {}}, {E, {List({"P4"})}}, {A, {List({"P5"})}}},
         {"E|P4|new", "A|P5|new", "A|P1|cleared", "B|P2|unchecked", "C|P3|unchecked", "D|-"},
         3,
         2},
        {"identical files: everything remains",
         {{A, {List({"P1", "P2"})}}, {B, {List({"P3"})}}},
         {{A, {List({"P1", "P2"})}}, {B, {List({"P3"})}}},
         {"A|P1|remaining", "A|P2|remaining", "B|P3|remaining"},
         3,
         3},
        {"a system without a code in either file stays, one without a diagnosis does not",
         {{A, {List({})}}, {B, {}}},
         {{A, {List({})}}, {C, {}}},
         {"A|-"},
         0,
         0},
    };
    for (const SCompareCase& test : arrCase)
    {
        SCOPED_TRACE(test.pszName);
        CComparison comparison;
        // Both documents are temporaries that end with this statement, so what is read from the
        // comparison afterwards must not depend on them.
        comparison.Build(*MakeDoc(test.arrBefore), *MakeDoc(test.arrAfter));
        EXPECT_EQ(Flatten(comparison), test.arrExpected);
        EXPECT_EQ(comparison.m_nBeforeCodes, test.nBeforeCodes);
        EXPECT_EQ(comparison.m_nAfterCodes, test.nAfterCodes);
        // Every code of the before file ends in exactly one of three groups, and every code of the
        // after file in one of two. With P4, P1, P2 before and P3, P1 after, that is 3 = 2 cleared
        // + 1 remaining + 0 unchecked, and 2 = 1 remaining + 1 new.
        EXPECT_EQ(comparison.m_nBeforeCodes,
                  comparison.m_nCleared + comparison.m_nRemaining + comparison.m_nUnchecked);
        EXPECT_EQ(comparison.m_nAfterCodes, comparison.m_nRemaining + comparison.m_nNew);
    }
}

TEST(Comparison, TypeAndDescriptionComeFromTheAfterFileWhereTheCodeIsInIt)
{
    auto pBefore = MakeDoc({{QStringLiteral("A"), {{{"P1", "old one"}, {"P2", "old two"}}}}});
    auto pAfter = MakeDoc({{QStringLiteral("A"), {{{"p1 ", "new one"}}}}});
    // The lists above give just code and description, so the types are set on the finished
    // documents, before Build reads them.
    pBefore->m_arrSystem[0].m_arrDiagnosis[0].m_arrDtc[0].m_strType = QStringLiteral("history");
    pBefore->m_arrSystem[0].m_arrDiagnosis[0].m_arrDtc[1].m_strType = QStringLiteral("current");
    pAfter->m_arrSystem[0].m_arrDiagnosis[0].m_arrDtc[0].m_strType = QStringLiteral("pending");
    CComparison comparison;
    comparison.Build(*pBefore, *pAfter);
    ASSERT_EQ(comparison.m_arrSystem.size(), 1u);
    const auto& arrCode = comparison.m_arrSystem[0].arrCode;
    ASSERT_EQ(arrCode.size(), 2u);
    // Matching ignores case and spaces, but the shown code is the after file's with its spaces
    // trimmed and its case kept: "p1 " becomes "p1", not "P1".
    EXPECT_EQ(arrCode[0].strCode, "p1");
    EXPECT_EQ(arrCode[0].strType, "pending");
    EXPECT_EQ(arrCode[0].strDescription, "new one");
    // P2 is missing from the after file, so its type and description can come from the before file
    // alone.
    EXPECT_EQ(arrCode[1].strType, "current");
    EXPECT_EQ(arrCode[1].strDescription, "old two");
}

// The comparison on the worked example's page: table area 18..625 from 129 to 839.
class ComparisonLayout : public ::testing::Test
{
protected:
    // Puts the after file into the report state and a comparison of both files beside it. The
    // state's document must be set before Build, which reads it from there. The before document
    // ends with this method, so the pages are drawn without it.
    void Load(const std::vector<SSystemSpec>& arrBefore, const std::vector<SSystemSpec>& arrAfter,
              const QString& strBeforeDate = QStringLiteral("2024-11-01T09:15:40"))
    {
        auto pBefore = MakeDoc(arrBefore, strBeforeDate);
        m_rig.m_state.m_pDiagDoc = MakeDoc(arrAfter, QStringLiteral("2024-11-08T16:02:11"));
        m_rig.m_pComparison = std::make_shared<CComparison>();
        m_rig.m_pComparison->Build(*pBefore, *m_rig.m_state.m_pDiagDoc);
        FillCompany(m_rig.m_state.m_docCompanyInfo);
    }

    CReportRig m_rig;
};

TEST_F(ComparisonLayout, FrameCarriesTheComparisonTitleDatesAndSummary)
{
    // The three systems cover the three outcomes of a missing code. P0300 and P0301 are gone from
    // a system that still has P0171, C1201 is gone from one diagnosed without codes, and B0001
    // belongs to one not diagnosed again. That makes 3 cleared, 1 remaining, 0 new and 1
    // unchecked.
    Load({{QStringLiteral("エンジン"), {List({"P0171", "P0300", "P0301"})}},
          {QStringLiteral("ABS"), {List({"C1201"})}},
          {QStringLiteral("エアバッグ(SRS)"), {List({"B0001"})}}},
         {{QStringLiteral("エンジン"), {List({"P0171"})}},
          {QStringLiteral("ABS"), {List({})}},
          {QStringLiteral("エアバッグ(SRS)"), {}}});
    ASSERT_EQ(m_rig.Begin(), 1);
    const auto page = m_rig.Page(1);

    const auto* pTitle = FindText(page, QStringLiteral("【修理前後比較レポート】"));
    ASSERT_TRUE(pTitle);
    EXPECT_EQ(pTitle->rect, (SRect{3, 3, 640, 19}));
    EXPECT_FALSE(FindText(page, LoadString(StringId::ReportTitle)));

    // Both dates come from stamps with a time, such as 2024-11-01T09:15:40, of which the day alone
    // is printed.
    const auto* pDate = FindText(page, QStringLiteral("診断日 ： 2024/11/01 → 2024/11/08"));
    ASSERT_TRUE(pDate);
    EXPECT_EQ(pDate->rect, (SRect{324, 85, 640, 99}));

    const auto* pSummary =
        FindText(page, QStringLiteral("比較結果 ： 解消 3件　残存 1件　新規 0件　未確認 1件"));
    ASSERT_TRUE(pSummary);
    EXPECT_EQ(pSummary->rect, (SRect{3, 105, 640, 119}));
    // The summary stands in place of the label that heads the plain report's results.
    EXPECT_FALSE(FindText(page, LoadString(StringId::LabelDiagnosisResult)));
    EXPECT_TRUE(FindText(page, QStringLiteral("1 / 1")));
}

TEST_F(ComparisonLayout, DateThatCannotBeReadLeavesItsSideEmpty)
{
    // A date without its time part does not count as readable. Its side stays blank, which leaves
    // two spaces before the arrow, while the other date still prints.
    Load({{QStringLiteral("A"), {List({"P1"})}}}, {{QStringLiteral("A"), {List({"P1"})}}},
         QStringLiteral("2024-11-01"));
    ASSERT_EQ(m_rig.Begin(), 1);
    EXPECT_TRUE(FindText(m_rig.Page(1), QStringLiteral("診断日 ：  → 2024/11/08")));
}

TEST_F(ComparisonLayout, StatusColumnIsJustWideEnoughForItsTexts)
{
    Load({{QStringLiteral("A"), {List({"P1", "P2"})}},
          {QStringLiteral("B"), {List({})}},
          {QStringLiteral("C"), {List({"Q1"})}}},
         {{QStringLiteral("A"), {List({"P1", "P3"})}}, {QStringLiteral("B"), {List({})}}});
    ASSERT_EQ(m_rig.Begin(), 1);
    const auto page = m_rig.Page(1);

    // System 126 and code 96 as in the report; status three characters (18, 未確認) + 6;
    // the description takes the rest: 264 to 624.
    const std::pair<const char*, SRect> arrHeader[] = {{"システム", {21, 132, 141, 144}},
                                                       {"故障コード", {147, 132, 237, 144}},
                                                       {"状態", {243, 132, 261, 144}},
                                                       {"内容", {267, 132, 621, 144}}};
    for (const auto& [pszLabel, rect] : arrHeader)
    {
        const auto* pHeader = FindText(page, QString::fromUtf8(pszLabel));
        ASSERT_TRUE(pHeader) << pszLabel;
        EXPECT_EQ(pHeader->rect, rect) << pszLabel;
    }

    // Rows: P1 remaining, P3 new, P2 cleared, B's none row with empty status and
    // description cells, then C, which the after file did not diagnose.
    const std::pair<const char*, const char*> arrRow[] = {
        {"P1", "残存"}, {"P3", "新規"}, {"P2", "解消"}, {"なし", nullptr}, {"Q1", "未確認"}};
    // The body starts at 147 and the padding adds 3. A row is 12 of text and 6 of padding, so the
    // code texts start at 150, 168, 186, 204 and 222.
    int nTop = 150;
    for (const auto& [pszCode, pszStatus] : arrRow)
    {
        const auto* pCode = FindText(page, QString::fromUtf8(pszCode));
        ASSERT_TRUE(pCode) << pszCode;
        EXPECT_EQ(pCode->rect, (SRect{147, nTop, 237, nTop + 12})) << pszCode;
        // The row of a system without codes has no status or description to look up, just its
        // place in the column.
        if (pszStatus)
        {
            // No two rows here share a status, so finding the text is enough to identify its row.
            const auto* pStatus = FindText(page, QString::fromUtf8(pszStatus));
            ASSERT_TRUE(pStatus) << pszStatus;
            EXPECT_EQ(pStatus->rect, (SRect{243, nTop, 261, nTop + 12})) << pszStatus;
            const auto* pDescription = FindText(page, QStringLiteral("before ") + QString::fromUtf8(pszCode));
            ASSERT_TRUE(pDescription) << pszCode;
            EXPECT_EQ(pDescription->rect, (SRect{267, nTop, 621, nTop + 12})) << pszCode;
        }
        nTop += 18;
    }
    // P2 is the single cleared code; a second hit would mean that B's row had been given a status
    // as well.
    EXPECT_EQ(CountText(page, QStringLiteral("解消")), 1);
}

TEST_F(ComparisonLayout, PaginatesAsTheResultsTable)
{
    // 39 cleared codes: 38 rows on page 1, the 39th on page 2 under a repeated header and
    // system name; then a system that moves whole to page 2.
    SDiagnosisSpec arrMany = Codes(39);
    // S is diagnosed again without codes, so all 39 count as cleared. From 147, 38 rows of 18 end
    // at 831, within the table's limit of 839; a 39th would end at 849.
    Load({{QStringLiteral("S"), {arrMany}}, {QStringLiteral("T"), {List({"X1"})}}},
         {{QStringLiteral("S"), {List({})}}, {QStringLiteral("T"), {List({"X1"})}}});
    ASSERT_EQ(m_rig.Begin(), 2);
    const auto page1 = m_rig.Page(1);
    const auto page2 = m_rig.Page(2);
    EXPECT_TRUE(FindText(page1, QStringLiteral("C38")));
    EXPECT_FALSE(FindText(page1, QStringLiteral("C39")));
    EXPECT_FALSE(FindText(page1, QStringLiteral("X1")));
    const auto* pC39 = FindText(page2, QStringLiteral("C39"));
    ASSERT_TRUE(pC39);
    EXPECT_EQ(pC39->rect.top, 150);
    EXPECT_EQ(CountText(page2, QStringLiteral("S")), 1);
    EXPECT_EQ(CountText(page2, QStringLiteral("状態")), 1);
    const auto* pX1 = FindText(page2, QStringLiteral("X1"));
    ASSERT_TRUE(pX1);
    // X1 is the second row on this page, one row of 18 below C39 at 150.
    EXPECT_EQ(pX1->rect.top, 168);
    EXPECT_TRUE(FindText(page2, QStringLiteral("2 / 2")));
    // Each cleared row carries its status once, on whichever page it lands; X1 remains and adds
    // none.
    EXPECT_EQ(CountText(page1, QStringLiteral("解消")) + CountText(page2, QStringLiteral("解消")), 39);
}

TEST_F(ComparisonLayout, ClearingTheComparisonGivesTheReportBack)
{
    Load({{QStringLiteral("A"), {List({"P1"})}}}, {{QStringLiteral("A"), {List({"P2"})}}});
    ASSERT_EQ(m_rig.Begin(), 1);
    EXPECT_TRUE(FindText(m_rig.Page(1), QStringLiteral("新規")));
    // The after document stays in the state, so the next Begin lays out its plain report. P1 was
    // known through the comparison alone and disappears with it, while P2 is still printed.
    m_rig.m_pComparison.reset();
    ASSERT_EQ(m_rig.Begin(), 1);
    const auto page = m_rig.Page(1);
    EXPECT_TRUE(FindText(page, LoadString(StringId::ReportTitle)));
    EXPECT_FALSE(FindText(page, QStringLiteral("状態")));
    EXPECT_FALSE(FindText(page, QStringLiteral("P1")));
    ASSERT_TRUE(FindText(page, QStringLiteral("P2")));
}
} // namespace
