#pragma once

#include "PrintBackend.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CPrinterChooser;

// Prints through CUPS directly. Each job is streamed to the scheduler as PDF, page by
// page, on connections of its own with timeouts; after every page the job's state is
// asked on a second connection, so a job cancelled or lost in the print system fails the
// next page end instead of passing for printed.
//
// A queue that cannot take the report is refused by CanTransferBitmaps: a raw queue
// (make and model "Local Raw Printer", which passes the bytes to the device unchanged), a
// queue that lists no paper sizes (there is no sheet to lay the report out on), and one
// whose document formats leave out PDF. A queue that rejects jobs is not refused there:
// the job fails to open, and the user is told so. A stopped or offline queue keeps the job
// until it can print it, as CUPS does for any job.
//
// With a chooser, the printer is chosen there (queue, copies, collation, paper,
// orientation); the desktop program hands in the print dialog on its printer settings,
// which keep the choice for the next job. Without one, the named queue (the default queue
// when the name is empty) is used with one copy of portrait A4, for printing without a
// window.
class CCupsPrintBackend : public CPrintBackend
{
public:
    explicit CCupsPrintBackend(std::unique_ptr<CPrinterChooser> pChooser);
    explicit CCupsPrintBackend(const QString& strQueue);
    ~CCupsPrintBackend() override;
    CCupsPrintBackend(const CCupsPrintBackend&) = delete;
    CCupsPrintBackend& operator=(const CCupsPrintBackend&) = delete;

    // The queue's name when it exists (the default queue's for an empty name), else an
    // empty string with the reason in *pstrError.
    static QString ResolveQueue(const QString& strQueue, QString* pstrError);
    // Names of the queues the scheduler offers, for error messages.
    static QStringList ListQueues();

    // Seconds any one exchange with the scheduler may take before the job gives up.
    void SetTimeout(int nSeconds);

    // What went wrong last, for a tool that prints it; empty when nothing did.
    QString LastError() const;
    // The job id of the last job that was opened, 0 when none was.
    int LastJobId() const;
    // Queue of the chosen printer.
    QString QueueName() const;
    QString PrinterName() const override { return QueueName(); }

    // Milliseconds from StartDoc to the last page handed to the scheduler, for measuring.
    qint64 LastJobHandOverMs() const;

    // For tests: runs once the scheduler has the whole document, just before the job's
    // state is asked for the last time, with the job's id.
    void SetBeforeLastPoll(std::function<void(int nJobId)> fnHook);

    int CountPrinters() override;
    bool RunPrintDialog(bool* pbHasDevice) override;
    bool CanTransferBitmaps() override;
    bool QueryProposedDevice(QString* pstrPrinter, SDeviceCaps* pCaps) override;
    CDrawSurface* GetSurface() override;
    void ReleaseDevice() override;
    int StartDoc(const QString& strDocName) override;
    void StartPage() override;
    int EndPage() override;
    bool EndDoc() override;
    void AbortDoc() override;

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_pImpl;
};
