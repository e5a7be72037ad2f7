#pragma once

#include "PrintBackend.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CPrinterChooser;

// Prints through the Windows spooler. Until that is built, every printer query answers
// "none" and every job fails with LastError() saying why, so that nothing passes for
// printed.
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

    void SetTimeout(int nSeconds);
    QString LastError() const;
    int LastJobId() const;
    QString QueueName() const;
    QString PrinterName() const override { return QueueName(); }

    int CountPrinters() override;
    bool RunPrintDialog(bool* pbHasDevice) override;
    bool CanTransferBitmaps() override;
    CDrawSurface* GetSurface() override;
    void ReleaseDevice() override;
    int StartDoc(const QString& strDocName) override;
    void StartPage() override;
    int EndPage() override;
    bool EndDoc() override;
    void AbortDoc() override;

private:
    std::unique_ptr<CPrinterChooser> m_pChooser;
    QString m_strPrinter;
    QString m_strError;
};
