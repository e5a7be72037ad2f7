#pragma once

#include "PrinterChooser.h"

class QPrinter;
class QWidget;

// The real chooser: Qt's print dialog, modal over its parent, on the application's
// printer settings (selection, page range and file output offered as off), which keep
// the choice for the next job.
class CDialogPrinterChooser : public CPrinterChooser
{
public:
    CDialogPrinterChooser(QPrinter* pPrinter, QWidget* pParent) : m_pPrinter(pPrinter), m_pParent(pParent) {}

    bool Choose(SPrinterChoice* pChoice) override;
    SPrinterChoice Current() const override;
    QPrinter* Printer() const override { return m_pPrinter; }

private:
    QPrinter* m_pPrinter;
    QWidget* m_pParent;
};
