/*
 * Prints a report to a CUPS queue as a PDF streamed while it is drawn. The queue comes from the
 * chooser or a fixed name; once found and able to take the report, it gets a surface. StartDoc
 * opens the job and its document request, the page calls push finished sheets through that
 * surface, and EndDoc closes the request and asks the scheduler how the job fared. These steps
 * share one SImpl, where nJobId above 0 marks an open job; without one the page calls and EndDoc
 * do nothing, so StartDoc must succeed first.
 */
#include "CupsPrintBackend.h"

#include "CupsConnection.h"
#include "CupsJobState.h"
#include "CupsJobSurface.h"
#include "CupsQueueCaps.h"
#include "PrinterChooser.h"

#include <QElapsedTimer>

#include <cups/cups.h>

#include <algorithm>
#include <cstring>

namespace
{
// The chosen queue as far as the job needs it.
struct SQueueDevice
{
    QString strQueue;
    SQueueCaps queue;
};

// Copies the strings out, since ippGetString's belong to the response. A missing attribute gives
// an empty list, so a job without reasons is judged by its state alone.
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
    std::unique_ptr<CPrinterChooser> pChooser;
    QString strFixedQueue;      // without a chooser
    bool bFixedRefused = false; // the fixed queue was refused: no other choice to offer
    int nTimeout = kCupsDefaultTimeoutSeconds;

    // A device without a surface is a queue that was found but refused; StartDoc needs both.
    std::unique_ptr<SQueueDevice> pDevice;
    std::unique_ptr<CCupsJobSurface> pSurface;
    // What the job sends with the document besides the pages (the printer is pDevice's).
    SPrinterChoice settings;

    // Two connections, because the document request occupies its own from cupsStartDocument to
    // cupsFinishDocument and no other request can go over it meanwhile.
    HttpPtr pJobHttp;  // carries the document
    HttpPtr pPollHttp; // asks for the job's state and cancels it
    int nJobId = 0;
    // Outlives the job: CloseJob clears nJobId but leaves this one for LastJobId().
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

// False means that no queue was found. A queue that cannot take the report still gives true, with
// strError set and pSurface left null, so callers must look at bCanTake too.
bool CCupsPrintBackend::SImpl::OpenDevice(const QString& strQueue)
{
    // The old device goes first, so a failed lookup leaves none rather than the previous queue.
    pSurface.reset();
    pDevice.reset();
    HttpPtr pHttp = ConnectCups(nTimeout);
    if (!pHttp)
    {
        strError = QStringLiteral("cannot reach the print scheduler: ") + CupsError();
        return false;
    }
    DestPtr pDest = FindDest(pHttp.get(), strQueue);
    if (!pDest)
    {
        strError = strQueue.isEmpty() ? QStringLiteral("no default printer queue")
                                      : QStringLiteral("no printer queue named '%1'").arg(strQueue);
        return false;
    }
    auto pNew = std::make_unique<SQueueDevice>();
    // The name as the scheduler gives it, not as asked for: an empty strQueue stands for the
    // default queue, and the job calls later need its real name.
    pNew->strQueue = QString::fromUtf8(pDest->name);
    pNew->queue =
        DeriveQueueCaps(ReadQueueFacts(pHttp.get(), pDest.get(), settings.pageSize), settings.eOrientation);
    if (pNew->queue.bCanTake)
        pSurface = std::make_unique<CCupsJobSurface>(pNew->queue.caps, pNew->queue.layout);
    else
        strError =
            QStringLiteral("printer queue '%1' refused: %2").arg(pNew->strQueue, pNew->queue.strRefusal);
    pDevice = std::move(pNew);
    return true;
}

// Ends the local side only: it sends no cancel, which is up to EndDoc and AbortDoc. Calling it
// again, or with no job open, does no harm.
void CCupsPrintBackend::SImpl::CloseJob()
{
    // The surface holds a bare pointer to pJobHttp, and ending its PDF writes more bytes. It must
    // be cut off before that connection is closed.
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
    // cupsDoRequest frees the request whatever the outcome, so only the response gets an owner.
    ipp_t* pRequest = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = QStringLiteral("ipp://localhost/jobs/%1").arg(nJobId).toUtf8();
    ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(pRequest, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // The count of 2 passed below must match this array.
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
    // Successful IPP status codes are the lowest ones and IPP_STATUS_OK_EVENTS_COMPLETE is the
    // last of them, so anything above it is an error.
    if (ippGetStatusCode(pResponse.get()) > IPP_STATUS_OK_EVENTS_COMPLETE)
    {
        strError = QStringLiteral("job %1 is gone from the print system: %2").arg(nJobId).arg(CupsError());
        return false;
    }
    ipp_attribute_t* pState = ippFindAttribute(pResponse.get(), "job-state", IPP_TAG_ENUM);
    ipp_attribute_t* pReasons = ippFindAttribute(pResponse.get(), "job-state-reasons", IPP_TAG_KEYWORD);
    // An answer without job-state counts as a lost job below, as its fate cannot be told.
    const int nState = pState ? ippGetInteger(pState, 0) : 0;
    // A small job may well have printed by now: that is success, not a dead job.
    if (!pState || JudgeJobState(nState, ReadKeywords(pReasons)) == EJobOutcome::kLost)
    {
        strError = QStringLiteral("job %1 was cancelled or aborted in the print system").arg(nJobId);
        return false;
    }
    return true;
}

CCupsPrintBackend::CCupsPrintBackend(std::unique_ptr<CPrinterChooser> pChooser)
    : m_pImpl(std::make_unique<SImpl>())
{
    m_pImpl->pChooser = std::move(pChooser);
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
    // Members are destroyed in reverse order, so pJobHttp would go before pSurface. CloseJob
    // detaches the surface from it beforehand.
    m_pImpl->CloseJob();
}

QString CCupsPrintBackend::ResolveQueue(const QString& strQueue, QString* pstrError)
{
    HttpPtr pHttp = ConnectCups(kCupsDefaultTimeoutSeconds);
    if (!pHttp)
    {
        *pstrError = QStringLiteral("cannot reach the print scheduler at %1: %2")
                         .arg(QString::fromUtf8(cupsServer()), CupsError());
        return QString();
    }
    DestPtr pDest = FindDest(pHttp.get(), strQueue);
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
    HttpPtr pHttp = ConnectCups(kCupsDefaultTimeoutSeconds);
    if (!pHttp)
        return arrNames;
    cups_dest_t* pDests = nullptr;
    const int nDests = cupsGetDests2(pHttp.get(), &pDests);
    // libcups lists a queue's saved instances as entries of their own; only the plain entry is
    // taken, so that each queue is named once.
    for (int i = 0; i < nDests; ++i)
        if (!pDests[i].instance)
            arrNames.append(QString::fromUtf8(pDests[i].name));
    cupsFreeDests(nDests, pDests);
    return arrNames;
}

// At least one second: 0 or -5 becomes 1. Connections already open keep the limit they were made
// with.
void CCupsPrintBackend::SetTimeout(int nSeconds)
{
    m_pImpl->nTimeout = std::max(1, nSeconds);
}

// Only RunPrintDialog clears the text, so it may still tell of an earlier failure after a later
// call went well.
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
    HttpPtr pHttp = ConnectCups(m_pImpl->nTimeout);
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

// False means that nobody chose, or that a refused fixed queue ends the matter. True means that a
// choice was made, and *pbHasDevice tells whether it led to a device, be it one that was refused.
bool CCupsPrintBackend::RunPrintDialog(bool* pbHasDevice)
{
    *pbHasDevice = false;
    SImpl& impl = *m_pImpl;
    impl.strError.clear();
    QString strQueue = impl.strFixedQueue;
    if (impl.pChooser)
    {
        SPrinterChoice choice;
        // A cancelled dialog leaves the earlier device, surface and settings as they were.
        if (!impl.pChooser->Choose(&choice))
            return false;
        // Only a real queue can be printed on: file output is refused like a queue that
        // cannot take the report, so that the user can choose again.
        if (choice.bToFile || choice.strPrinter.isEmpty())
        {
            impl.pSurface.reset();
            impl.pDevice = std::make_unique<SQueueDevice>();
            impl.pDevice->queue.strRefusal = QStringLiteral("output to a file is not a printer");
            impl.strError = impl.pDevice->queue.strRefusal;
            *pbHasDevice = true;
            return true;
        }
        strQueue = choice.strPrinter;
        // These must be stored before OpenDevice, which derives the queue's capabilities from the
        // page size and orientation. A copy count of 0 becomes 1.
        impl.settings.nCopies = std::max(1, choice.nCopies);
        impl.settings.bCollate = choice.bCollate;
        impl.settings.pageSize = choice.pageSize;
        impl.settings.eOrientation = choice.eOrientation;
    }
    else if (impl.bFixedRefused)
    {
        // Without a chooser nobody can choose another queue: the refusal ends the job.
        impl.bFixedRefused = false;
        return false;
    }
    *pbHasDevice = impl.OpenDevice(strQueue);
    // Remembers the refusal for the next call. With a fixed queue that cannot take the report, the
    // first call gives true with a device, the second gives false and clears the flag, and a third
    // would try the queue afresh.
    impl.bFixedRefused = !impl.pChooser && *pbHasDevice && !impl.pDevice->queue.bCanTake;
    return true;
}

bool CCupsPrintBackend::QueryProposedDevice(QString* pstrPrinter, SDeviceCaps* pCaps)
{
    const SImpl& impl = *m_pImpl;
    // The dialog opens on the settings' printer with their paper and orientation; the
    // chosen device of a job is not touched.
    SPrinterChoice settings = impl.settings;
    QString strQueue = impl.strFixedQueue;
    if (impl.pChooser)
    {
        const SPrinterChoice current = impl.pChooser->Current();
        if (current.bToFile)
            return false;
        strQueue = current.strPrinter;
        settings.pageSize = current.pageSize;
        settings.eOrientation = current.eOrientation;
    }
    HttpPtr pHttp = ConnectCups(impl.nTimeout);
    if (!pHttp)
        return false;
    DestPtr pDest = FindDest(pHttp.get(), strQueue);
    if (!pDest)
        return false;
    const SQueueCaps queue =
        DeriveQueueCaps(ReadQueueFacts(pHttp.get(), pDest.get(), settings.pageSize), settings.eOrientation);
    if (!queue.bCanTake)
        return false;
    *pstrPrinter = QString::fromUtf8(pDest->name);
    *pCaps = queue.caps;
    return true;
}

bool CCupsPrintBackend::CanTransferBitmaps()
{
    return m_pImpl->pDevice && m_pImpl->pDevice->queue.bCanTake;
}

// The surface stays ours. The pointer is null without a usable queue and dangles once another
// device is opened or this one is released; it stays good from one job to the next.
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
    // Time starts before connecting, so the hand-over figure includes reaching the scheduler and
    // creating the job.
    impl.nHandOverMs = 0;
    impl.timer.start();
    impl.pJobHttp = ConnectCups(impl.nTimeout);
    impl.pPollHttp = ConnectCups(impl.nTimeout);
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
    // cupsAddOption copies name and value, so the temporary bytes need to last only for this call.
    nOptions =
        cupsAddOption(CUPS_MEDIA, impl.pDevice->queue.strMedia.toUtf8().constData(), nOptions, &pOptions);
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
    // Set before the document starts, because AbortDoc cancels on the scheduler only when it finds
    // a job number here.
    impl.nJobId = nJobId;
    impl.nLastJobId = nJobId;
    if (cupsStartDocument(impl.pJobHttp.get(), queue.constData(), nJobId, title.constData(), CUPS_FORMAT_PDF,
                          1) != HTTP_STATUS_CONTINUE)
    {
        impl.strError = QStringLiteral("job %1 did not start: %2").arg(nJobId).arg(CupsError());
        AbortDoc();
        return 0;
    }
    // Only now, with the request open, may PDF bytes flow: making the PDF writer can already write
    // to the connection.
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
    // A page is fully sent only when the next one starts or the PDF ends, so a failure in its last
    // bytes shows at a later EndPage or in EndDoc.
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
    // The PDF's closing part is written here, so this must come before cupsFinishDocument ends the
    // request.
    bool bGood = impl.pSurface->Finish();
    if (!bGood)
        impl.strError =
            QStringLiteral("job %1: the print scheduler stopped taking the document").arg(impl.nJobId);
    // Taken once the last bytes are sent, before the scheduler confirms the document, so neither
    // that wait nor the hook counts.
    impl.nHandOverMs = impl.timer.elapsed();
    const QByteArray queue = impl.pDevice->strQueue.toUtf8();
    if (bGood && cupsFinishDocument(impl.pJobHttp.get(), queue.constData()) != IPP_STATUS_OK)
    {
        impl.strError = QStringLiteral("job %1 was not accepted whole: %2").arg(impl.nJobId).arg(CupsError());
        bGood = false;
    }
    if (bGood)
    {
        // Runs after the document was accepted and before the job's state is read, so whatever the
        // hook does to the job shows in the result.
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
    // Detached first, so that nothing drawn or closed from here on reaches the job about to be
    // cancelled.
    if (impl.pSurface)
        impl.pSurface->Drop();
    if (impl.nJobId > 0 && impl.pDevice)
    {
        // The document request stays unfinished; the scheduler drops it with the job.
        if (!impl.pPollHttp)
            impl.pPollHttp = ConnectCups(impl.nTimeout);
        if (impl.pPollHttp)
            cupsCancelJob2(impl.pPollHttp.get(), impl.pDevice->strQueue.toUtf8().constData(), impl.nJobId, 0);
    }
    // strError is left alone, so the reason that StartDoc noted before calling this survives.
    impl.CloseJob();
}
