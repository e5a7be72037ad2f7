#include "ReportOutput.h"
#include "ReportTestSupport.h"

#include "CompanyLogo.h"
#include "ReportFonts.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "GuiApplication.h"

namespace
{
QJsonArray ItemsJson(const std::vector<SDrawItem>& arrItem, bool bWithImages)
{
    QJsonArray arr;
    for (const SDrawItem& item : arrItem)
        if (bWithImages || item.eOp != SDrawItem::Image)
            arr.append(item.ToJson());
    return arr;
}

std::vector<SDrawItem> Images(const std::vector<SDrawItem>& arrItem)
{
    std::vector<SDrawItem> arr;
    for (const SDrawItem& item : arrItem)
        if (item.eOp == SDrawItem::Image)
            arr.push_back(item);
    return arr;
}

QImage Picture(int nWidth, int nHeight)
{
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    image.fill(qRgb(30, 60, 160));
    return image;
}

struct SLogoCase
{
    const char* pszName;
    QSize sizeImage;
    bool bLandscape;
    SRect rectExpected; // {0, 0, 0, 0}: nothing drawn
};

void PrintTo(const SLogoCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class LogoOnThePage : public testing::TestWithParam<SLogoCase>
{
};

// On the worked example's page {0, 0, 643, 972} (title font 16 high, 8 wide a character,
// padding 3): the title band is 0 to 22, the title's text ends at 3 + 80, so a logo may
// take 643 - 86 = 557 units right of it. In landscape the page is 972 wide.
TEST_P(LogoOnThePage, StandsTopRightInTheTitleBandAndMovesNothing)
{
    const SLogoCase& c = GetParam();
    auto makeRig = [&c](bool bLogo)
    {
        auto pRig = std::make_unique<CReportRig>(c.bLandscape ? A4TurnedAt600() : A4At600());
        pRig->m_state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(60)}}, {u"B"_qs, {Codes(3)}}});
        pRig->m_state.m_docCompanyInfo.m_strName = QStringLiteral("さくらモータース");
        pRig->m_state.m_docCompanyInfo.m_strTel = QStringLiteral("03-5555-0123");
        if (bLogo)
            SetLogoImage(pRig->m_state.m_docCompanyInfo, Picture(c.sizeImage.width(), c.sizeImage.height()));
        return pRig;
    };
    auto pPlain = makeRig(false);
    auto pLogo = makeRig(true);
    const int nPages = pPlain->Begin();
    ASSERT_EQ(pLogo->Begin(), nPages);
    ASSERT_GE(nPages, 2);
    const bool bDrawn = c.rectExpected.right > c.rectExpected.left;
    for (int nPage = 1; nPage <= nPages; ++nPage)
    {
        SCOPED_TRACE(nPage);
        const auto arrLogo = pLogo->Page(nPage);
        const auto arrImages = Images(arrLogo);
        ASSERT_EQ(arrImages.size(), bDrawn ? 1u : 0u);
        if (bDrawn)
        {
            EXPECT_EQ(arrImages[0].rect, c.rectExpected);
            EXPECT_EQ(arrImages[0].rect.right, pLogo->m_state.m_rectPage.right);
        }
        EXPECT_EQ(ItemsJson(arrLogo, false), ItemsJson(pPlain->Page(nPage), true));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogoOnThePage,
                         testing::Values(SLogoCase{"wide", {900, 300}, false, {577, 0, 643, 22}},
                                         SLogoCase{"tall", {100, 400}, false, {638, 0, 643, 22}},
                                         // Wider than the room right of the title: as wide as the room,
                                         // centred in the band.
                                         SLogoCase{"banner", {10000, 100}, false, {86, 8, 643, 13}},
                                         SLogoCase{"landscape", {900, 300}, true, {906, 0, 972, 22}},
                                         // Too thin to show a unit of it.
                                         SLogoCase{"hair", {1, 1000}, false, {0, 0, 0, 0}}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.pszName); });

// The fixed-metrics rig's band is the title row; it is capped at twice the title's line
// height where the padding would make it taller.
TEST(LogoOnThePageBand, IsAtMostTwiceTheTitleLineHigh)
{
    CReportRig rig;
    rig.m_state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(1)}}});
    SetLogoImage(rig.m_state.m_docCompanyInfo, Picture(100, 100));
    rig.Begin();
    rig.m_state.m_nPadY = 20; // band 16 + 40 = 56 > 32
    const SRect rectLogo =
        rig.m_state.LogoRect(&rig.m_recorder, rig.m_state.MakeTitleText(), rig.m_state.m_rectPage);
    EXPECT_EQ(rectLogo.bottom - rectLogo.top, 32);
    EXPECT_EQ(rectLogo.right - rectLogo.left, 32);
    EXPECT_EQ(rectLogo.top, (56 - 32) / 2);
}

class LogoPdf : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureGuiApplication();
        InstallReportFontSubstitutions();
    }

    // The PDF of a report of about nPages pages, with or without the logo.
    static QByteArray Pdf(int nPages, const QImage& logo, int* pnPages)
    {
        CReportState state;
        state.CreateReportFonts();
        state.m_pDiagDoc = MakeDoc({{u"A"_qs, {Codes(nPages * 38)}}});
        state.m_docCompanyInfo.m_strName = QStringLiteral("さくらモータース");
        if (!logo.isNull())
            SetLogoImage(state.m_docCompanyInfo, logo);
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        *pnPages = WriteReportPdf(state.MakeJob(), &buffer, SReportSheet(), QStringLiteral("t"));
        return pdf;
    }
};

// However many pages show it, the logo is one image in the PDF: the file grows by the
// image once and by a short drawing command a page.
TEST_F(LogoPdf, EmbedsTheImageOnce)
{
    // Noise, which no compression makes small: 600 x 200 x 3 bytes in the PDF.
    QImage logo(600, 200, QImage::Format_RGB32);
    quint32 nSeed = 12345;
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
        {
            nSeed = nSeed * 1664525u + 1013904223u;
            logo.setPixel(x, y, nSeed >> 8);
        }

    int nFew = 0, nMany = 0, nFewPlain = 0, nManyPlain = 0;
    const QByteArray few = Pdf(2, logo, &nFew);
    const QByteArray many = Pdf(40, logo, &nMany);
    const QByteArray fewPlain = Pdf(2, QImage(), &nFewPlain);
    const QByteArray manyPlain = Pdf(40, QImage(), &nManyPlain);
    ASSERT_EQ(nFew, nFewPlain);
    ASSERT_EQ(nMany, nManyPlain);
    ASSERT_GE(nMany, nFew + 30);

    const QRegularExpression reImage(QStringLiteral("/Subtype\\s*/Image"));
    EXPECT_EQ(QString::fromLatin1(many).count(reImage), 1);
    EXPECT_EQ(QString::fromLatin1(manyPlain).count(reImage), 0);

    const qint64 nGrowthFew = few.size() - fewPlain.size();
    const qint64 nGrowthMany = many.size() - manyPlain.size();
    EXPECT_GT(nGrowthFew, 300000); // the image itself, kept whole
    EXPECT_LT(nGrowthMany - nGrowthFew, qint64(nMany - nFew) * 200);
}
} // namespace
