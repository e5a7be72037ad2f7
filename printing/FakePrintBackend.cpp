/*
 * Stands in for a print system by logging calls, answering from preset fields and keeping the text
 * each page draws. A confirmed dialog creates the surface, which holds a plain pointer back to its
 * back end and passes drawn text to RecordText. StartPage opens a new text list and EndPage closes
 * the page, so only text drawn between the two is kept. The back end owns the surface until
 * ReleaseDevice, and pointers from GetSurface are dead after that.
 */
#include "FakePrintBackend.h"

#include <QSize>

#include <algorithm>
#include <vector>

// A surface with fixed character metrics (a character is half the font height wide and
// the font height tall) that hands every drawn text to its back end, so tests see what
// each page drew without depending on installed fonts.
class CFakePrintSurface : public CDrawSurface
{
public:
    explicit CFakePrintSurface(CFakePrintBackend* pBackend) : m_pBackend(pBackend) {}

    int GetDeviceCaps(EDeviceCap eCap) const override
    {
        // Asked of the back end at each call, so the answer follows the current printer and not
        // the raster value in m_caps.
        if (eCap == EDeviceCap::RasterCaps)
            return m_pBackend->CanTransferBitmaps() ? kRasterCapBitBlt : 0;
        return m_pBackend->m_caps.Get(eCap);
    }

    void SetWindowExt(QSize) override {}
    void SetViewportExt(QSize) override {}
    void SetViewportOrg(QPoint) override {}

    int SaveDC() override
    {
        m_arrSaved.push_back({m_pFont, m_pPen, m_nBkMode});
        return static_cast<int>(m_arrSaved.size());
    }
    void RestoreDC(int nSaved) override
    {
        // Levels count from 1, as SaveDC returns them; any other number is ignored. Restoring
        // level 1 of 3 also discards levels 2 and 3.
        if (nSaved < 1 || nSaved > static_cast<int>(m_arrSaved.size()))
            return;
        const SState& state = m_arrSaved[static_cast<size_t>(nSaved - 1)];
        m_pFont = state.pFont;
        m_pPen = state.pPen;
        m_nBkMode = state.nBkMode;
        m_arrSaved.resize(static_cast<size_t>(nSaved - 1));
    }

    const SReportFont* SelectFont(const SReportFont* pFont) override
    {
        // After the swap the by-value parameter holds the previous font, which the caller can
        // select again later.
        std::swap(m_pFont, pFont);
        return pFont;
    }
    const SReportPen* SelectPen(const SReportPen* pPen) override
    {
        std::swap(m_pPen, pPen);
        return pPen;
    }

    int GetBkMode() const override { return m_nBkMode; }
    void SetBkMode(int nMode) override { m_nBkMode = nMode; }
    void IntersectClipRect(const SRect&) override {}

    QSize GetTextExtent(const QString& strText) override
    {
        return {static_cast<int>(strText.size()) * CharWidth(), LineHeight()};
    }

    int DrawText(const QString& strText, SRect* pRect, unsigned nFormat) override
    {
        const int nWidth = static_cast<int>(strText.size()) * CharWidth();
        int nLines = 1;
        if (nFormat & kDtWordBreak)
        {
            const int nRoom = std::max(1, pRect->right - pRect->left);
            // Rounds up to whole lines by width alone, without looking at word boundaries. With
            // the 12-pixel default, 10 characters are 60 wide; in a room of 50 that gives (60 +
            // 49) / 50 = 2 lines, 24 high.
            nLines = std::max(1, (nWidth + nRoom - 1) / nRoom);
        }
        const int nHeight = nLines * LineHeight();
        if (nFormat & kDtCalcRect)
        {
            // With word break the caller's width is the limit and stays; otherwise the rectangle
            // takes the text's width. Measuring returns before RecordText, so measured text never
            // counts as drawn.
            if (!(nFormat & kDtWordBreak))
                pRect->right = pRect->left + nWidth;
            pRect->bottom = pRect->top + nHeight;
            return nHeight;
        }
        m_pBackend->RecordText(strText);
        return nHeight;
    }

    void MoveTo(QPoint) override {}
    void LineTo(QPoint) override {}
    void FillSolidRect(const SRect&, QRgb) override {}
    void DrawImage(const SRect&, const QImage&) override {}

private:
    int LineHeight() const { return m_pFont && m_pFont->nHeight > 0 ? m_pFont->nHeight : 12; }
    // At least 1, since a font height of 1 would halve to 0.
    int CharWidth() const { return std::max(1, LineHeight() / 2); }

    struct SState
    {
        const SReportFont* pFont;
        const SReportPen* pPen;
        int nBkMode;
    };

    CFakePrintBackend* m_pBackend;
    const SReportFont* m_pFont = nullptr;
    const SReportPen* m_pPen = nullptr;
    int m_nBkMode = kBkOpaque;
    std::vector<SState> m_arrSaved;
};

CFakePrintBackend::CFakePrintBackend() = default;
CFakePrintBackend::~CFakePrintBackend() = default;

int CFakePrintBackend::CountPrinters()
{
    m_arrCalls.append(QStringLiteral("CountPrinters"));
    return static_cast<int>(m_arrPrinters.size());
}

bool CFakePrintBackend::RunPrintDialog(bool* pbHasDevice)
{
    // Logged before the answer is applied, so it names the printer the dialog opened on, not the
    // one chosen in it.
    m_arrCalls.append(QStringLiteral("Dialog:") + m_strCurrentPrinter);
    *pbHasDevice = false;
    SFakeDialogStep step;
    if (!m_arrDialogSteps.isEmpty())
        step = m_arrDialogSteps.takeFirst();
    if (step.eAnswer == SFakeDialogStep::kCancel)
        return false;
    // Like the real dialog, a confirmed choice becomes the application's settings.
    if (!step.strPrinter.isEmpty())
        m_strCurrentPrinter = step.strPrinter;
    // A confirmation without a device still returns true and changes the printer, but leaves
    // *pbHasDevice false.
    if (step.eAnswer == SFakeDialogStep::kConfirm)
    {
        m_pSurface = std::make_unique<CFakePrintSurface>(this);
        *pbHasDevice = true;
    }
    return true;
}

bool CFakePrintBackend::QueryProposedDevice(QString* pstrPrinter, SDeviceCaps* pCaps)
{
    const auto it =
        std::find_if(m_arrPrinters.cbegin(), m_arrPrinters.cend(),
                     [this](const SFakePrinter& printer) { return printer.strName == m_strCurrentPrinter; });
    // A printer missing from the list fails here, whereas CanTransferBitmaps returns true for it.
    if (it == m_arrPrinters.cend() || !it->bBitBlt)
        return false;
    *pstrPrinter = m_strCurrentPrinter;
    *pCaps = m_caps;
    pCaps->nRasterCaps = kRasterCapBitBlt;
    return true;
}

bool CFakePrintBackend::CanTransferBitmaps()
{
    for (const SFakePrinter& printer : m_arrPrinters)
        if (printer.strName == m_strCurrentPrinter)
            return printer.bBitBlt;
    return true;
}

CDrawSurface* CFakePrintBackend::GetSurface()
{
    return m_pSurface.get();
}

void CFakePrintBackend::ReleaseDevice()
{
    // Without a surface nothing is logged, so a second release in a row leaves no entry.
    if (!m_pSurface)
        return;
    m_arrCalls.append(QStringLiteral("ReleaseDevice"));
    m_pSurface.reset();
}

int CFakePrintBackend::StartDoc(const QString& strDocName)
{
    m_arrCalls.append(QStringLiteral("StartDoc:") + strDocName);
    return m_nStartDocResult;
}

void CFakePrintBackend::StartPage()
{
    m_arrCalls.append(QStringLiteral("StartPage"));
    m_arrPageTexts.append(QStringList());
    m_bInPage = true;
}

int CFakePrintBackend::EndPage()
{
    m_arrCalls.append(QStringLiteral("EndPage"));
    m_bInPage = false;
    ++m_nEndPageCount;
    // The count is raised first, so it is at least 1 here and a setting of 0 never matches. With
    // 2, the first call returns 1, the second 0 and the third 1 again.
    return m_nEndPageCount == m_nFailEndPageAt ? 0 : 1;
}

bool CFakePrintBackend::EndDoc()
{
    m_arrCalls.append(QStringLiteral("EndDoc"));
    return m_bEndDocResult;
}

void CFakePrintBackend::AbortDoc()
{
    m_arrCalls.append(QStringLiteral("AbortDoc"));
}

void CFakePrintBackend::RecordText(const QString& strText)
{
    if (m_bInPage && !m_arrPageTexts.isEmpty())
        m_arrPageTexts.last().append(strText);
}
