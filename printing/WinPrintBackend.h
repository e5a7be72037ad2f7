#pragma once

#include "PrintBackend.h"

#include <QString>
#include <QStringList>

#include <memory>

class CPrinterChooser;
class CWinSpooler;

// Prints through the Windows spooler, on a QPrinter: Qt's engine opens and closes the
// document and the pages on the printer's device context, and the report is drawn on a
// painter over it, the sheet's corner at the painter's origin.
//
// A printer whose device cannot transfer bitmaps (RASTERCAPS without RC_BITBLT) is
// refused, and so is output to a file. Qt reports a failed page end only when the next
// page starts, and not at all for the last one: after every page, and before the
// document ends, the job is looked up in the printer's queue, so that a job cancelled or
// deleted there fails the next page end instead of passing for printed.
//
// With a chooser, the printer is chosen there; a chooser that hands its QPrinter over
// (the print dialog on the application's printer settings) is printed on as the dialog
// left it, device mode and all. Without one, the named printer (the default printer when
// the name is empty) is used with one copy of portrait A4, for printing without a window.
class CWinPrintBackend : public CPrintBackend
{
public:
    explicit CWinPrintBackend(std::unique_ptr<CPrinterChooser> pChooser);
    explicit CWinPrintBackend(const QString& strPrinter);
    ~CWinPrintBackend() override;
    CWinPrintBackend(const CWinPrintBackend&) = delete;
    CWinPrintBackend& operator=(const CWinPrintBackend&) = delete;

    // The printer's name when it exists (the default printer's for an empty name), else
    // an empty string with the reason in *pstrError.
    static QString ResolveQueue(const QString& strPrinter, QString* pstrError);
    // Names of the printers the spooler offers, for error messages.
    static QStringList ListQueues();

    // For tests: the spooler calls go to pSpooler from now on.
    void SetSpooler(std::unique_ptr<CWinSpooler> pSpooler);

    // The spooler keeps no timeout of the program's: nothing to set.
    void SetTimeout(int nSeconds);
    // What went wrong last, for a tool that prints it; empty when nothing did.
    QString LastError() const;
    // The spooler's job id of the last job that was opened (1 when the queue could not
    // say), 0 when none was.
    int LastJobId() const;
    QString QueueName() const;
    QString PrinterName() const override { return QueueName(); }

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
