#include "ReportTestSupport.h"

#include "StringTable.h"

#include <QHash>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace
{
// The four edges of a rectangle, drawn as one outline.
bool HasOutline(const std::vector<SDrawItem>& arrItem, const SRect& r)
{
    const QPoint arrCorner[5] = {
        {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
    for (size_t i = 0; i + 3 < arrItem.size(); ++i)
    {
        bool bMatch = true;
        for (size_t k = 0; k < 4 && bMatch; ++k)
            bMatch = arrItem[i + k].eOp == SDrawItem::Line && arrItem[i + k].ptFrom == arrCorner[k] &&
                     arrItem[i + k].ptTo == arrCorner[k + 1];
        if (bMatch)
            return true;
    }
    return false;
}

bool HasFill(const std::vector<SDrawItem>& arrItem)
{
    for (const SDrawItem& item : arrItem)
        if (item.eOp == SDrawItem::Fill)
            return true;
    return false;
}

// The code column's texts below the header, in order (code cells start at x1 + padX).
QStringList CodeColumn(const std::vector<SDrawItem>& arrItem, int nLeft = 147)
{
    QStringList arr;
    for (const SDrawItem& item : Texts(arrItem))
        if (item.rect.left == nLeft && item.rect.top >= 150)
            arr.append(item.strText);
    return arr;
}

TEST(ReportWorkedExample, PageFrameAndTableFallWhereTheExampleSays)
{
    CReportRig rig;
    FillCompany(rig.m_state.m_docCompanyInfo);
    rig.m_state.m_strCustomerName = QStringLiteral("山田");
    rig.m_state.m_pDiagDoc = MakeDoc({{QStringLiteral("S"), {Codes(39)}}});
    ASSERT_EQ(rig.Begin(), 2);
    const auto page = rig.Page(1);

    // Clip of the frame, then of the body {0, 102, 643, 846}.
    ASSERT_GE(page.size(), 2u);
    EXPECT_EQ(page[0].eOp, SDrawItem::Clip);
    EXPECT_EQ(page[0].rect, (SRect{-5, -5, 648, 992}));

    const auto* pTitle = FindText(page, LoadString(StringId::ReportTitle));
    ASSERT_TRUE(pTitle);
    EXPECT_EQ(pTitle->rect, (SRect{3, 3, 640, 19}));
    EXPECT_EQ(pTitle->nFontHeight, 16);
    EXPECT_TRUE(HasOutline(page, {0, 22, 643, 972}));

    const auto* pNumber = FindText(page, QStringLiteral("1 / 2"));
    ASSERT_TRUE(pNumber);
    EXPECT_EQ(pNumber->rect, (SRect{0, 975, 643, 987}));
    EXPECT_EQ(pNumber->nFormat, unsigned(kDtCenter | kDtSingleLine | kDtNoPrefix));

    // Vehicle block: rows 22-42 .. 82-102, middle at 321.
    EXPECT_TRUE(HasOutline(page, {0, 22, 643, 42}));
    EXPECT_TRUE(HasOutline(page, {0, 42, 321, 62}));
    EXPECT_TRUE(HasOutline(page, {321, 82, 643, 102}));
    const auto* pCustomer = FindText(page, LoadString(StringId::LabelCustomerName) + QStringLiteral("山田"));
    ASSERT_TRUE(pCustomer);
    EXPECT_EQ(pCustomer->rect, (SRect{3, 25, 640, 39}));
    EXPECT_EQ(pCustomer->nFontHeight, 14);
    const auto* pDate =
        FindText(page, LoadString(StringId::LabelDiagnosisDate) + QStringLiteral("2019/03/05"));
    ASSERT_TRUE(pDate);
    EXPECT_EQ(pDate->rect, (SRect{324, 85, 640, 99}));

    // Company block: seven lines of 18 from 846 to 972, read from the top.
    const QString arrLine[7] = {
        QStringLiteral("さくらモータース"),
        LoadString(StringId::LabelPerson) + QStringLiteral("鈴木"),
        LoadString(StringId::LabelZipCode) + QStringLiteral("140-0011"),
        QStringLiteral("東京都品川区東大井3-14-7"),
        LoadString(StringId::LabelTel) + QStringLiteral("03-5555-0123 / ") + LoadString(StringId::LabelFax) +
            QStringLiteral("03-5555-0124"),
        LoadString(StringId::LabelEMail) + QStringLiteral("a@b.jp"),
        LoadString(StringId::LabelTester) + QStringLiteral("KV-Scan"),
    };
    for (int i = 0; i < 7; ++i)
    {
        const auto* pLine = FindText(page, arrLine[i]);
        ASSERT_TRUE(pLine) << Str(arrLine[i]);
        EXPECT_EQ(pLine->rect, (SRect{3, 849 + 18 * i, 640, 861 + 18 * i})) << Str(arrLine[i]);
    }
    EXPECT_TRUE(HasOutline(page, {0, 846, 643, 972}));

    // Body, heading, table.
    const auto itBodyClip = std::find_if(page.begin() + 1, page.end(),
                                         [](const SDrawItem& item) { return item.eOp == SDrawItem::Clip; });
    ASSERT_NE(itBodyClip, page.end());
    EXPECT_EQ(itBodyClip->rect, (SRect{0, 102, 644, 847}));
    const auto* pHeading = FindText(page, LoadString(StringId::LabelDiagnosisResult));
    ASSERT_TRUE(pHeading);
    EXPECT_EQ(pHeading->rect, (SRect{3, 105, 640, 119}));

    const auto* pHeader = FindText(page, LoadString(StringId::HeaderDescription));
    ASSERT_TRUE(pHeader);
    EXPECT_EQ(pHeader->rect, (SRect{243, 132, 621, 144}));
    EXPECT_TRUE(HasOutline(page, {18, 129, 144, 147}));
    EXPECT_TRUE(HasOutline(page, {144, 129, 240, 147}));
    EXPECT_TRUE(HasOutline(page, {240, 129, 624, 147}));

    // 38 rows of 18 on the page; the 38th ends at 831, a 39th would end at 849 > 839.
    const QStringList arrCodes = CodeColumn(page);
    ASSERT_EQ(arrCodes.size(), 38);
    EXPECT_EQ(arrCodes.back(), QStringLiteral("C38"));
    EXPECT_TRUE(HasOutline(page, {144, 813, 240, 831}));
    EXPECT_TRUE(HasOutline(page, {18, 147, 144, 831})); // the system cell, closed at the break
    const auto* pDescription = FindText(page, QStringLiteral("d38"));
    ASSERT_TRUE(pDescription);
    EXPECT_EQ(pDescription->rect, (SRect{243, 816, 621, 828}));
    EXPECT_TRUE(pDescription->nFormat & kDtWordBreak);

    // Page 2 repeats the header and the system name and holds the 39th row.
    const auto page2 = rig.Page(2);
    EXPECT_TRUE(FindText(page2, QStringLiteral("2 / 2")));
    EXPECT_EQ(CodeColumn(page2), QStringList{QStringLiteral("C39")});
    const auto* pName = FindText(page2, QStringLiteral("S"));
    ASSERT_TRUE(pName);
    EXPECT_EQ(pName->rect, (SRect{21, 150, 141, 162}));
    EXPECT_TRUE(HasFill(page2));
    EXPECT_TRUE(HasOutline(page2, {18, 147, 144, 165}));
}

TEST(ReportWorkedExample, WrappedDescriptionMakesATallerRow)
{
    CReportRig rig;
    // 63 characters a line at 378 units: 130 characters wrap to three lines (36) in a
    // row of 42.
    rig.m_state.m_pDiagDoc = MakeDoc(
        {{QStringLiteral("S"), {{{QStringLiteral("A"), QString(130, u'x')}, {QStringLiteral("B"), {}}}}}});
    rig.Begin();
    const auto page = rig.Page(1);
    EXPECT_TRUE(HasOutline(page, {240, 147, 624, 189}));
    EXPECT_TRUE(HasOutline(page, {144, 189, 240, 207}));
}

struct SRowsCase
{
    const char* pszName;
    std::vector<SSystemSpec> arrSystem;
    QStringList arrCodes; // code column of page 1
    QStringList arrNames; // system names drawn on page 1
};

const SDiagnosisSpec kTwo = {{QStringLiteral("C1"), QStringLiteral("d1")},
                             {QStringLiteral("C2"), QStringLiteral("d2")}};

class ResultRows : public ::testing::TestWithParam<SRowsCase>
{
};

TEST_P(ResultRows, NoneRowsAndSkippedSystems)
{
    const SRowsCase& c = GetParam();
    CReportRig rig;
    rig.m_state.m_pDiagDoc = MakeDoc(c.arrSystem);
    EXPECT_EQ(rig.Begin(), 1);
    const auto page = rig.Page(1);
    EXPECT_EQ(CodeColumn(page), c.arrCodes);
    QStringList arrNames;
    for (const SDrawItem& item : Texts(page))
        if (item.rect.left == 21 && item.rect.top >= 150)
            arrNames.append(item.strText);
    EXPECT_EQ(arrNames, c.arrNames);
    EXPECT_EQ(HasFill(page), !c.arrCodes.isEmpty()); // no rows, no header
    if (!c.arrCodes.isEmpty())                       // one system cell around all its rows
    {
        EXPECT_TRUE(HasOutline(page, {18, 147, 144, 147 + 18 * static_cast<int>(c.arrCodes.size())}));
    }
}

const QString kNone = QStringLiteral("なし");
INSTANTIATE_TEST_SUITE_P(
    Systems, ResultRows,
    ::testing::Values(SRowsCase{"OneDiagnosisWithoutCodes", {{u"A"_qs, {{}}}}, {kNone}, {u"A"_qs}},
                      SRowsCase{
                          "NoneThenTwo", {{u"A"_qs, {{}, kTwo}}}, {kNone, u"C1"_qs, u"C2"_qs}, {u"A"_qs}},
                      SRowsCase{"TwoThenNone", {{u"A"_qs, {kTwo, {}}}}, {u"C1"_qs, u"C2"_qs}, {u"A"_qs}},
                      SRowsCase{"TwoWithoutCodes", {{u"A"_qs, {{}, {}}}}, {kNone, kNone}, {u"A"_qs}},
                      SRowsCase{"SystemWithoutDiagnosesIsSkipped",
                                {{u"A"_qs, {}}, {u"B"_qs, {kTwo}}},
                                {u"C1"_qs, u"C2"_qs},
                                {u"B"_qs}},
                      SRowsCase{"NoSystems", {}, {}, {}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.pszName); });

TEST(ResultPages, SystemWhoseFirstRowDoesNotFitMovesWhole)
{
    CReportRig rig;
    FillCompany(rig.m_state.m_docCompanyInfo);
    rig.m_state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(38, u"A"_qs)}}, {u"B"_qs, {Codes(2, u"B"_qs)}}});
    ASSERT_EQ(rig.Begin(), 2);
    const auto page1 = rig.Page(1);
    EXPECT_FALSE(FindText(page1, u"B"_qs));
    EXPECT_FALSE(FindText(page1, u"B1"_qs));
    EXPECT_TRUE(HasOutline(page1, {18, 147, 144, 831}));
    const auto page2 = rig.Page(2);
    EXPECT_EQ(CodeColumn(page2), (QStringList{u"B1"_qs, u"B2"_qs}));
    EXPECT_EQ(CountText(page2, u"A"_qs), 0);
    EXPECT_TRUE(HasOutline(page2, {18, 147, 144, 183}));
}

TEST(ResultPages, RowTallerThanTheAreaStandsAloneOnItsPage)
{
    CReportRig rig;
    FillCompany(rig.m_state.m_docCompanyInfo);
    QStringList arrLines;
    for (int i = 0; i < 60; ++i)
        arrLines.append(QString::number(i));
    rig.m_state.m_pDiagDoc =
        MakeDoc({{u"A"_qs, {{{u"C1"_qs, u"d"_qs}, {u"C2"_qs, arrLines.join(u'\n')}, {u"C3"_qs, u"d"_qs}}}}});
    ASSERT_EQ(rig.Begin(), 3);
    EXPECT_EQ(CodeColumn(rig.Page(1)), QStringList{u"C1"_qs});
    const auto page2 = rig.Page(2);
    EXPECT_EQ(CodeColumn(page2), QStringList{u"C2"_qs});
    EXPECT_TRUE(HasOutline(page2, {240, 147, 624, 147 + 726})); // 60 lines + padding, cut by the clip
    EXPECT_EQ(CodeColumn(rig.Page(3)), QStringList{u"C3"_qs});
}

TEST(ResultPages, TallCompanyBlockLeavesPageOneWithoutTable)
{
    CReportRig rig;
    QStringList arrLines;
    for (int i = 0; i < 70; ++i)
        arrLines.append(u"line"_qs);
    rig.m_state.m_docCompanyInfo.m_strName = arrLines.join(u'\n');
    rig.m_state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(2)}}});
    // No row fits under any header: page 1 has none, then one row to a page.
    ASSERT_EQ(rig.Begin(), 3);
    const auto page1 = rig.Page(1);
    EXPECT_FALSE(HasFill(page1));
    EXPECT_TRUE(CodeColumn(page1).isEmpty());
    EXPECT_EQ(CodeColumn(rig.Page(2)), QStringList{u"C1"_qs});
    EXPECT_EQ(CodeColumn(rig.Page(3)), QStringList{u"C2"_qs});
}

TEST(ResultColumns, WideSystemNameWidensItsColumn)
{
    CReportRig rig;
    rig.m_state.m_pDiagDoc = MakeDoc({{QString(25, u'n'), {Codes(1)}}});
    rig.Begin();
    const auto page = rig.Page(1);
    EXPECT_TRUE(HasOutline(page, {18, 129, 174, 147}));  // 25 * 6 + 6
    EXPECT_TRUE(HasOutline(page, {174, 129, 270, 147})); // code column unchanged
    EXPECT_TRUE(HasOutline(page, {270, 129, 624, 147}));
}

TEST(ResultColumns, NamesAndCodesWiderThanTheTableLeaveTheDescriptionItsThird)
{
    // System names and codes wider than the table would leave the description no width at
    // all. The two columns give way instead (202 each), the description keeps its third
    // (422 to 624), and each code wraps within its cell (two lines) beside its description
    // (300 characters, ten lines of 32): rows of 126.
    CReportRig rig;
    SDiagnosisSpec arrDtc;
    for (int i = 0; i < 5; ++i)
        arrDtc.push_back({QString(60, u'c') + QString::number(i), QString(300, u'x')});
    rig.m_state.m_pDiagDoc = MakeDoc({{QString(80, u'n'), {arrDtc}}});
    ASSERT_EQ(rig.Begin(), 1);
    const auto page = rig.Page(1);
    EXPECT_EQ(CodeColumn(page, 220 + 3).size(), 5);
    EXPECT_TRUE(HasOutline(page, {422, 147, 624, 147 + 126}));
    EXPECT_TRUE(HasOutline(page, {422, 147 + 4 * 126, 624, 147 + 5 * 126}));
}

TEST(ReportPasses, CountingDrawsNothingAndDrawingDrawsOnlyItsPage)
{
    CReportRig rig;
    rig.m_state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(100)}}});
    ASSERT_EQ(rig.Begin(), 3);
    EXPECT_TRUE(rig.m_recorder.Pages().empty());
    EXPECT_EQ(rig.m_info.nMinPage, 1);
    EXPECT_EQ(rig.m_info.nMaxPage, 3);

    QStringList arrAll;
    for (int nPage = 1; nPage <= 3; ++nPage)
    {
        const auto page = rig.Page(nPage);
        EXPECT_TRUE(FindText(page, QStringLiteral("%1 / 3").arg(nPage)));
        EXPECT_EQ(CountText(page, u"A"_qs), 1);
        arrAll += CodeColumn(page);
        EXPECT_FALSE(rig.m_info.bContinuePrinting);
    }
    // Every row exactly once, in order.
    QStringList arrExpected;
    for (int i = 1; i <= 100; ++i)
        arrExpected.append(QStringLiteral("C%1").arg(i));
    EXPECT_EQ(arrAll, arrExpected);

    // A page past the end draws the frame and no table.
    const auto page4 = rig.Page(4);
    EXPECT_TRUE(FindText(page4, u"4 / 3"_qs));
    EXPECT_TRUE(CodeColumn(page4).isEmpty());
}

TEST(ReportPasses, DrawingPassesMatchFullLayouts)
{
    // Drawing passes start at their own page using what the counting pass found; a job
    // that forgets its layout before every page lays the whole table out each time. Both
    // must draw the same.
    std::vector<SSystemSpec> arrSystem;
    for (int s = 0; s < 12; ++s)
    {
        SDiagnosisSpec arrDtc;
        for (int i = 0; i < 3 + (s * 7) % 11; ++i)
            arrDtc.push_back({QStringLiteral("P%1").arg(i), QString((i * 37 + s * 11) % 200, u'w')});
        arrSystem.push_back({QStringLiteral("Sys%1").arg(s), {arrDtc, s % 3 ? SDiagnosisSpec{} : Codes(2)}});
    }
    CReportRig cached;
    CReportRig full;
    cached.m_state.m_pDiagDoc = MakeDoc(arrSystem);
    full.m_state.m_pDiagDoc = MakeDoc(arrSystem);
    const int nPages = cached.Begin();
    ASSERT_EQ(full.Begin(), nPages);
    ASSERT_GE(nPages, 4);
    for (int nPage = 1; nPage <= nPages; ++nPage)
    {
        full.m_info.pLayout.reset();
        const auto a = cached.Page(nPage);
        const auto b = full.Page(nPage);
        ASSERT_EQ(a.size(), b.size()) << "page " << nPage;
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ(a[i].eOp, b[i].eOp);
            EXPECT_EQ(a[i].rect, b[i].rect);
            EXPECT_EQ(a[i].strText, b[i].strText);
            EXPECT_EQ(a[i].ptFrom, b[i].ptFrom);
            EXPECT_EQ(a[i].ptTo, b[i].ptTo);
        }
    }
}

TEST(ReportPasses, JobsOnOneStateKeepTheirOwnLayouts)
{
    // A preview's pages stay as they are while a PDF or a print runs on the same report:
    // two jobs on other sheets, their pages drawn in turn, each draw what they draw alone.
    const std::vector<SSystemSpec> arrSystem = {{u"A"_qs, {Codes(70)}}, {u"B"_qs, {Codes(40, u"B"_qs)}}};
    auto drawAll = [](CReportRig& rig, int nPages)
    {
        std::vector<QJsonArray> arrPages;
        for (int nPage = 1; nPage <= nPages; ++nPage)
        {
            QJsonArray arrItems;
            for (const SDrawItem& item : rig.Page(nPage))
                arrItems.append(item.ToJson());
            arrPages.push_back(arrItems);
        }
        return arrPages;
    };
    CReportRig alonePortrait(A4At600());
    CReportRig aloneTurned(A4TurnedAt600());
    for (CReportRig* pRig : {&alonePortrait, &aloneTurned})
    {
        FillCompany(pRig->m_state.m_docCompanyInfo);
        pRig->m_state.m_pDiagDoc = MakeDoc(arrSystem);
    }
    const int nPortrait = alonePortrait.Begin();
    const int nTurned = aloneTurned.Begin();
    ASSERT_NE(nPortrait, nTurned);
    const std::vector<QJsonArray> arrPortrait = drawAll(alonePortrait, nPortrait);
    const std::vector<QJsonArray> arrTurned = drawAll(aloneTurned, nTurned);

    CReportState state;
    state.CreateReportFonts();
    FillCompany(state.m_docCompanyInfo);
    state.m_pDiagDoc = MakeDoc(arrSystem);
    CFixedMetricsSurface surfacePortrait(A4At600());
    CFixedMetricsSurface surfaceTurned(A4TurnedAt600());
    CRecordingSurface recordPortrait(&surfacePortrait);
    CRecordingSurface recordTurned(&surfaceTurned);
    SPrintInfo infoPortrait;
    SPrintInfo infoTurned;
    state.BeginReportPrinting(&recordPortrait, &infoPortrait);
    state.BeginReportPrinting(&recordTurned, &infoTurned);
    ASSERT_EQ(infoPortrait.nMaxPage, nPortrait);
    ASSERT_EQ(infoTurned.nMaxPage, nTurned);
    auto drawPage = [&state](CRecordingSurface& record, SPrintInfo& info, int nPage)
    {
        record.Clear();
        record.BeginPage(nPage);
        info.nCurPage = nPage;
        state.PrintReportPage(&record, &info);
        QJsonArray arrItems;
        for (const SDrawItem& item : record.Pages().front().arrItem)
            arrItems.append(item.ToJson());
        return arrItems;
    };
    for (int nPage = 1; nPage <= std::max(nPortrait, nTurned); ++nPage)
    {
        if (nPage <= nPortrait)
        {
            EXPECT_EQ(drawPage(recordPortrait, infoPortrait, nPage), arrPortrait[nPage - 1]) << nPage;
        }
        if (nPage <= nTurned)
        {
            EXPECT_EQ(drawPage(recordTurned, infoTurned, nPage), arrTurned[nPage - 1]) << nPage;
        }
    }
}

TEST(ReportPasses, JobDrawsTheReportItBeganWith)
{
    // The user may type, load another scan or edit the company while a preview's job is
    // open: its pages stay those it counted, with the texts it counted them with.
    const std::vector<SSystemSpec> arrSystem = {{u"A"_qs, {Codes(70)}}, {u"B"_qs, {Codes(40, u"B"_qs)}}};
    CReportRig untouched;
    CReportRig changed;
    for (CReportRig* pRig : {&untouched, &changed})
    {
        FillCompany(pRig->m_state.m_docCompanyInfo);
        pRig->m_state.m_strCustomerName = u"山田"_qs;
        pRig->m_state.m_pDiagDoc = MakeDoc(arrSystem);
    }
    const int nPages = untouched.Begin();
    ASSERT_GE(nPages, 2);
    ASSERT_EQ(changed.Begin(), nPages);
    changed.m_state.m_strCustomerName = u"佐藤"_qs;
    changed.m_state.m_docCompanyInfo.m_strName = u"別の会社"_qs;
    changed.m_state.m_pDiagDoc = MakeDoc({{u"C"_qs, {Codes(3, u"C"_qs)}}});
    for (int nPage = 1; nPage <= nPages; ++nPage)
    {
        QJsonArray arrUntouched;
        for (const SDrawItem& item : untouched.Page(nPage))
            arrUntouched.append(item.ToJson());
        QJsonArray arrChanged;
        for (const SDrawItem& item : changed.Page(nPage))
            arrChanged.append(item.ToJson());
        EXPECT_EQ(arrChanged, arrUntouched) << nPage;
    }
}

TEST(ReportPasses, EachDescriptionIsMeasuredOnceAndDrawnOncePerJob)
{
    // The job's cost stays linear in its length: no pass measures again what an earlier
    // pass measured, and a drawing pass handles the rows of its own page only.
    class CCountingSurface : public CFixedMetricsSurface
    {
    public:
        using CFixedMetricsSurface::CFixedMetricsSurface;
        int DrawText(const QString& strText, SRect* pRect, unsigned nFormat) override
        {
            if (nFormat & kDtWordBreak)
                ++((nFormat & kDtCalcRect) ? m_mapMeasured : m_mapDrawn)[strText];
            return CFixedMetricsSurface::DrawText(strText, pRect, nFormat);
        }
        QHash<QString, int> m_mapMeasured;
        QHash<QString, int> m_mapDrawn;
    };
    CCountingSurface surface(A4At600());
    CReportState state;
    state.CreateReportFonts();
    FillCompany(state.m_docCompanyInfo);
    state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(60)}}, {u"B"_qs, {Codes(50, u"B"_qs)}}});
    SPrintInfo info;
    state.BeginReportPrinting(&surface, &info);
    ASSERT_EQ(info.nMaxPage, 3);
    for (int nPage = 1; nPage <= 3; ++nPage)
    {
        info.nCurPage = nPage;
        state.PrintReportPage(&surface, &info);
    }
    for (int i = 1; i <= 60; ++i)
    {
        const QString strDescription = QStringLiteral("d%1").arg(i);
        EXPECT_EQ(surface.m_mapMeasured.value(strDescription), i <= 50 ? 2 : 1) << i; // A's and B's
        EXPECT_EQ(surface.m_mapDrawn.value(strDescription), i <= 50 ? 2 : 1) << i;
    }
    // The company block's wrapped lines: measured once, drawn on every page.
    EXPECT_EQ(surface.m_mapMeasured.value(u"さくらモータース"_qs), 1);
    EXPECT_EQ(surface.m_mapDrawn.value(u"さくらモータース"_qs), 3);
}

TEST(ReportPasses, PageCountStopsAtTheLargestPageNumber)
{
    // Page numbers are 16-bit: a report of 65537 pages (one row to a page under a company
    // block that leaves no room) counts 65535 rather than wrapping round to 1.
    CReportRig rig;
    QStringList arrLines;
    for (int i = 0; i < 70; ++i)
        arrLines.append(u"line"_qs);
    rig.m_state.m_docCompanyInfo.m_strName = arrLines.join(u'\n');
    rig.m_state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(65536)}}});
    EXPECT_EQ(rig.Begin(), 65535);
    EXPECT_EQ(CodeColumn(rig.Page(65535)), QStringList{u"C65534"_qs});
}

TEST(ReportPasses, ReportPastTheLargestPageNumberSaysSo)
{
    // One row to a page under a company block that leaves no room: n codes, n + 1 pages.
    for (const auto& [nCodes, bTooMany] : {std::pair{65534, false}, std::pair{65535, true}})
    {
        SCOPED_TRACE(nCodes);
        CReportRig rig;
        QStringList arrLines;
        for (int i = 0; i < 70; ++i)
            arrLines.append(u"line"_qs);
        rig.m_state.m_docCompanyInfo.m_strName = arrLines.join(u'\n');
        rig.m_state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(nCodes)}}});
        EXPECT_EQ(rig.Begin(), 65535);
        EXPECT_EQ(rig.m_info.nLaidOutPages, nCodes + 1);
        EXPECT_EQ(rig.m_info.HasTooManyPages(), bTooMany);
    }
}

TEST(ReportPasses, WithoutDocumentNothingHappens)
{
    CReportRig rig;
    EXPECT_EQ(rig.Begin(), 65535); // the print information is not touched
    EXPECT_TRUE(rig.m_recorder.Pages().empty());
    EXPECT_TRUE(rig.Page(1).empty());
}
} // namespace
