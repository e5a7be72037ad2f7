#pragma once

#include "DrawSurface.h"
#include "PrintBackend.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A printer the fake system offers.
struct SFakePrinter
{
    QString strName;
    bool bBitBlt = true; // false: refused by the job with message 1003
};

// One answer of the fake print dialog.
struct SFakeDialogStep
{
    enum EAnswer
    {
        kConfirm,              // OK with a device for the printer
        kConfirmWithoutDevice, // OK, but no device was obtained
        kCancel,
    };
    EAnswer eAnswer = kConfirm;
    QString strPrinter; // printer chosen in the dialog; empty keeps the current one
};

// A print system for tests: records every call in order, keeps what each page drew, and
// fails where it is told to.
//
// Calls are recorded as "CountPrinters", "Dialog:PRINTER" (the printer the dialog opened
// on), "ReleaseDevice", "StartDoc:NAME", "StartPage", "EndPage", "EndDoc", "AbortDoc".
class CFakePrintBackend : public CPrintBackend
{
public:
    CFakePrintBackend();
    ~CFakePrintBackend() override;

    // --- set-up ---
    QList<SFakePrinter> m_arrPrinters{{QStringLiteral("Fake"), true}};
    // The application's printer settings: the printer the next dialog opens on.
    QString m_strCurrentPrinter = QStringLiteral("Fake");
    // Answers of the dialog, taken in order; when they run out the dialog confirms.
    QList<SFakeDialogStep> m_arrDialogSteps;
    // Result of StartDoc: a positive job id, or zero/negative for a failure.
    int m_nStartDocResult = 42;
    // EndPage of this page (1-based, counted over the job) returns 0; 0 = never.
    int m_nFailEndPageAt = 0;
    // Result of EndDoc.
    bool m_bEndDocResult = true;
    // Device capabilities of the fake printer: an A4 sheet at 600 dpi with 100-pixel
    // unprintable strips. Its surface answers for bitmap transfer as CanTransferBitmaps does.
    SDeviceCaps m_caps{4760, 6816, 600, 600, 4960, 7016, 100, 100};

    // --- what happened ---
    QStringList m_arrCalls;
    // Texts drawn between StartPage and EndPage, one list per page.
    QList<QStringList> m_arrPageTexts;

    // --- CPrintBackend ---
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
    QString PrinterName() const override { return m_strCurrentPrinter; }

    // True when no device is held any more (every path of a job must end so).
    bool IsDeviceReleased() const { return !m_pSurface; }

private:
    friend class CFakePrintSurface;
    void RecordText(const QString& strText);

    std::unique_ptr<CDrawSurface> m_pSurface;
    bool m_bInPage = false;
    int m_nEndPageCount = 0;
};
