#pragma once

#include "PainterSurface.h"
#include "PreviewNavigator.h"
#include "PreviewPrintCommand.h"
#include "ReportJob.h"
#include "ReportPages.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class CFileChooser;
class CFlowLayout;
class CHistoryStore;
class CMessageSink;
class CPreviewCompareCommand;
class CPreviewMailCommand;
class CReportMailer;
class CReportState;
class QLabel;
class QProcess;
class QPushButton;

// The print preview: the report's pages as the printer the print dialog would propose
// puts them on paper (its sheet, printable area and resolution; without a printer the
// PDF's A4 page), drawn by the report renderer scaled onto the screen.
//
// The window wires its parts: the pages with their navigation (CPreviewNavigator) and
// the commands PDF保存..., メール..., 比較... and 印刷..., each given the report shown and
// giving back what it made. The report shown is an input of its own: a comparison is a
// new input, and 比較解除 goes back to the report without it (as the preview opened, or as
// 印刷... read the files last); the owner's state is never changed by comparing. The owner
// says where the pages go on paper and how printing is done.
class CPreviewDlg : public QDialog
{
    Q_OBJECT

public:
    // Where the pages go on paper: the printer's name and its device capabilities, or
    // false for the PDF's A4 page.
    using FQueryDevice = std::function<bool(QString* pstrPrinter, SDeviceCaps* pCaps)>;
    using EZoomMode = CPreviewNavigator::EZoomMode;

    explicit CPreviewDlg(const SReportJob& job, QWidget* pParent = nullptr);
    // The report as the state stands now.
    explicit CPreviewDlg(const CReportState& state, QWidget* pParent = nullptr);
    ~CPreviewDlg() override;

    void SetDeviceQuery(FQueryDevice fnQuery) { m_fnQueryDevice = std::move(fnQuery); }
    // The print command of the owner, run by 印刷... for the report shown; the preview then
    // shows what it printed, laid out again, since the print dialog may have changed the
    // printer or the paper. An owner's command that gives nothing back leaves the report.
    void SetPrintCommand(FPreviewPrint fnPrint) { m_fnPrint = std::move(fnPrint); }
    void SetPrintCommand(std::function<void()> fnPrint);
    // Not owned; the real message box and file dialog unless set.
    void SetMessageSink(CMessageSink* pMessages) { m_pMessages = pMessages; }
    void SetFileChooser(CFileChooser* pChooser) { m_pFileChooser = pChooser; }
    // Where the folder last used for a PDF is kept across previews (not owned).
    void SetPdfFolder(QString* pstrFolder) { m_pstrPdfFolder = pstrFolder; }
    // Where メール... writes its PDFs (not owned); the program's own mailer unless set.
    void SetMailer(CReportMailer* pMailer) { m_pMailer = pMailer; }
    // The scan history that 比較... offers the vehicle's earlier scans from: asked when
    // 比較... is pressed, an open store or null (not owned). Without it 比較... opens the
    // file chooser.
    void SetHistoryStore(std::function<CHistoryStore*()> fnStore) { m_fnHistoryStore = std::move(fnStore); }
    // The report shown is one kept in the history: it is there to be looked at, so
    // 印刷... stays off whatever print command is given; PDF保存... and メール... stay.
    void SetStoredReport(bool bStored);

    // Asks where the pages go, lays them out and forgets every drawn image; stays on the
    // same page number where it still exists.
    void Relayout();

    int PageCount() const { return m_pNavigator->PageCount(); }
    // The report laid out last is longer than a page number can name.
    bool HasTooManyPages() const { return m_pNavigator->HasTooManyPages(); }
    // The page in view (the one showing most), from 1.
    int CurrentPage() const { return m_pNavigator->CurrentPage(); }
    void GoToPage(int nPage) { m_pNavigator->GoToPage(nPage); }
    // "プリンタ: NAME" or "PDF (A4)".
    QString DeviceText() const;
    // What the window says of a report's diagnosis file that stopped being readable part
    // of the way; empty for one read to its end.
    QString StopNote() const { return m_strReportNote; }
    const CReportPages& Pages() const { return m_pNavigator->Pages(); }
    // The report shown (with its comparison while there is one).
    const SReportInput& Input() const { return *m_job.pInput; }

    EZoomMode ZoomMode() const { return m_pNavigator->ZoomMode(); }
    // Screen pixels per device pixel.
    double Scale() const { return m_pNavigator->Scale(); }
    // Percent of the real size on the screen.
    int ZoomPercent() const { return m_pNavigator->ZoomPercent(); }
    void SetZoomMode(EZoomMode eMode) { m_pNavigator->SetZoomMode(eMode); }
    void SetZoomPercent(int nPercent) { m_pNavigator->SetZoomPercent(nPercent); }
    void ZoomIn() { m_pNavigator->ZoomIn(); }
    void ZoomOut() { m_pNavigator->ZoomOut(); }

    // Images of pages kept, and their bytes.
    int CachedPageCount() const { return m_pNavigator->CachedPageCount(); }
    qint64 CachedBytes() const { return m_pNavigator->CachedBytes(); }

    // The commands.
    void OnPrint();
    void OnSavePdf();
    void OnMail();
    // The mail program started by the last メール..., while it runs.
    QProcess* MailProcess() const;
    // 比較...: shows the comparison 比較... made; 比較解除 shows the report again.
    void OnCompare();
    void OnUncompare();
    bool IsComparing() const { return Input().pComparison != nullptr; }

signals:
    // A page was put on the screen for the first time since the last layout.
    void FirstPageShown();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    // Lays the pages out when nobody did before it shows.
    void showEvent(QShowEvent* pEvent) override;

private:
    CMessageSink& Messages();
    CFileChooser& FileChooser();
    // The buttons of the commands, as the report shown allows them.
    void UpdateCommands();
    // The notes on diagnosis files read only part of the way, in the bar above the pages.
    void UpdateNotice();
    // Shows another input from its first page.
    void ShowInput(std::shared_ptr<const SReportInput> pInput);
    // The window's size on its screen: whole on it, with its frame.
    void SizeToScreen();

    // The report shown, and the report without a comparison that 比較解除 goes back to.
    SReportJob m_job;
    std::shared_ptr<const SReportInput> m_pReportInput;
    QString m_strPrinter; // empty: the PDF's page
    FQueryDevice m_fnQueryDevice;
    FPreviewPrint m_fnPrint;
    bool m_bStoredReport = false;
    std::function<CHistoryStore*()> m_fnHistoryStore;
    CMessageSink* m_pMessages = nullptr;
    CFileChooser* m_pFileChooser = nullptr;
    QString* m_pstrPdfFolder = nullptr;
    CReportMailer* m_pMailer = nullptr;
    std::unique_ptr<CMessageSink> m_pOwnMessages;
    std::unique_ptr<CFileChooser> m_pOwnFileChooser;
    // The parts; they go before what they were given above.
    std::unique_ptr<CPreviewNavigator> m_pNavigator;
    std::unique_ptr<CPreviewCompareCommand> m_pCompareCommand;
    std::unique_ptr<CPreviewMailCommand> m_pMailCommand;

    bool m_bLaidOut = false;
    bool m_bSized = false;

    QPushButton* m_pPrintButton = nullptr;
    QPushButton* m_pPdfButton = nullptr;
    QPushButton* m_pMailButton = nullptr;
    QPushButton* m_pCloseButton = nullptr;
    QPushButton* m_pCompareButton = nullptr;
    QPushButton* m_pUncompareButton = nullptr;
    QLabel* m_pDeviceLabel = nullptr;
    QLabel* m_pNoticeLabel = nullptr;
    CFlowLayout* m_pBar = nullptr;
    QString m_strReportNote;
    QString m_strBeforeNote; // of the comparison's before file
};
