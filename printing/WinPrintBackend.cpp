#include "WinPrintBackend.h"

#include "ForwardingSurface.h"
#include "PainterSurface.h"
#include "PrinterChooser.h"
#include "WinSpooler.h"

#include <QIODevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <windows.h>

// <windows.h> names StartDoc for StartDocW; here it is the back end's own.
#undef StartDoc

namespace
{
// Takes what a measuring page writes and keeps nothing.
class CDiscardDevice : public QIODevice
{
public:
    CDiscardDevice() { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 nLen) override { return nLen; }
};

// A painter on a PDF page of the printer's sheet and resolution that goes nowhere.
struct SMeasuringPage
{
    explicit SMeasuringPage(const SDeviceCaps& caps) : writer(&device)
    {
        writer.setResolution(caps.nLogPixelsX);
        QPageLayout layout(QPageSize(QSizeF(caps.nPhysicalWidth * 25.4 / caps.nLogPixelsX,
                                            caps.nPhysicalHeight * 25.4 / caps.nLogPixelsY),
                                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
        layout.setMode(QPageLayout::FullPageMode);
        writer.setPageLayout(layout);
        painter.begin(&writer);
    }
    CDiscardDevice device;
    QPdfWriter writer;
    QPainter painter;
};

// The chosen printer's surface: the job's painter once the document is open; before that
// (and after a refused start) a page that measures with the printer's resolution, so
// that the counting pass still has real font metrics.
class CWinJobSurface : public CForwardingSurface
{
public:
    explicit CWinJobSurface(const SDeviceCaps& caps) : CForwardingSurface(caps) {}

    // The job's pages, on a painter whose device pixel (0, 0) is the sheet's corner and
    // whose pixels are fScale device pixels.
    void AttachJob(QPainter* pPainter, qreal fScale)
    {
        m_pJob = std::make_unique<CPainterSurface>(pPainter, m_caps, QTransform::fromScale(fScale, fScale));
    }
    void DetachJob() { m_pJob.reset(); }

protected:
    CDrawSurface* Inner() override
    {
        if (m_pJob)
            return m_pJob.get();
        if (!m_pMeasure)
        {
            m_pPage = std::make_unique<SMeasuringPage>(m_caps);
            m_pMeasure = std::make_unique<CPainterSurface>(&m_pPage->painter, m_caps);
        }
        return m_pMeasure.get();
    }

private:
    std::unique_ptr<CPainterSurface> m_pJob;
    std::unique_ptr<SMeasuringPage> m_pPage;
    std::unique_ptr<CPainterSurface> m_pMeasure;
};

// The device capabilities of the printer's context, or none when it has no context.
bool ReadDeviceCaps(CWinSpooler& spooler, QPrinter& printer, SDeviceCaps* pCaps)
{
    const HDC hDC = spooler.PrinterDC(printer);
    if (!hDC)
        return false;
    pCaps->nHorzRes = spooler.GetDeviceCaps(hDC, HORZRES);
    pCaps->nVertRes = spooler.GetDeviceCaps(hDC, VERTRES);
    pCaps->nLogPixelsX = spooler.GetDeviceCaps(hDC, LOGPIXELSX);
    pCaps->nLogPixelsY = spooler.GetDeviceCaps(hDC, LOGPIXELSY);
    pCaps->nPhysicalWidth = spooler.GetDeviceCaps(hDC, PHYSICALWIDTH);
    pCaps->nPhysicalHeight = spooler.GetDeviceCaps(hDC, PHYSICALHEIGHT);
    pCaps->nPhysicalOffsetX = spooler.GetDeviceCaps(hDC, PHYSICALOFFSETX);
    pCaps->nPhysicalOffsetY = spooler.GetDeviceCaps(hDC, PHYSICALOFFSETY);
    pCaps->nRasterCaps = spooler.GetDeviceCaps(hDC, RASTERCAPS);
    return true;
}

// Why a device with these capabilities cannot take the report; empty when it can.
QString RefusalOf(const SDeviceCaps& caps)
{
    if (!(caps.nRasterCaps & RC_BITBLT))
        return QStringLiteral("it cannot transfer bitmaps");
    // A page laid out on no sheet, or at no resolution, is no page.
    if (caps.nLogPixelsX <= 0 || caps.nLogPixelsY <= 0 || caps.nPhysicalWidth <= 0 ||
        caps.nPhysicalHeight <= 0)
        return QStringLiteral("it reports no sheet to print on");
    return QString();
}

// Portrait A4, one copy: the settings a job without a dialog prints with.
void PresetPrinter(QPrinter* pPrinter, const QString& strPrinter)
{
    pPrinter->setPrinterName(strPrinter);
    pPrinter->setCopyCount(1);
    pPrinter->setPageSize(QPageSize(QPageSize::A4));
    pPrinter->setPageOrientation(QPageLayout::Portrait);
}
} // namespace

struct CWinPrintBackend::SImpl
{
    std::unique_ptr<CPrinterChooser> pChooser;
    std::unique_ptr<CWinSpooler> pSpooler = std::make_unique<CWinSpooler>();
    QString strFixedPrinter;    // without a chooser
    bool bFixedRefused = false; // the fixed printer was refused: no other choice to offer

    // A printer of the back end's own, where the chooser hands over none.
    std::unique_ptr<QPrinter> pOwnPrinter;
    QPrinter* pPrinter = nullptr; // the chosen printer while its device is held
    bool bWasFullPage = false;    // the settings' own, put back with the device
    SDeviceCaps caps;
    QString strRefusal;
    std::unique_ptr<CWinJobSurface> pSurface;

    QPainter painter;
    bool bJobOpen = false;
    int nJobId = 0; // the queue's, 0 when it could not say
    int nLastJobId = 0;
    int nPagesStarted = 0;
    bool bPageFailed = false;
    QString strError;

    bool OpenDevice(QPrinter* pChosen);
    void CloseDevice();
    void CloseJob();
    // False when the job is gone from the queue (strError says so).
    bool JobLives();
};

bool CWinPrintBackend::SImpl::OpenDevice(QPrinter* pChosen)
{
    CloseDevice();
    SDeviceCaps newCaps;
    if (!ReadDeviceCaps(*pSpooler, *pChosen, &newCaps))
    {
        strError = QStringLiteral("printer '%1' has no device").arg(pChosen->printerName());
        return false;
    }
    pPrinter = pChosen;
    // The sheet's corner at the painter's origin, as the report's surface takes it.
    bWasFullPage = pPrinter->fullPage();
    pPrinter->setFullPage(true);
    caps = newCaps;
    strRefusal = RefusalOf(caps);
    if (strRefusal.isEmpty())
        pSurface = std::make_unique<CWinJobSurface>(caps);
    else
        strError = QStringLiteral("printer '%1' refused: %2").arg(pPrinter->printerName(), strRefusal);
    return true;
}

void CWinPrintBackend::SImpl::CloseDevice()
{
    pSurface.reset();
    if (pPrinter)
        pPrinter->setFullPage(bWasFullPage);
    pPrinter = nullptr;
    strRefusal.clear();
}

void CWinPrintBackend::SImpl::CloseJob()
{
    if (pSurface)
        pSurface->DetachJob();
    bJobOpen = false;
    nJobId = 0;
    nPagesStarted = 0;
    bPageFailed = false;
}

bool CWinPrintBackend::SImpl::JobLives()
{
    if (nJobId <= 0)
        return true; // the queue cannot say: the brackets' results are all there is
    const EWinJobState eState = pSpooler->JobState(pPrinter->printerName(), nJobId);
    if (eState != EWinJobState::kDeleted && eState != EWinJobState::kGone)
        return true;
    strError = QStringLiteral("job %1 was cancelled or deleted from the print queue").arg(nJobId);
    return false;
}

CWinPrintBackend::CWinPrintBackend(std::unique_ptr<CPrinterChooser> pChooser)
    : m_pImpl(std::make_unique<SImpl>())
{
    m_pImpl->pChooser = std::move(pChooser);
}

CWinPrintBackend::CWinPrintBackend(const QString& strPrinter) : m_pImpl(std::make_unique<SImpl>())
{
    m_pImpl->strFixedPrinter = strPrinter;
}

CWinPrintBackend::~CWinPrintBackend()
{
    // A job left open by a caller is not printed half.
    ReleaseDevice();
}

QString CWinPrintBackend::ResolveQueue(const QString& strPrinter, QString* pstrError)
{
    CWinSpooler spooler;
    QStringList arrNames;
    if (!spooler.ListPrinters(&arrNames))
    {
        *pstrError = QStringLiteral("the printers cannot be listed (error %1)").arg(GetLastError());
        return QString();
    }
    const QString strWanted = strPrinter.isEmpty() ? spooler.DefaultPrinter() : strPrinter;
    for (const QString& strName : arrNames)
        if (!strWanted.isEmpty() && strName.compare(strWanted, Qt::CaseInsensitive) == 0)
            return strName;
    *pstrError = strPrinter.isEmpty() ? QStringLiteral("no default printer queue; name one with --printer")
                                      : QStringLiteral("no printer queue named '%1'").arg(strPrinter);
    return QString();
}

QStringList CWinPrintBackend::ListQueues()
{
    QStringList arrNames;
    CWinSpooler().ListPrinters(&arrNames);
    return arrNames;
}

void CWinPrintBackend::SetSpooler(std::unique_ptr<CWinSpooler> pSpooler)
{
    m_pImpl->pSpooler = std::move(pSpooler);
}

void CWinPrintBackend::SetTimeout(int /*nSeconds*/) {}

QString CWinPrintBackend::LastError() const
{
    return m_pImpl->strError;
}

int CWinPrintBackend::LastJobId() const
{
    return m_pImpl->nLastJobId;
}

QString CWinPrintBackend::QueueName() const
{
    return m_pImpl->pPrinter ? m_pImpl->pPrinter->printerName() : QString();
}

int CWinPrintBackend::CountPrinters()
{
    QStringList arrNames;
    if (!m_pImpl->pSpooler->ListPrinters(&arrNames))
    {
        m_pImpl->strError = QStringLiteral("the printers cannot be listed (error %1)").arg(GetLastError());
        return 0;
    }
    return static_cast<int>(arrNames.size());
}

bool CWinPrintBackend::RunPrintDialog(bool* pbHasDevice)
{
    *pbHasDevice = false;
    SImpl& impl = *m_pImpl;
    impl.strError.clear();
    QPrinter* pChosen = nullptr;
    if (impl.pChooser)
    {
        SPrinterChoice choice;
        if (!impl.pChooser->Choose(&choice))
            return false;
        impl.CloseDevice();
        // Only a real printer can be printed on: file output is refused like a printer
        // that cannot take the report, so that the user can choose again.
        if (choice.bToFile || choice.strPrinter.isEmpty())
        {
            impl.strRefusal = QStringLiteral("output to a file is not a printer");
            impl.strError = impl.strRefusal;
            *pbHasDevice = true;
            return true;
        }
        pChosen = impl.pChooser->Printer();
        if (!pChosen)
        {
            if (!impl.pOwnPrinter)
                impl.pOwnPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
            pChosen = impl.pOwnPrinter.get();
            PresetPrinter(pChosen, choice.strPrinter);
            pChosen->setCopyCount(std::max(1, choice.nCopies));
            pChosen->setCollateCopies(choice.bCollate);
            pChosen->setPageSize(choice.pageSize);
            pChosen->setPageOrientation(choice.eOrientation);
        }
    }
    else
    {
        if (impl.bFixedRefused)
        {
            // Without a chooser nobody can choose another printer: the refusal ends the job.
            impl.bFixedRefused = false;
            return false;
        }
        if (!impl.pOwnPrinter)
        {
            impl.pOwnPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
            PresetPrinter(impl.pOwnPrinter.get(), impl.strFixedPrinter);
        }
        pChosen = impl.pOwnPrinter.get();
    }
    *pbHasDevice = impl.OpenDevice(pChosen);
    impl.bFixedRefused = !impl.pChooser && *pbHasDevice && !impl.strRefusal.isEmpty();
    return true;
}

bool CWinPrintBackend::CanTransferBitmaps()
{
    return m_pImpl->pSurface != nullptr;
}

bool CWinPrintBackend::QueryProposedDevice(QString* pstrPrinter, SDeviceCaps* pCaps)
{
    SImpl& impl = *m_pImpl;
    // The dialog opens on the settings' printer with their paper and orientation; the
    // chosen device of a job is not touched.
    QPrinter* pProposed = impl.pChooser ? impl.pChooser->Printer() : nullptr;
    std::unique_ptr<QPrinter> pProbe;
    if (!pProposed)
    {
        pProbe = std::make_unique<QPrinter>(QPrinter::HighResolution);
        pProposed = pProbe.get();
        if (impl.pChooser)
        {
            const SPrinterChoice current = impl.pChooser->Current();
            if (current.bToFile || current.strPrinter.isEmpty())
                return false;
            PresetPrinter(pProposed, current.strPrinter);
            pProposed->setPageSize(current.pageSize);
            pProposed->setPageOrientation(current.eOrientation);
        }
        else
            PresetPrinter(pProposed, impl.strFixedPrinter);
    }
    if (pProposed->outputFormat() != QPrinter::NativeFormat || pProposed->printerName().isEmpty())
        return false;
    SDeviceCaps caps;
    if (!ReadDeviceCaps(*impl.pSpooler, *pProposed, &caps) || !RefusalOf(caps).isEmpty())
        return false;
    *pstrPrinter = pProposed->printerName();
    *pCaps = caps;
    return true;
}

CDrawSurface* CWinPrintBackend::GetSurface()
{
    return m_pImpl->pSurface.get();
}

void CWinPrintBackend::ReleaseDevice()
{
    if (m_pImpl->bJobOpen)
        AbortDoc();
    m_pImpl->CloseJob();
    m_pImpl->CloseDevice();
}

int CWinPrintBackend::StartDoc(const QString& strDocName)
{
    SImpl& impl = *m_pImpl;
    if (!impl.pPrinter || !impl.pSurface || impl.bJobOpen)
        return 0;
    impl.CloseJob();
    impl.pPrinter->setDocName(strDocName);
    // To the printer, never to a file.
    impl.pPrinter->setOutputFileName(QString());
    if (!impl.pSpooler->BeginDoc(impl.painter, *impl.pPrinter))
    {
        impl.strError = QStringLiteral("printer '%1' did not take the job").arg(impl.pPrinter->printerName());
        return 0;
    }
    impl.bJobOpen = true;
    impl.nJobId = impl.pSpooler->FindJob(impl.pPrinter->printerName(), strDocName);
    impl.nLastJobId = impl.nJobId > 0 ? impl.nJobId : 1;
    // The painter's pixels are the printer's at its resolution; scaled where Qt's differ.
    const int nResolution = impl.pPrinter->resolution();
    const qreal fScale = nResolution > 0 ? qreal(nResolution) / impl.caps.nLogPixelsX : 1.0;
    impl.pSurface->AttachJob(&impl.painter, fScale);
    return impl.nLastJobId;
}

void CWinPrintBackend::StartPage()
{
    SImpl& impl = *m_pImpl;
    if (!impl.bJobOpen)
        return;
    // Qt's engine started the first page with the document; each later one ends the page
    // before it, which is where a page the spooler did not take shows.
    if (impl.nPagesStarted++ > 0 && !impl.pSpooler->NewPage(*impl.pPrinter))
    {
        impl.bPageFailed = true;
        impl.strError = QStringLiteral("the spooler did not take page %1").arg(impl.nPagesStarted - 1);
    }
}

int CWinPrintBackend::EndPage()
{
    SImpl& impl = *m_pImpl;
    if (!impl.bJobOpen || impl.bPageFailed)
        return 0;
    return impl.JobLives() ? 1 : 0;
}

bool CWinPrintBackend::EndDoc()
{
    SImpl& impl = *m_pImpl;
    if (!impl.bJobOpen)
        return false;
    if (impl.bPageFailed || !impl.JobLives())
    {
        AbortDoc();
        return false;
    }
    // The last page end and the document end are Qt's, which tells neither result. Once
    // the document ended a job may leave the queue printed; one deleted meanwhile is still
    // marked so there.
    impl.pSpooler->EndDoc(impl.painter);
    bool bGood = true;
    if (impl.nJobId > 0 &&
        impl.pSpooler->JobState(impl.pPrinter->printerName(), impl.nJobId) == EWinJobState::kDeleted)
    {
        impl.strError =
            QStringLiteral("job %1 was cancelled or deleted from the print queue").arg(impl.nJobId);
        bGood = false;
    }
    impl.CloseJob();
    return bGood;
}

void CWinPrintBackend::AbortDoc()
{
    SImpl& impl = *m_pImpl;
    if (impl.bJobOpen && impl.pPrinter)
    {
        if (impl.pSurface)
            impl.pSurface->DetachJob();
        impl.pSpooler->AbortDoc(impl.painter, impl.pSpooler->PrinterDC(*impl.pPrinter));
    }
    impl.CloseJob();
}
