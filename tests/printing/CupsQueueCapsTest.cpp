#include "CupsQueueCaps.h"

#include <QRect>

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace
{
// A4 as a queue lists it from a PPD in whole points (595 x 842 pt), in hundredths of a
// millimetre, with unprintable strips of the given widths.
SQueueMedia A4Ppd(int nLeft, int nRight, int nTop, int nBottom)
{
    return {QStringLiteral("iso_a4_210x297mm"), 20990, 29704, nLeft, nRight, nTop, nBottom};
}

// A queue that takes PDF and lists the paper.
SQueueFacts PdfQueue(std::optional<SQueueMedia> optMedia)
{
    SQueueFacts facts;
    facts.strMakeAndModel = QStringLiteral("Generic PDF Printer");
    facts.bInfoRead = true;
    facts.optTakesPdf = true;
    facts.optMedia = std::move(optMedia);
    return facts;
}

std::array<int, 9> AllOf(const SDeviceCaps& caps)
{
    return {caps.nPhysicalWidth,   caps.nPhysicalHeight, caps.nPhysicalOffsetX,
            caps.nPhysicalOffsetY, caps.nHorzRes,        caps.nVertRes,
            caps.nLogPixelsX,      caps.nLogPixelsY,     caps.nRasterCaps};
}
} // namespace

// A queue whose capabilities say it cannot take the report is refused, with the first
// reason that applies; any other is taken on its paper.
TEST(CupsQueueCaps, QueuesThatCannotTakeTheReportAreRefused)
{
    const SQueueMedia a4 = A4Ppd(0, 0, 0, 0);
    auto with = [&](auto fnChange)
    {
        SQueueFacts facts = PdfQueue(a4);
        fnChange(facts);
        return facts;
    };
    const struct
    {
        const char* pszCase;
        SQueueFacts facts;
        QString strRefusal; // empty: taken
    } kCases[] = {
        {"PDF queue with A4", PdfQueue(a4), QString()},
        {"formats not listed", with([](SQueueFacts& f) { f.optTakesPdf.reset(); }), QString()},
        {"raw", with([](SQueueFacts& f) { f.strMakeAndModel = QStringLiteral("Local Raw Printer"); }),
         QStringLiteral("raw queue: it passes data to the device unchanged")},
        {"raw, capabilities unreadable",
         with(
             [](SQueueFacts& f)
             {
                 f.strMakeAndModel = QStringLiteral("Local Raw Printer");
                 f.bInfoRead = false;
             }),
         QStringLiteral("raw queue: it passes data to the device unchanged")},
        {"capabilities unreadable",
         with(
             [](SQueueFacts& f)
             {
                 f.bInfoRead = false;
                 f.strInfoError = QStringLiteral("Not Found");
             }),
         QStringLiteral("the queue's capabilities cannot be read: Not Found")},
        {"no PDF", with([](SQueueFacts& f) { f.optTakesPdf = false; }),
         QStringLiteral("the queue does not take PDF")},
        {"no PDF and no paper",
         with(
             [](SQueueFacts& f)
             {
                 f.optTakesPdf = false;
                 f.optMedia.reset();
             }),
         QStringLiteral("the queue does not take PDF")},
        {"no paper", PdfQueue(std::nullopt), QStringLiteral("the queue lists no paper sizes")},
        {"paper without width", with([](SQueueFacts& f) { f.optMedia->nWidth = 0; }),
         QStringLiteral("the queue lists no paper sizes")},
        {"paper without length", with([](SQueueFacts& f) { f.optMedia->nLength = -1; }),
         QStringLiteral("the queue lists no paper sizes")},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pszCase);
        const SQueueCaps queue = DeriveQueueCaps(c.facts, QPageLayout::Portrait);
        EXPECT_EQ(queue.bCanTake, c.strRefusal.isEmpty());
        EXPECT_EQ(queue.strRefusal, c.strRefusal);
        EXPECT_EQ(queue.strMedia, queue.bCanTake ? QStringLiteral("iso_a4_210x297mm") : QString());
    }
}

// The sheet and its unprintable strips, at 600 dpi, turned with the page: CUPS lays a
// landscape page's top along the sheet's left edge and its left along the sheet's bottom.
TEST(CupsQueueCaps, DeviceCapsComeFromThePaperTurnedWithThePage)
{
    const struct
    {
        const char* pszCase;
        SQueueMedia media;
        QPageLayout::Orientation eOrientation;
        std::array<int, 9> arrCaps; // sheet, offset, printable area, dpi, raster caps
        QSize sizePagePt;           // the PDF's page
    } kCases[] = {
        {"borderless A4",
         {QStringLiteral("iso_a4_210x297mm"), 21000, 29700, 0, 0, 0, 0},
         QPageLayout::Portrait,
         {4961, 7016, 0, 0, 4961, 7016, 600, 600, kRasterCapBitBlt},
         {595, 842}},
        // 10 pt left and right, 30 pt at the top, 20 pt at the bottom.
        {"A4 with margins",
         A4Ppd(353, 353, 1058, 706),
         QPageLayout::Portrait,
         {4958, 7017, 83, 250, 4958 - 83 - 83, 7017 - 250 - 167, 600, 600, kRasterCapBitBlt},
         {595, 842}},
        {"A4 with margins, landscape",
         A4Ppd(353, 353, 1058, 706),
         QPageLayout::Landscape,
         {7017, 4958, 167, 83, 7017 - 167 - 250, 4958 - 83 - 83, 600, 600, kRasterCapBitBlt},
         {842, 595}},
        // Four different strips (24, 47, 71 and 94 px) show where each one goes.
        {"each edge, portrait",
         A4Ppd(100, 200, 300, 400),
         QPageLayout::Portrait,
         {4958, 7017, 24, 71, 4958 - 24 - 47, 7017 - 71 - 94, 600, 600, kRasterCapBitBlt},
         {595, 842}},
        {"each edge, landscape",
         A4Ppd(100, 200, 300, 400),
         QPageLayout::Landscape,
         {7017, 4958, 94, 24, 7017 - 94 - 71, 4958 - 24 - 47, 600, 600, kRasterCapBitBlt},
         {842, 595}},
        {"strips wider than the sheet",
         {QStringLiteral("custom_10x10mm"), 1000, 1000, 800, 800, 600, 600},
         QPageLayout::Portrait,
         {236, 236, 189, 142, 0, 0, 600, 600, kRasterCapBitBlt},
         {28, 28}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pszCase);
        SQueueFacts facts = PdfQueue(c.media);
        const SQueueCaps queue = DeriveQueueCaps(facts, c.eOrientation);
        ASSERT_TRUE(queue.bCanTake) << queue.strRefusal.toStdString();
        EXPECT_EQ(queue.strMedia, c.media.strName);
        EXPECT_EQ(AllOf(queue.caps), c.arrCaps);

        // The PDF's pages are whole sheets of that paper, turned the same way.
        EXPECT_EQ(queue.layout.mode(), QPageLayout::FullPageMode);
        EXPECT_EQ(queue.layout.orientation(), c.eOrientation);
        EXPECT_EQ(queue.layout.margins(), QMarginsF());
        EXPECT_EQ(queue.layout.fullRectPoints(), QRect(QPoint(0, 0), c.sizePagePt));
    }
}
