/*
 * Runs the print dialog directly on the shared QPrinter and then reads the outcome back from it,
 * so the printer itself is the only state.
 */
#include "DialogPrinterChooser.h"

#include <QPrintDialog>
#include <QPrinter>

// *pChoice is filled only when the dialog is accepted; on cancel it keeps its former value.
bool CDialogPrinterChooser::Choose(SPrinterChoice* pChoice)
{
    QPrintDialog dialog(m_pPrinter, m_pParent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *pChoice = Current();
    return true;
}

SPrinterChoice CDialogPrinterChooser::Current() const
{
    const QPrinter& printer = *m_pPrinter;
    SPrinterChoice choice;
    choice.strPrinter = printer.printerName();
    // Any format other than the native one, such as PDF, counts as printing to a file.
    choice.bToFile = printer.outputFormat() != QPrinter::NativeFormat;
    choice.nCopies = printer.copyCount();
    choice.bCollate = printer.collateCopies();
    choice.pageSize = printer.pageLayout().pageSize();
    choice.eOrientation = printer.pageLayout().orientation();
    return choice;
}
