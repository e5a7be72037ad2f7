#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>

class QPrinter;

// The choice a print job is made with.
struct SPrinterChoice
{
    QString strPrinter;   // the queue; empty: the system's default
    bool bToFile = false; // the settings write to a file instead of a printer
    int nCopies = 1;
    bool bCollate = true;
    QPageSize pageSize{QPageSize::A4};
    QPageLayout::Orientation eOrientation = QPageLayout::Portrait;
};

// Where the user chooses the printer: the print dialog on the application's printer
// settings, which keep the choice for the next job. The program with a window hands one
// to the back end; printing without a window has none.
class CPrinterChooser
{
public:
    virtual ~CPrinterChooser() = default;

    // Asks the user; false when the choice was cancelled. *pChoice gets what was chosen.
    virtual bool Choose(SPrinterChoice* pChoice) = 0;

    // What the settings hold now, without asking (what the dialog would open on).
    virtual SPrinterChoice Current() const = 0;

    // The printer settings the choice was made on, where the chooser keeps them in a
    // QPrinter (what a back end that prints through Qt's printer prints on); else null.
    virtual QPrinter* Printer() const { return nullptr; }
};
