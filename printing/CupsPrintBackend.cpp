#include "CupsPrintBackend.h"

#include "CupsJobState.h"
#include "DrawSurface.h"
#include "PainterSurface.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Resolution of the page description sent to CUPS; the queue renders it at its own.
constexpr int kDeviceDpi = 600;
constexpr int kDefaultTimeoutSeconds = 10;
const char* const kRawMakeAndModel = "Local Raw Printer";

// Closes a CUPS connection when it goes out of scope.
struct SHttpCloser
{
    void operator()(http_t* pHttp) const { httpClose(pHttp); }
};
using HttpPtr = std::unique_ptr<http_t, SHttpCloser>;

struct SDestFree
{
    void operator()(cups_dest_t* pDest) const { cupsFreeDests(1, pDest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, SDestFree>;

struct SDinfoFree
{
    void operator()(cups_dinfo_t* pInfo) const { cupsFreeDestInfo(pInfo); }
};
using DinfoPtr = std::unique_ptr<cups_dinfo_t, SDinfoFree>;

struct SIppFree
{
    void operator()(ipp_t* pIpp) const { ippDelete(pIpp); }
};
using IppPtr = std::unique_ptr<ipp_t, SIppFree>;

// A connection of our own to the scheduler, never the library's shared default one,
// which waits forever on a scheduler that stopped answering.
HttpPtr Connect(int nTimeoutSeconds)
{
    http_t* pHttp = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                 nTimeoutSeconds * 1000, nullptr);
    if (pHttp)
        httpSetTimeout(
            pHttp, nTimeoutSeconds, [](http_t*, void*) { return 0; }, nullptr);
    return HttpPtr(pHttp);
}

QString CupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

int HundredthsMmToPixels(int nValue)
{
    return static_cast<int>(std::lround(nValue * kDeviceDpi / 2540.0));
}

// Hands the PDF to the open CUPS request; without a request (the measuring device before
// a job, or after it was given up) the bytes go nowhere. The PDF writer writes in many
// small pieces; they are gathered and sent in blocks, and at every page boundary.
class CCupsJobDevice : public QIODevice
{
public:
    explicit CCupsJobDevice(http_t* pHttp) : m_pHttp(pHttp) { open(QIODevice::WriteOnly); }

    bool HasFailed() const { return m_bFailed; }
    void Detach()
    {
        m_pHttp = nullptr;
        m_buffer.clear();
    }
    bool isSequential() const override { return true; }

    // Sends what was gathered; false once any send failed.
    bool Send()
    {
        if (!m_pHttp || m_bFailed || m_buffer.isEmpty())
            return !m_bFailed;
        // Only the returned status tells: on a dead scheduler the last error still says OK.
        if (cupsWriteRequestData(m_pHttp, m_buffer.constData(), static_cast<size_t>(m_buffer.size())) !=
            HTTP_STATUS_CONTINUE)
            m_bFailed = true;
        m_buffer.clear();
        return !m_bFailed;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* pData, qint64 nLen) override
    {
        if (!m_pHttp)
            return nLen;
        if (m_bFailed)
            return -1;
        m_buffer.append(pData, nLen);
        if (m_buffer.size() >= kBlockSize && !Send())
            return -1;
        return nLen;
    }

private:
    static constexpr qsizetype kBlockSize = 64 * 1024;
    http_t* m_pHttp;
    QByteArray m_buffer;
    bool m_bFailed = false;
};

// A painter on a PDF writer whose pages are whole sheets of the chosen paper.
struct SPdfPainter
{
    SPdfPainter(QIODevice* pDevice, const QPageLayout& layout, const QString& strTitle) : writer(pDevice)
    {
        writer.setResolution(kDeviceDpi);
        writer.setTitle(strTitle);
        writer.setCreator(QStringLiteral("Karvello"));
        writer.setPageLayout(layout);
        painter.begin(&writer);
    }
    QPdfWriter writer;
    QPainter painter;
};

// The printer surface the job holds from the device onwards. Until a job is open it
// draws (and measures) on a PDF that goes nowhere, so a counting pass after a failed
// start still has real font metrics; once the job is open it draws into the job.
class CCupsSurface : public CDrawSurface
{
public:
    CCupsSurface(const SDeviceCaps& caps, const QPageLayout& layout) : m_caps(caps), m_layout(layout) {}

    void AttachJob(http_t* pHttp, const QString& strTitle)
    {
        m_pInner.reset();
        m_pPdf.reset();
        m_pDevice = std::make_unique<CCupsJobDevice>(pHttp);
        m_pPdf = std::make_unique<SPdfPainter>(m_pDevice.get(), m_layout, strTitle);
        m_pInner = std::make_unique<CPainterSurface>(&m_pPdf->painter, m_caps);
    }

    // Starts the next sheet; the previous one goes to the job now.
    void NewPage()
    {
        if (m_pPdf)
            m_pPdf->writer.newPage();
        if (m_pDevice)
            m_pDevice->Send();
    }

    // Finishes the PDF; false when any of it failed to reach the job.
    bool Finish()
    {
        m_pInner.reset();
        if (m_pPdf)
            m_pPdf->painter.end();
        m_pPdf.reset();
        if (m_pDevice)
            m_pDevice->Send();
        return !HasFailed();
    }

    // Stops sending: what is left goes nowhere.
    void Drop()
    {
        if (m_pDevice)
            m_pDevice->Detach();
        Finish();
        m_pDevice.reset();
    }

    bool HasFailed() const { return m_pDevice && m_pDevice->HasFailed(); }

    int GetDeviceCaps(EDeviceCap eCap) const override { return m_caps.Get(eCap); }
    void SetWindowExt(QSize size) override { Inner()->SetWindowExt(size); }
    void SetViewportExt(QSize size) override { Inner()->SetViewportExt(size); }
    void SetViewportOrg(QPoint pt) override { Inner()->SetViewportOrg(pt); }
    int SaveDC() override { return Inner()->SaveDC(); }
    void RestoreDC(int nSaved) override { Inner()->RestoreDC(nSaved); }
    const SReportFont* SelectFont(const SReportFont* pFont) override { return Inner()->SelectFont(pFont); }
    const SReportPen* SelectPen(const SReportPen* pPen) override { return Inner()->SelectPen(pPen); }
    int GetBkMode() const override { return const_cast<CCupsSurface*>(this)->Inner()->GetBkMode(); }
    void SetBkMode(int nMode) override { Inner()->SetBkMode(nMode); }
    void IntersectClipRect(const SRect& rect) override { Inner()->IntersectClipRect(rect); }
    QSize GetTextExtent(const QString& strText) override { return Inner()->GetTextExtent(strText); }
    int DrawText(const QString& strText, SRect* pRect, unsigned nFormat) override
    {
        return Inner()->DrawText(strText, pRect, nFormat);
    }
    void MoveTo(QPoint pt) override { Inner()->MoveTo(pt); }
    void LineTo(QPoint pt) override { Inner()->LineTo(pt); }
    void FillSolidRect(const SRect& rect, QRgb rgb) override { Inner()->FillSolidRect(rect, rgb); }
    void DrawImage(const SRect& rect, const QImage& image) override { Inner()->DrawImage(rect, image); }

private:
    CDrawSurface* Inner()
    {
        if (!m_pInner)
        {
            m_pDevice = std::make_unique<CCupsJobDevice>(nullptr);
            m_pPdf = std::make_unique<SPdfPainter>(m_pDevice.get(), m_layout, QString());
            m_pInner = std::make_unique<CPainterSurface>(&m_pPdf->painter, m_caps);
        }
        return m_pInner.get();
    }

    SDeviceCaps m_caps;
    QPageLayout m_layout;
    std::unique_ptr<CCupsJobDevice> m_pDevice;
    std::unique_ptr<SPdfPainter> m_pPdf;
    std::unique_ptr<CPainterSurface> m_pInner;
};

// What the job sends with the document besides the pages.
struct SJobSettings
{
    int nCopies = 1;
    bool bCollate = true;
    QPageSize pageSize{QPageSize::A4};
    QPageLayout::Orientation eOrientation = QPageLayout::Portrait;
};

// The chosen queue as far as the job needs it.
struct SQueueDevice
{
    QString strQueue;
    QString strMedia; // the queue's own name of the paper, e.g. iso_a4_210x297mm
    bool bCanTake = false;
    QString strRefusal;
    SDeviceCaps caps{};
    QPageLayout layout;
};

QStringList ReadKeywords(ipp_attribute_t* pAttr)
{
    QStringList arrValues;
    for (int i = 0; pAttr && i < ippGetCount(pAttr); ++i)
        arrValues.append(QString::fromUtf8(ippGetString(pAttr, i, nullptr)));
    return arrValues;
}
} // namespace

struct CCupsPrintBackend::SImpl
{
    QPrinter* pPrinter = nullptr;
    QWidget* pParent = nullptr;
    QString strFixedQueue;      // without a dialog
    bool bFixedRefused = false; // the fixed queue was refused: no other choice to offer
    int nTimeout = kDefaultTimeoutSeconds;

    std::unique_ptr<SQueueDevice> pDevice;
    std::unique_ptr<CCupsSurface> pSurface;
    SJobSettings settings;

    HttpPtr pJobHttp;  // carries the document
    HttpPtr pPollHttp; // asks for the job's state and cancels it
    int nJobId = 0;
    int nLastJobId = 0;
    int nPagesStarted = 0;
    QString strError;
    QElapsedTimer timer;
    qint64 nHandOverMs = 0;
    std::function<void(int)> fnBeforeLastPoll;

    bool OpenDevice(const QString& strQueue);
    void CloseJob();
    bool PollJob();
};

namespace
{
bool FillDevice(http_t* pHttp, cups_dest_t* pDest, const SJobSettings& settings, SQueueDevice* pDevice)
{
    DinfoPtr pInfo(cupsCopyDestInfo(pHttp, pDest));
    const char* pszMakeModel = cupsGetOption("printer-make-and-model", pDest->num_options, pDest->options);
    if (pszMakeModel && std::strcmp(pszMakeModel, kRawMakeAndModel) == 0)
    {
        pDevice->strRefusal = QStringLiteral("raw queue: it passes data to the device unchanged");
        return true;
    }
    if (!pInfo)
    {
        pDevice->strRefusal = QStringLiteral("the queue's capabilities cannot be read: ") + CupsError();
        return true;
    }
    ipp_attribute_t* pFormats = cupsFindDestSupported(pHttp, pDest, pInfo.get(), "document-format");
    if (pFormats && !ippContainsString(pFormats, CUPS_FORMAT_PDF))
    {
        pDevice->strRefusal = QStringLiteral("the queue does not take PDF");
        return true;
    }

    // The paper chosen in the settings, as the queue names it; else the queue's default.
    const QSizeF sizeMm = settings.pageSize.size(QPageSize::Millimeter);
    cups_size_t media{};
    bool bFound = cupsGetDestMediaBySize(
        pHttp, pDest, pInfo.get(), static_cast<int>(std::lround(sizeMm.width() * 100)),
        static_cast<int>(std::lround(sizeMm.height() * 100)), CUPS_MEDIA_FLAGS_DEFAULT, &media);
    if (!bFound)
    {
        ipp_attribute_t* pDefault = cupsFindDestDefault(pHttp, pDest, pInfo.get(), CUPS_MEDIA);
        const char* pszMedia = pDefault ? ippGetString(pDefault, 0, nullptr) : nullptr;
        bFound = pszMedia && cupsGetDestMediaByName(pHttp, pDest, pInfo.get(), pszMedia,
                                                    CUPS_MEDIA_FLAGS_DEFAULT, &media);
    }
    if (!bFound || media.width <= 0 || media.length <= 0)
    {
        pDevice->strRefusal = QStringLiteral("the queue lists no paper sizes");
        return true;
    }
    pDevice->strMedia = QString::fromUtf8(media.media);

    // Sheet and printable area in device pixels, turned with the paper.
    int nWidth = HundredthsMmToPixels(media.width);
    int nHeight = HundredthsMmToPixels(media.length);
    int nLeft = HundredthsMmToPixels(media.left);
    int nRight = HundredthsMmToPixels(media.right);
    int nTop = HundredthsMmToPixels(media.top);
    int nBottom = HundredthsMmToPixels(media.bottom);
    QSizeF sizeSheetMm(media.width / 100.0, media.length / 100.0);
    if (settings.eOrientation == QPageLayout::Landscape)
    {
        // CUPS turns a landscape page a quarter anticlockwise onto the sheet: the top of
        // the page lies along the sheet's left edge, its left along the sheet's bottom.
        std::swap(nWidth, nHeight);
        const int nOldLeft = nLeft, nOldTop = nTop, nOldRight = nRight, nOldBottom = nBottom;
        nTop = nOldLeft;
        nLeft = nOldBottom;
        nBottom = nOldRight;
        nRight = nOldTop;
    }
    SDeviceCaps& caps = pDevice->caps;
    caps.nLogPixelsX = caps.nLogPixelsY = kDeviceDpi;
    caps.nPhysicalWidth = nWidth;
    caps.nPhysicalHeight = nHeight;
    caps.nPhysicalOffsetX = nLeft;
    caps.nPhysicalOffsetY = nTop;
    caps.nHorzRes = std::max(0, nWidth - nLeft - nRight);
    caps.nVertRes = std::max(0, nHeight - nTop - nBottom);
    caps.nRasterCaps = kRasterCapBitBlt;
    pDevice->layout =
        QPageLayout(QPageSize(sizeSheetMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                    settings.eOrientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pDevice->layout.setMode(QPageLayout::FullPageMode);
    pDevice->bCanTake = true;
    return true;
}
} // namespace

bool CCupsPrintBackend::SImpl::OpenDevice(const QString& strQueue)
{
    pSurface.reset();
    pDevice.reset();
    HttpPtr pHttp = Connect(nTimeout);
    if (!pHttp)
    {
        strError = QStringLiteral("cannot reach the print scheduler: ") + CupsError();
        return false;
    }
    const QByteArray queue = strQueue.toUtf8();
    DestPtr pDest(cupsGetNamedDest(pHttp.get(), queue.isEmpty() ? nullptr : queue.constData(), nullptr));
    if (!pDest)
    {
        strError = strQueue.isEmpty() ? QStringLiteral("no default printer queue")
                                      : QStringLiteral("no printer queue named '%1'").arg(strQueue);
        return false;
    }
    auto pNew = std::make_unique<SQueueDevice>();
    pNew->strQueue = QString::fromUtf8(pDest->name);
    FillDevice(pHttp.get(), pDest.get(), settings, pNew.get());
    if (pNew->bCanTake)
        pSurface = std::make_unique<CCupsSurface>(pNew->caps, pNew->layout);
    else
        strError = QStringLiteral("printer queue '%1' refused: %2").arg(pNew->strQueue, pNew->strRefusal);
    pDevice = std::move(pNew);
    return true;
}

void CCupsPrintBackend::SImpl::CloseJob()
{
    if (pSurface)
        pSurface->Drop();
    pJobHttp.reset();
    pPollHttp.reset();
    nJobId = 0;
    nPagesStarted = 0;
}

// False when the job is gone, cancelled, aborted, or its state cannot be learnt.
bool CCupsPrintBackend::SImpl::PollJob()
{
    if (!pPollHttp || nJobId <= 0)
        return false;
    ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = QStringLiteral("ipp://localhost/jobs/%1").arg(nJobId).toUtf8();
    ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const kAttrs[] = {"job-state", "job-state-reasons"};
    ippAddStrings(pRequest, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kAttrs);
    IppPtr pResponse(cupsDoRequest(pPollHttp.get(), pRequest, "/"));
    if (!pResponse)
    {
        // The library's last error may still say OK here; the connection knows better.
        const int nErrno = httpError(pPollHttp.get());
        const QString strWhy = nErrno != 0 ? QString::fromLocal8Bit(std::strerror(nErrno))
                                           : QStringLiteral("no answer within %1 s").arg(nTimeout);
        strError = QStringLiteral("job %1: the print scheduler is not reachable: %2").arg(nJobId).arg(strWhy);
        return false;
    }
    if (ippGetStatusCode(pResponse.get()) > IPP_STATUS_OK_EVENTS_COMPLETE)
    {
        strError = QStringLiteral("job %1 is gone from the print system: %2").arg(nJobId).arg(CupsError());
        return false;
    }
    ipp_attribute_t* pState = ippFindAttribute(pResponse.get(), "job-state", IPP_TAG_ENUM);
    ipp_attribute_t* pReasons = ippFindAttribute(pResponse.get(), "job-state-reasons", IPP_TAG_KEYWORD);
    const int nState = pState ? ippGetInteger(pState, 0) : 0;
    // A small job may well have printed by now: that is success, not a dead job.
    if (!pState || JudgeJobState(nState, ReadKeywords(pReasons)) == EJobOutcome::kLost)
    {
        strError = QStringLiteral("job %1 was cancelled or aborted in the print system").arg(nJobId);
        return false;
    }
    return true;
}

CCupsPrintBackend::CCupsPrintBackend(QPrinter* pPrinter, QWidget* pParent)
    : m_pImpl(std::make_unique<SImpl>())
{
    m_pImpl->pPrinter = pPrinter;
    m_pImpl->pParent = pParent;
}

CCupsPrintBackend::CCupsPrintBackend(const QString& strQueue) : m_pImpl(std::make_unique<SImpl>())
{
    m_pImpl->strFixedQueue = strQueue;
}

CCupsPrintBackend::~CCupsPrintBackend()
{
    // A job left open by a caller is not printed half.
    if (m_pImpl->nJobId > 0)
        AbortDoc();
    m_pImpl->CloseJob();
}

QString CCupsPrintBackend::ResolveQueue(const QString& strQueue, QString* pstrError)
{
    HttpPtr pHttp = Connect(kDefaultTimeoutSeconds);
    if (!pHttp)
    {
        *pstrError = QStringLiteral("cannot reach the print scheduler at %1: %2")
                         .arg(QString::fromUtf8(cupsServer()), CupsError());
        return QString();
    }
    const QByteArray queue = strQueue.toUtf8();
    DestPtr pDest(cupsGetNamedDest(pHttp.get(), queue.isEmpty() ? nullptr : queue.constData(), nullptr));
    if (!pDest)
    {
        *pstrError = strQueue.isEmpty() ? QStringLiteral("no default printer queue; name one with --printer")
                                        : QStringLiteral("no printer queue named '%1'").arg(strQueue);
        return QString();
    }
    return QString::fromUtf8(pDest->name);
}

QStringList CCupsPrintBackend::ListQueues()
{
    QStringList arrNames;
    HttpPtr pHttp = Connect(kDefaultTimeoutSeconds);
    if (!pHttp)
        return arrNames;
    cups_dest_t* pDests = nullptr;
    const int nDests = cupsGetDests2(pHttp.get(), &pDests);
    for (int i = 0; i < nDests; ++i)
        if (!pDests[i].instance)
            arrNames.append(QString::fromUtf8(pDests[i].name));
    cupsFreeDests(nDests, pDests);
    return arrNames;
}

void CCupsPrintBackend::SetTimeout(int nSeconds)
{
    m_pImpl->nTimeout = std::max(1, nSeconds);
}

QString CCupsPrintBackend::LastError() const
{
    return m_pImpl->strError;
}

int CCupsPrintBackend::LastJobId() const
{
    return m_pImpl->nLastJobId;
}

QString CCupsPrintBackend::QueueName() const
{
    return m_pImpl->pDevice ? m_pImpl->pDevice->strQueue : QString();
}

qint64 CCupsPrintBackend::LastJobHandOverMs() const
{
    return m_pImpl->nHandOverMs;
}

void CCupsPrintBackend::SetBeforeLastPoll(std::function<void(int nJobId)> fnHook)
{
    m_pImpl->fnBeforeLastPoll = std::move(fnHook);
}

int CCupsPrintBackend::CountPrinters()
{
    HttpPtr pHttp = Connect(m_pImpl->nTimeout);
    if (!pHttp)
    {
        m_pImpl->strError = QStringLiteral("cannot reach the print scheduler: ") + CupsError();
        return 0;
    }
    cups_dest_t* pDests = nullptr;
    const int nDests = cupsGetDests2(pHttp.get(), &pDests);
    cupsFreeDests(nDests, pDests);
    return std::max(0, nDests);
}

bool CCupsPrintBackend::RunPrintDialog(bool* pbHasDevice)
{
    *pbHasDevice = false;
    SImpl& impl = *m_pImpl;
    impl.strError.clear();
    QString strQueue = impl.strFixedQueue;
    if (impl.pPrinter)
    {
        QPrinter& printer = *impl.pPrinter;
        QPrintDialog dialog(&printer, impl.pParent);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        dialog.setPrintRange(QAbstractPrintDialog::AllPages);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Only a real queue can be printed on: the dialog's file output is refused like a
        // queue that cannot take the report, so that the user can choose again.
        if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty())
        {
            impl.pSurface.reset();
            impl.pDevice = std::make_unique<SQueueDevice>();
            impl.pDevice->strRefusal = QStringLiteral("output to a file is not a printer");
            impl.strError = impl.pDevice->strRefusal;
            *pbHasDevice = true;
            return true;
        }
        strQueue = printer.printerName();
        impl.settings.nCopies = std::max(1, printer.copyCount());
        impl.settings.bCollate = printer.collateCopies();
        impl.settings.pageSize = printer.pageLayout().pageSize();
        impl.settings.eOrientation = printer.pageLayout().orientation();
    }
    else if (impl.bFixedRefused)
    {
        // Without a dialog nobody can choose another queue: the refusal ends the job.
        impl.bFixedRefused = false;
        return false;
    }
    *pbHasDevice = impl.OpenDevice(strQueue);
    impl.bFixedRefused = !impl.pPrinter && *pbHasDevice && !impl.pDevice->bCanTake;
    return true;
}

bool CCupsPrintBackend::QueryProposedDevice(QString* pstrPrinter, SDeviceCaps* pCaps)
{
    const SImpl& impl = *m_pImpl;
    // The dialog opens on the settings' printer with their paper and orientation; the
    // chosen device of a job is not touched.
    SJobSettings settings = impl.settings;
    QString strQueue = impl.strFixedQueue;
    if (impl.pPrinter)
    {
        if (impl.pPrinter->outputFormat() != QPrinter::NativeFormat)
            return false;
        strQueue = impl.pPrinter->printerName();
        settings.pageSize = impl.pPrinter->pageLayout().pageSize();
        settings.eOrientation = impl.pPrinter->pageLayout().orientation();
    }
    HttpPtr pHttp = Connect(impl.nTimeout);
    if (!pHttp)
        return false;
    const QByteArray queue = strQueue.toUtf8();
    DestPtr pDest(cupsGetNamedDest(pHttp.get(), queue.isEmpty() ? nullptr : queue.constData(), nullptr));
    if (!pDest)
        return false;
    SQueueDevice device;
    FillDevice(pHttp.get(), pDest.get(), settings, &device);
    if (!device.bCanTake)
        return false;
    *pstrPrinter = QString::fromUtf8(pDest->name);
    *pCaps = device.caps;
    return true;
}

bool CCupsPrintBackend::CanTransferBitmaps()
{
    return m_pImpl->pDevice && m_pImpl->pDevice->bCanTake;
}

CDrawSurface* CCupsPrintBackend::GetSurface()
{
    return m_pImpl->pSurface.get();
}

void CCupsPrintBackend::ReleaseDevice()
{
    if (m_pImpl->nJobId > 0)
        AbortDoc();
    m_pImpl->CloseJob();
    m_pImpl->pSurface.reset();
    m_pImpl->pDevice.reset();
}

int CCupsPrintBackend::StartDoc(const QString& strDocName)
{
    SImpl& impl = *m_pImpl;
    if (!impl.pDevice || !impl.pSurface)
        return 0;
    impl.CloseJob();
    impl.nHandOverMs = 0;
    impl.timer.start();
    impl.pJobHttp = Connect(impl.nTimeout);
    impl.pPollHttp = Connect(impl.nTimeout);
    if (!impl.pJobHttp || !impl.pPollHttp)
    {
        impl.strError = QStringLiteral("cannot reach the print scheduler: ") + CupsError();
        impl.CloseJob();
        return 0;
    }

    const QByteArray queue = impl.pDevice->strQueue.toUtf8();
    const QByteArray title = strDocName.toUtf8();
    cups_option_t* pOptions = nullptr;
    int nOptions = 0;
    nOptions = cupsAddIntegerOption("copies", impl.settings.nCopies, nOptions, &pOptions);
    nOptions = cupsAddOption("multiple-document-handling",
                             impl.settings.bCollate ? "separate-documents-collated-copies"
                                                    : "separate-documents-uncollated-copies",
                             nOptions, &pOptions);
    nOptions = cupsAddOption(CUPS_MEDIA, impl.pDevice->strMedia.toUtf8().constData(), nOptions, &pOptions);
    nOptions = cupsAddOption(CUPS_ORIENTATION,
                             impl.settings.eOrientation == QPageLayout::Landscape ? CUPS_ORIENTATION_LANDSCAPE
                                                                                  : CUPS_ORIENTATION_PORTRAIT,
                             nOptions, &pOptions);
    const int nJobId =
        cupsCreateJob(impl.pJobHttp.get(), queue.constData(), title.constData(), nOptions, pOptions);
    cupsFreeOptions(nOptions, pOptions);
    if (nJobId <= 0)
    {
        impl.strError = QStringLiteral("printer queue '%1' did not take the job: %2")
                            .arg(impl.pDevice->strQueue, CupsError());
        impl.CloseJob();
        return 0;
    }
    impl.nJobId = nJobId;
    impl.nLastJobId = nJobId;
    if (cupsStartDocument(impl.pJobHttp.get(), queue.constData(), nJobId, title.constData(), CUPS_FORMAT_PDF,
                          1) != HTTP_STATUS_CONTINUE)
    {
        impl.strError = QStringLiteral("job %1 did not start: %2").arg(nJobId).arg(CupsError());
        AbortDoc();
        return 0;
    }
    impl.pSurface->AttachJob(impl.pJobHttp.get(), strDocName);
    return nJobId;
}

void CCupsPrintBackend::StartPage()
{
    SImpl& impl = *m_pImpl;
    if (impl.nJobId <= 0 || !impl.pSurface)
        return;
    // The PDF writer begins with a sheet; every later page asks for a new one, which
    // hands the page before it to the job.
    if (impl.nPagesStarted++ > 0)
        impl.pSurface->NewPage();
}

int CCupsPrintBackend::EndPage()
{
    SImpl& impl = *m_pImpl;
    if (impl.nJobId <= 0 || !impl.pSurface)
        return 0;
    if (impl.pSurface->HasFailed())
    {
        impl.strError = QStringLiteral("job %1: the print scheduler stopped taking the document: %2")
                            .arg(impl.nJobId)
                            .arg(CupsError());
        return 0;
    }
    return impl.PollJob() ? 1 : 0;
}

bool CCupsPrintBackend::EndDoc()
{
    SImpl& impl = *m_pImpl;
    if (impl.nJobId <= 0 || !impl.pSurface)
        return false;
    bool bGood = impl.pSurface->Finish();
    if (!bGood)
        impl.strError =
            QStringLiteral("job %1: the print scheduler stopped taking the document").arg(impl.nJobId);
    impl.nHandOverMs = impl.timer.elapsed();
    const QByteArray queue = impl.pDevice->strQueue.toUtf8();
    if (bGood && cupsFinishDocument(impl.pJobHttp.get(), queue.constData()) != IPP_STATUS_OK)
    {
        impl.strError = QStringLiteral("job %1 was not accepted whole: %2").arg(impl.nJobId).arg(CupsError());
        bGood = false;
    }
    if (bGood)
    {
        if (impl.fnBeforeLastPoll)
            impl.fnBeforeLastPoll(impl.nJobId);
        bGood = impl.PollJob();
    }
    // A job that printed is left alone; one that may still print must not.
    if (!bGood)
        cupsCancelJob2(impl.pPollHttp.get(), queue.constData(), impl.nJobId, 0);
    impl.CloseJob();
    return bGood;
}

void CCupsPrintBackend::AbortDoc()
{
    SImpl& impl = *m_pImpl;
    if (impl.pSurface)
        impl.pSurface->Drop();
    if (impl.nJobId > 0 && impl.pDevice)
    {
        // The document request stays unfinished; the scheduler drops it with the job.
        if (!impl.pPollHttp)
            impl.pPollHttp = Connect(impl.nTimeout);
        if (impl.pPollHttp)
            cupsCancelJob2(impl.pPollHttp.get(), impl.pDevice->strQueue.toUtf8().constData(), impl.nJobId, 0);
    }
    impl.CloseJob();
}
