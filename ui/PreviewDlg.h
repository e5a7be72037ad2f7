#pragma once

#include "PageImageCache.h"
#include "PainterSurface.h"
#include "PreviewView.h"
#include "ReportPages.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class CBeforeFileChooser;
class CFileChooser;
class CFlowLayout;
class CHistoryStore;
class CMessageSink;
class CReportMailer;
class CReportState;
class QComboBox;
class QLabel;
class QProcess;
class QPushButton;
class QSpinBox;

// The print preview: the report's pages as the printer the print dialog would propose
// puts them on paper (its sheet, printable area and resolution; without a printer the
// PDF's A4 page), drawn by the report renderer scaled onto the screen. Only pages in
// view are drawn, and the drawn images are kept within a memory bound, so a report of
// any length opens at once.
//
// The pages come from a report state the owner gives and may change; the owner also
// says where the pages go on paper and how printing is done, so the preview shows
// whatever kind of report the state draws.
class CPreviewDlg : public QDialog, private CPreviewViewOwner
{
    Q_OBJECT

public:
    // Where the pages go on paper: the printer's name and its device capabilities, or
    // false for the PDF's A4 page.
    using FQueryDevice = std::function<bool(QString* pstrPrinter, SDeviceCaps* pCaps)>;

    enum class EZoomMode
    {
        FitPage,
        FitWidth,
        Fixed,
    };

    explicit CPreviewDlg(CReportState& state, QWidget* pParent = nullptr);
    ~CPreviewDlg() override;

    // The report to show; lays the pages out again.
    void SetReportState(CReportState& state);
    void SetDeviceQuery(FQueryDevice fnQuery) { m_fnQueryDevice = std::move(fnQuery); }
    // The print command of the owner, run by 印刷...; the pages are laid out again
    // afterwards, since the print dialog may have changed the printer or the paper.
    void SetPrintCommand(std::function<void()> fnPrint) { m_fnPrint = std::move(fnPrint); }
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

    int PageCount() const override;
    // The report laid out last is longer than a page number can name.
    bool HasTooManyPages() const;
    // The page in view (the one showing most), from 1.
    int CurrentPage() const;
    void GoToPage(int nPage);
    // "プリンタ: NAME" or "PDF (A4)".
    QString DeviceText() const;
    // What the window says of a report's diagnosis file that stopped being readable part
    // of the way; empty for one read to its end.
    QString StopNote() const { return m_strReportNote; }
    const CReportPages& Pages() const { return *m_pPages; }
    // The report shown (with its comparison while there is one).
    const CReportState& ReportState() const { return *m_pState; }

    EZoomMode ZoomMode() const { return m_eZoomMode; }
    // Screen pixels per device pixel.
    double Scale() const override;
    // Percent of the real size on the screen.
    int ZoomPercent() const;
    void SetZoomMode(EZoomMode eMode);
    void SetZoomPercent(int nPercent);
    void ZoomIn() override;
    void ZoomOut() override;

    // Images of pages kept, and their bytes.
    int CachedPageCount() const;
    qint64 CachedBytes() const;

    // The commands.
    void OnPrint();
    void OnSavePdf();
    // メール...: the PDF that PDF保存... would save, attached to a new mail in the desktop's
    // mail program. The mail program runs on its own; a failure to start it, or its
    // failure, is told when it is known.
    void OnMail();
    // The mail program started by the last メール..., while it runs.
    QProcess* MailProcess() const { return m_pMailProcess; }
    // 比較...: the before file is chosen (an earlier scan of the vehicle from the history,
    // or a file) and the pages show its comparison with the report's diagnosis file;
    // 比較解除 shows the report again. The comparison stays in the state when the preview
    // closes: the command that opened the preview clears it.
    void OnCompare();
    void OnUncompare();
    bool IsComparing() const;

signals:
    // A page was put on the screen for the first time since the last layout.
    void FirstPageShown();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    // The page keys of the page box and the zoom box.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    // Lays the pages out when nobody did before it shows.
    void showEvent(QShowEvent* pEvent) override;

private:
    // PgUp, PgDn, Home and End move through the pages; false for any other key.
    bool GoByPageKey(int nKey);
    CMessageSink& Messages();
    CFileChooser& FileChooser();
    // What the view shows of the pages.
    QSize SheetSize() const override;
    // The page's image at the size from the cache or drawn now; one too large to keep is
    // drawn straight onto the screen.
    void PaintPage(int nPage, QPainter* pPainter, const QRect& rect, QSize sizeImage) override;
    // A zoom that fits the view draws its images anew.
    void ViewResized() override;
    // What the cache keeps: the page drawn for the view's pixel ratio.
    QImage DrawPageImage(int nPage, QSize size);
    void ClearCache();
    void UpdateControls() override;
    // The notes on diagnosis files read only part of the way, in the bar above the pages.
    void UpdateNotice();
    // Lays out a new document from its first page.
    void ShowNewDocument();
    // The window's size on its screen: whole on it, with its frame.
    void SizeToScreen();
    void OnZoomChosen(int nIndex);
    void NotePageShown() override;

    CReportState* m_pState;
    std::unique_ptr<CReportPages> m_pPages;
    QString m_strPrinter; // empty: the PDF's page
    FQueryDevice m_fnQueryDevice;
    std::function<void()> m_fnPrint;
    bool m_bStoredReport = false;
    std::function<CHistoryStore*()> m_fnHistoryStore;
    std::unique_ptr<CBeforeFileChooser> m_pBeforeChooser;
    CMessageSink* m_pMessages = nullptr;
    CFileChooser* m_pFileChooser = nullptr;
    QString* m_pstrPdfFolder = nullptr;
    CReportMailer* m_pMailer = nullptr;
    QProcess* m_pMailProcess = nullptr;
    std::unique_ptr<CMessageSink> m_pOwnMessages;
    std::unique_ptr<CFileChooser> m_pOwnFileChooser;

    EZoomMode m_eZoomMode = EZoomMode::FitPage;
    int m_nZoomPercent = 100;
    bool m_bPageShown = false;
    bool m_bLaidOut = false;
    bool m_bSized = false;

    CPageImageCache m_cache;

    CPreviewView* m_pView = nullptr;
    QPushButton* m_pPrintButton = nullptr;
    QPushButton* m_pPdfButton = nullptr;
    QPushButton* m_pMailButton = nullptr;
    QPushButton* m_pCloseButton = nullptr;
    QPushButton* m_pCompareButton = nullptr;
    QPushButton* m_pUncompareButton = nullptr;
    QPushButton* m_pFirstButton = nullptr;
    QPushButton* m_pPreviousButton = nullptr;
    QPushButton* m_pNextButton = nullptr;
    QPushButton* m_pLastButton = nullptr;
    QPushButton* m_pZoomInButton = nullptr;
    QPushButton* m_pZoomOutButton = nullptr;
    QSpinBox* m_pPageBox = nullptr;
    QLabel* m_pPageCountLabel = nullptr;
    QComboBox* m_pZoomBox = nullptr;
    QLabel* m_pDeviceLabel = nullptr;
    QLabel* m_pNoticeLabel = nullptr;
    CFlowLayout* m_pBar = nullptr;
    QString m_strReportNote;
    QString m_strBeforeNote; // of the comparison's before file
};
