#pragma once

#include "DeviceCaps.h"

#include <QString>

class CDrawSurface;

// What a print job needs of the print system: the printer listing, the print dialog on
// the application's printer settings, the chosen printer's device, and the document and
// page brackets of one job. The desktop program talks to CUPS; tests use a fake.
class CPrintBackend
{
public:
    virtual ~CPrintBackend() = default;

    // Number of printers the system offers; 0 when there is none or the listing failed.
    virtual int CountPrinters() = 0;

    // Runs the print dialog on the application's printer settings, which hold the choice
    // afterwards (also when the printer is then refused). Returns true when the user
    // confirmed; *pbHasDevice tells whether a device for the chosen printer was obtained.
    virtual bool RunPrintDialog(bool* pbHasDevice) = 0;

    // Whether the chosen printer can take the report's page output.
    virtual bool CanTransferBitmaps() = 0;

    // The chosen printer's surface, with its device capabilities; valid from a confirmed
    // dialog that obtained a device until ReleaseDevice. Null when there is no device.
    virtual CDrawSurface* GetSurface() = 0;

    // Lets go of the chosen printer's device (and its surface). Safe to call twice.
    virtual void ReleaseDevice() = 0;

    // The printer the print dialog would propose now and the device capabilities a job on
    // it would have (the paper and orientation of the application's settings), without
    // asking the user or holding a device. False when there is no printer that can take
    // the report (what a back end that cannot tell answers).
    virtual bool QueryProposedDevice(QString* /*pstrPrinter*/, SDeviceCaps* /*pCaps*/) { return false; }

    // Opens the print job; a positive job id on success, zero or less on failure.
    virtual int StartDoc(const QString& strDocName) = 0;
    virtual void StartPage() = 0;
    // Positive when the page reached the print system and the job still lives.
    virtual int EndPage() = 0;
    // Closes the job; false when the print system did not take the whole document.
    virtual bool EndDoc() = 0;
    // Discards the job; nothing of it is printed.
    virtual void AbortDoc() = 0;

    // The chosen printer's name while its device is held (for the history); empty where
    // the back end cannot tell.
    virtual QString PrinterName() const { return {}; }
};
