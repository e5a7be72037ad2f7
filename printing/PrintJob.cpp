#include "PrintJob.h"

#include "MessageSink.h"
#include "PrintBackend.h"
#include "PrintInfo.h"
#include "ReportLayout.h"
#include "ReportRenderer.h"
#include "StringTable.h"

namespace
{
// Lets go of the printer's device on every way out of the job.
class CDeviceGuard
{
public:
    explicit CDeviceGuard(CPrintBackend& backend) : m_backend(backend) {}
    ~CDeviceGuard() { m_backend.ReleaseDevice(); }
    CDeviceGuard(const CDeviceGuard&) = delete;
    CDeviceGuard& operator=(const CDeviceGuard&) = delete;

private:
    CPrintBackend& m_backend;
};

// Chooses a printer that can take the report. False when there is none to print on:
// no printer, the dialog cancelled, or no device for the chosen printer.
bool ChoosePrinter(CPrintBackend& backend, CMessageSink& messages)
{
    if (backend.CountPrinters() <= 0)
        return false;
    for (;;)
    {
        bool bHasDevice = false;
        if (!backend.RunPrintDialog(&bHasDevice) || !bHasDevice)
            return false;
        if (backend.CanTransferBitmaps())
            return backend.GetSurface() != nullptr;
        // The dialog opens again on the printer just refused: the settings kept it.
        messages.ShowMessage(StringId::MsgSelectOtherPrinter);
        backend.ReleaseDevice();
    }
}

// Prints every page. Returns 0 when the job went out whole, else the message that says
// why it did not.
int PrintPages(const SReportJob& job, CPrintBackend& backend, CDrawSurface* pDC, SPageMetrics* pMetrics)
{
    bool bGood = backend.StartDoc(MakeDocumentName(DiagFileOf(job))) > 0;

    SPrintInfo info;
    info.rectDraw = {0, 0, pDC->GetDeviceCaps(EDeviceCap::HorzRes), pDC->GetDeviceCaps(EDeviceCap::VertRes)};
    // The counting pass runs whether or not the job opened.
    BeginReportJob(job, pDC, &info);
    if (pMetrics)
        *pMetrics = info.pLayout->m_metrics;
    // Rather nothing than a report whose last rows are silently missing.
    if (info.HasTooManyPages())
    {
        backend.AbortDoc();
        return StringId::MsgTooManyPages;
    }

    const int nFirst = info.nMinPage;
    const int nLast = info.nMaxPage;
    for (int nPage = nFirst; nPage <= nLast; ++nPage)
    {
        if (!bGood)
        {
            backend.AbortDoc();
            return StringId::MsgPrintFailed;
        }
        backend.StartPage();
        info.nCurPage = nPage;
        DrawReportPage(pDC, &info);
        bGood = backend.EndPage() > 0 || info.bContinuePrinting;
        if (nPage == nLast)
        {
            if (!bGood)
            {
                backend.AbortDoc();
                return StringId::MsgPrintFailed;
            }
            return backend.EndDoc() ? 0 : StringId::MsgPrintFailed;
        }
    }
    // Only reached when the count gave no page at all: nothing may stay queued.
    backend.AbortDoc();
    return StringId::MsgPrintFailed;
}
} // namespace

namespace
{
FReportIssued g_fnIssued;
}

void SetReportIssuedHandler(FReportIssued fnIssued)
{
    g_fnIssued = std::move(fnIssued);
}

QString MakeDocumentName(const QString& strDiagFile)
{
    // Last path component, then everything before its last dot.
    QString strBase = strDiagFile.mid(strDiagFile.lastIndexOf(u'/') + 1);
    const qsizetype nDot = strBase.lastIndexOf(u'.');
    if (nDot >= 0)
        strBase.truncate(nDot);
    return LoadString(StringId::DocumentName) + u' ' + strBase;
}

void PrintReport(const SReportJob& job, CPrintBackend& backend, CMessageSink& messages,
                 SPageMetrics* pMetrics)
{
    int nMessage = 0;
    QString strPrinter;
    {
        CDeviceGuard guard(backend);
        if (!ChoosePrinter(backend, messages))
            return; // nothing was sent, and a cancelled dialog stays silent
        nMessage = PrintPages(job, backend, backend.GetSurface(), pMetrics);
        strPrinter = backend.PrinterName();
    }
    if (nMessage != 0)
        messages.ShowMessage(nMessage);
    else if (g_fnIssued && job.pInput && !g_fnIssued(*job.pInput, strPrinter))
        messages.ShowMessage(StringId::MsgHistoryNotKept);
}
