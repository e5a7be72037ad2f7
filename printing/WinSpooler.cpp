/*
 * Puts the Win32 spooler calls and Qt's print brackets behind overridable methods. The queue
 * lookups open the printer by name for a single call and keep nothing afterwards, while the
 * document calls work on the caller's QPainter and QPrinter: BeginDoc makes the painter active,
 * NewPage moves it on, and EndDoc or AbortDoc finishes it. Lists are read in two calls, one for
 * the size and one for the data, so a list that grows in between makes the second call fail. The
 * only shared state is the message handler saved while AbortDoc runs.
 */
#include "WinSpooler.h"

#include <QPainter>
#include <QPrinter>
#include <QtPrintSupport/private/qprintengine_win_p.h>

#include <windows.h>
#include <winspool.h>

#include <memory>
#include <vector>

namespace
{
// A printer opened for its queue; closed on every way out.
struct SPrinterHandle
{
    explicit SPrinterHandle(const QString& strPrinter)
    {
        // OpenPrinterW takes a non-const string, hence the local copy. A failed open leaves
        // hPrinter null, which callers test and the destructor skips.
        std::wstring strName = strPrinter.toStdWString();
        if (!OpenPrinterW(strName.data(), &hPrinter, nullptr))
            hPrinter = nullptr;
    }
    ~SPrinterHandle()
    {
        if (hPrinter)
            ClosePrinter(hPrinter);
    }
    // A copy would close the same handle twice.
    SPrinterHandle(const SPrinterHandle&) = delete;
    SPrinterHandle& operator=(const SPrinterHandle&) = delete;

    HANDLE hPrinter = nullptr;
};

// Messages Qt's engine writes when a bracket fails on a job already given up.
QtMessageHandler g_fnPreviousHandler = nullptr;
// Drops any message that mentions the engine's class name and passes the rest on to the handler
// that was installed before.
void DropEngineWarnings(QtMsgType eType, const QMessageLogContext& context, const QString& strMessage)
{
    if (strMessage.contains(QLatin1String("QWin32PrintEngine")))
        return;
    if (g_fnPreviousHandler)
        g_fnPreviousHandler(eType, context, strMessage);
}
} // namespace

bool CWinSpooler::ListPrinters(QStringList* parrNames)
{
    // Cleared first, so a failure also leaves the list empty; only the return value tells it from
    // a machine without printers.
    parrNames->clear();
    const DWORD dwFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD cbNeeded = 0;
    DWORD nReturned = 0;
    // Without a buffer the listing succeeds only when there is nothing to list; otherwise
    // it fails for want of room and says how much it needs.
    if (EnumPrintersW(dwFlags, nullptr, 5, nullptr, 0, &cbNeeded, &nReturned))
        return true;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || cbNeeded == 0)
        return false;
    std::vector<BYTE> arrBuffer(cbNeeded);
    if (!EnumPrintersW(dwFlags, nullptr, 5, arrBuffer.data(), cbNeeded, &cbNeeded, &nReturned))
        return false;
    // The names pointed to lie in arrBuffer as well, so they are copied into QStrings before it
    // goes.
    const auto* pInfo = reinterpret_cast<const PRINTER_INFO_5W*>(arrBuffer.data());
    for (DWORD i = 0; i < nReturned; ++i)
        if (pInfo[i].pPrinterName)
            parrNames->append(QString::fromWCharArray(pInfo[i].pPrinterName));
    return true;
}

QString CWinSpooler::DefaultPrinter()
{
    DWORD cchNeeded = 0;
    GetDefaultPrinterW(nullptr, &cchNeeded);
    if (cchNeeded == 0)
        return QString();
    // The size counts the terminating null, which is where fromWCharArray stops.
    std::vector<wchar_t> arrName(cchNeeded);
    if (!GetDefaultPrinterW(arrName.data(), &cchNeeded))
        return QString();
    return QString::fromWCharArray(arrName.data());
}

HDC CWinSpooler::PrinterDC(QPrinter& printer)
{
    // The engine's own context: the one Qt draws the pages on, with the dialog's device mode.
    auto* pEngine = dynamic_cast<QWin32PrintEngine*>(printer.printEngine());
    // The cast gives null when the printer runs on another engine, as it does for PDF output. The
    // context stays the engine's, so callers must not delete it.
    return pEngine ? pEngine->getDC() : nullptr;
}

int CWinSpooler::GetDeviceCaps(HDC hDC, int nIndex)
{
    // Without the leading colons this would call the method itself, without end.
    return ::GetDeviceCaps(hDC, nIndex);
}

bool CWinSpooler::BeginDoc(QPainter& painter, QPrinter& printer)
{
    return painter.begin(&printer);
}

bool CWinSpooler::NewPage(QPrinter& printer)
{
    return printer.newPage();
}

void CWinSpooler::EndDoc(QPainter& painter)
{
    painter.end();
}

void CWinSpooler::AbortDoc(QPainter& painter, HDC hDC)
{
    // This must come before painter.end(), which would otherwise end the document normally and
    // leave the job to print.
    if (hDC)
        ::AbortDoc(hDC);
    // The engine still ends the page and the document, which fail on the discarded job.
    g_fnPreviousHandler = qInstallMessageHandler(DropEngineWarnings);
    if (painter.isActive())
        painter.end();
    // The handler is process-wide, so it is put back as soon as the painter has ended.
    qInstallMessageHandler(g_fnPreviousHandler);
    g_fnPreviousHandler = nullptr;
}

int CWinSpooler::FindJob(const QString& strPrinter, const QString& strDocName)
{
    SPrinterHandle printer(strPrinter);
    if (!printer.hPrinter)
        return 0;
    DWORD cbNeeded = 0;
    DWORD nReturned = 0;
    EnumJobsW(printer.hPrinter, 0, 0xFFFF, 1, nullptr, 0, &cbNeeded, &nReturned);
    // No bytes needed means an empty queue or a failed call; both count as not found.
    if (cbNeeded == 0)
        return 0;
    std::vector<BYTE> arrBuffer(cbNeeded);
    if (!EnumJobsW(printer.hPrinter, 0, 0xFFFF, 1, arrBuffer.data(), cbNeeded, &cbNeeded, &nReturned))
        return 0;
    const auto* pJobs = reinterpret_cast<const JOB_INFO_1W*>(arrBuffer.data());
    // Several jobs may carry the same name, and the highest id wins: with matches 12 and 15 the
    // result is 15. Zero stays when nothing matches.
    DWORD nNewest = 0;
    for (DWORD i = 0; i < nReturned; ++i)
        if (pJobs[i].pDocument && QString::fromWCharArray(pJobs[i].pDocument) == strDocName)
            nNewest = std::max(nNewest, pJobs[i].JobId);
    return static_cast<int>(nNewest);
}

EWinJobState CWinSpooler::JobState(const QString& strPrinter, int nJobId)
{
    SPrinterHandle printer(strPrinter);
    if (!printer.hPrinter)
        return EWinJobState::kUnknown;
    DWORD cbNeeded = 0;
    GetJobW(printer.hPrinter, static_cast<DWORD>(nJobId), 1, nullptr, 0, &cbNeeded);
    // The error is read before the printer handle closes on return, so ClosePrinter cannot
    // overwrite it.
    if (cbNeeded == 0)
        // A job id the queue does not know.
        return GetLastError() == ERROR_INVALID_PARAMETER ? EWinJobState::kGone : EWinJobState::kUnknown;
    std::vector<BYTE> arrBuffer(cbNeeded);
    // A job that leaves the queue between the two calls ends here as unknown; the next lookup can
    // report it as gone.
    if (!GetJobW(printer.hPrinter, static_cast<DWORD>(nJobId), 1, arrBuffer.data(), cbNeeded, &cbNeeded))
        return EWinJobState::kUnknown;
    const auto* pJob = reinterpret_cast<const JOB_INFO_1W*>(arrBuffer.data());
    if (pJob->Status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED))
        return EWinJobState::kDeleted;
    return EWinJobState::kQueued;
}
