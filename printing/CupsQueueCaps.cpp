/*
 * Works out whether a CUPS queue can take a job and, if so, the paper, pixel measures and PDF page
 * layout for it. ReadQueueFacts does all the talking to the scheduler and returns plain values;
 * DeriveQueueCaps then computes from those values alone, so its rules hold without a connection. A
 * lookup that fails leaves its fact empty, and the second step decides whether that means refusal.
 */
#include "CupsQueueCaps.h"

#include "CupsConnection.h"

#include <QMarginsF>
#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace
{
// Resolution of the page description sent to CUPS; the queue renders it at its own.
constexpr int kDeviceDpi = 600;
const char* const kRawMakeAndModel = "Local Raw Printer";

// Rounds to the nearest pixel: an A4 width of 21000 becomes 21000 * 600 / 2540 = 4960.6, so 4961.
// The product is formed in int, which holds for lengths up to about 35 metres.
int HundredthsMmToPixels(int nValue)
{
    return static_cast<int>(std::lround(nValue * kDeviceDpi / 2540.0));
}
} // namespace

SQueueFacts ReadQueueFacts(http_t* pHttp, cups_dest_t* pDest, const QPageSize& pageSize)
{
    SQueueFacts facts;
    DinfoPtr pInfo(cupsCopyDestInfo(pHttp, pDest));
    // Read from the destination's own options before pInfo is tested, so a raw queue is still
    // recognised when its capabilities cannot be read.
    if (const char* pszMakeModel =
            cupsGetOption("printer-make-and-model", pDest->num_options, pDest->options))
        facts.strMakeAndModel = QString::fromUtf8(pszMakeModel);
    if (!pInfo)
    {
        facts.strInfoError = CupsError();
        return facts;
    }
    facts.bInfoRead = true;
    if (ipp_attribute_t* pFormats = cupsFindDestSupported(pHttp, pDest, pInfo.get(), "document-format"))
        facts.optTakesPdf = ippContainsString(pFormats, CUPS_FORMAT_PDF) != 0;

    // The paper asked for, as the queue names it; else the queue's default.
    const QSizeF sizeMm = pageSize.size(QPageSize::Millimeter);
    cups_size_t media{};
    bool bFound = cupsGetDestMediaBySize(
        pHttp, pDest, pInfo.get(), static_cast<int>(std::lround(sizeMm.width() * 100)),
        static_cast<int>(std::lround(sizeMm.height() * 100)), CUPS_MEDIA_FLAGS_DEFAULT, &media);
    if (!bFound)
    {
        // A paper found only by the default's name brings its own size, so the sheet may differ
        // from pageSize; later measures all come from media. With no default either, optMedia
        // stays empty.
        ipp_attribute_t* pDefault = cupsFindDestDefault(pHttp, pDest, pInfo.get(), CUPS_MEDIA);
        const char* pszMedia = pDefault ? ippGetString(pDefault, 0, nullptr) : nullptr;
        bFound = pszMedia && cupsGetDestMediaByName(pHttp, pDest, pInfo.get(), pszMedia,
                                                    CUPS_MEDIA_FLAGS_DEFAULT, &media);
    }
    if (bFound)
        facts.optMedia = SQueueMedia{QString::fromUtf8(media.media),
                                     media.width,
                                     media.length,
                                     media.left,
                                     media.right,
                                     media.top,
                                     media.bottom};
    return facts;
}

SQueueCaps DeriveQueueCaps(const SQueueFacts& facts, QPageLayout::Orientation eOrientation)
{
    SQueueCaps queue;
    // Tested before bInfoRead, so that a raw queue is refused for being raw even when reading its
    // capabilities failed too.
    if (facts.strMakeAndModel == QLatin1String(kRawMakeAndModel))
    {
        queue.strRefusal = QStringLiteral("raw queue: it passes data to the device unchanged");
        return queue;
    }
    if (!facts.bInfoRead)
    {
        queue.strRefusal = QStringLiteral("the queue's capabilities cannot be read: ") + facts.strInfoError;
        return queue;
    }
    // An empty optional does not equal false, so a queue that lists no formats passes; only a list
    // without PDF is refused.
    if (facts.optTakesPdf == false)
    {
        queue.strRefusal = QStringLiteral("the queue does not take PDF");
        return queue;
    }
    if (!facts.optMedia || facts.optMedia->nWidth <= 0 || facts.optMedia->nLength <= 0)
    {
        queue.strRefusal = QStringLiteral("the queue lists no paper sizes");
        return queue;
    }
    const SQueueMedia& media = *facts.optMedia;
    queue.strMedia = media.strName;

    // Sheet and printable area in device pixels, turned with the paper.
    int nWidth = HundredthsMmToPixels(media.nWidth);
    int nHeight = HundredthsMmToPixels(media.nLength);
    int nLeft = HundredthsMmToPixels(media.nLeft);
    int nRight = HundredthsMmToPixels(media.nRight);
    int nTop = HundredthsMmToPixels(media.nTop);
    int nBottom = HundredthsMmToPixels(media.nBottom);
    // Stays unturned, unlike the pixel sizes below: QPageLayout takes the upright sheet and
    // applies eOrientation itself.
    const QSizeF sizeSheetMm(media.nWidth / 100.0, media.nLength / 100.0);
    if (eOrientation == QPageLayout::Landscape)
    {
        // CUPS turns a landscape page a quarter anticlockwise onto the sheet: the top of
        // the page lies along the sheet's left edge, its left along the sheet's bottom.
        std::swap(nWidth, nHeight);
        // The old values are copied first because each assignment overwrites one that a later line
        // needs. Strips of left 1, right 2, top 3, bottom 4 become top 1, left 4, bottom 2, right
        // 3.
        const int nOldLeft = nLeft, nOldTop = nTop, nOldRight = nRight, nOldBottom = nBottom;
        nTop = nOldLeft;
        nLeft = nOldBottom;
        nBottom = nOldRight;
        nRight = nOldTop;
    }
    SDeviceCaps& caps = queue.caps;
    caps.nLogPixelsX = caps.nLogPixelsY = kDeviceDpi;
    caps.nPhysicalWidth = nWidth;
    caps.nPhysicalHeight = nHeight;
    caps.nPhysicalOffsetX = nLeft;
    caps.nPhysicalOffsetY = nTop;
    // Strips wider than the sheet give an empty printable area, not a negative one.
    caps.nHorzRes = std::max(0, nWidth - nLeft - nRight);
    caps.nVertRes = std::max(0, nHeight - nTop - nBottom);
    caps.nRasterCaps = kRasterCapBitBlt;
    queue.layout =
        QPageLayout(QPageSize(sizeSheetMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                    eOrientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // With full-page mode and zero margins the page's origin is the sheet's corner; the
    // unprintable strips are told only through the offsets in caps.
    queue.layout.setMode(QPageLayout::FullPageMode);
    queue.bCanTake = true;
    return queue;
}
