/*
 * Builds the preview window and routes its buttons to the commands, with m_job.pInput as the one
 * report that layout, print, PDF, mail and comparison work on. A new input comes in through
 * ShowInput or OnPrint; Relayout then asks for the device, sets the labels, hands the job to the
 * navigator and updates the buttons. m_pReportInput is kept beside it without a comparison, to go
 * back to. The input must not be null by the time of a layout, since Input dereferences it. Owners
 * set the device query and commands before the window is shown, as the first show lays out if
 * nobody has.
 */
#include "PreviewDlg.h"

#include "DialogBuilder.h"
#include "FileChooser.h"
#include "FlowLayout.h"
#include "MessageBoxSink.h"
#include "PreviewCompareCommand.h"
#include "PreviewMailCommand.h"
#include "PreviewPdfCommand.h"
#include "PrintCommand.h"
#include "ReportMail.h"
#include "ReportOutput.h"
#include "ReportState.h"
#include "StringTable.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

CPreviewDlg::CPreviewDlg(const CReportState& state, QWidget* pParent) : CPreviewDlg(state.MakeJob(), pParent)
{
}

// The job may already carry a comparison: m_job shows it as given, while m_pReportInput holds the
// report with it taken off.
CPreviewDlg::CPreviewDlg(const SReportJob& job, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_job(job), m_pReportInput(CPreviewCompareCommand::WithoutComparison(job.pInput)),
      m_pCompareCommand(std::make_unique<CPreviewCompareCommand>()),
      m_pMailCommand(std::make_unique<CPreviewMailCommand>())
{
    setWindowTitle(LoadString(StringId::PreviewTitle));
    setModal(true);

    const auto MakeButton = [this](int nText, const char* pszName)
    {
        QPushButton* pButton = MakePreviewButton(this, LoadString(nText));
        pButton->setObjectName(QLatin1String(pszName));
        return pButton;
    };
    m_pPrintButton = MakeButton(StringId::PreviewPrint, "previewPrint");
    m_pPdfButton = MakeButton(StringId::PreviewSavePdf, "previewSavePdf");
    m_pMailButton = MakeButton(StringId::PreviewMail, "previewMail");
    m_pCloseButton = MakeButton(StringId::PreviewClose, "previewClose");
    m_pCompareButton = MakeButton(StringId::PreviewCompare, "previewCompare");
    m_pUncompareButton = MakeButton(StringId::PreviewUncompare, "previewUncompare");
    m_pNavigator = std::make_unique<CPreviewNavigator>(this);
    connect(m_pNavigator.get(), &CPreviewNavigator::FirstPageShown, this, &CPreviewDlg::FirstPageShown);

    m_pDeviceLabel = new QLabel(this);
    m_pDeviceLabel->setObjectName(QStringLiteral("previewDevice"));

    // The bar's groups go on in a new row where the window is too narrow for one, so that
    // the window never asks for more than its screen (a high scale factor, a small screen).
    auto* pBar = new CFlowLayout(16, 4);
    pBar->SetLastAtRight(true);
    const auto AddGroup = [this, pBar](const QList<QWidget*>& arrWidgets)
    {
        auto* pGroup = new QWidget(this);
        auto* pRow = new QHBoxLayout(pGroup);
        pRow->setContentsMargins(0, 0, 0, 0);
        for (QWidget* pWidget : arrWidgets)
            pRow->addWidget(pWidget);
        pBar->addWidget(pGroup);
        return pGroup;
    };
    AddGroup({m_pPrintButton, m_pPdfButton, m_pMailButton, m_pCompareButton, m_pUncompareButton});
    AddGroup(m_pNavigator->PageWidgets());
    // A reader finds the label that names a box among the box's siblings.
    QWidget* pZoomGroup = AddGroup(m_pNavigator->ZoomWidgets());
    m_pNavigator->ZoomLabel()->setParent(pZoomGroup);
    m_pNavigator->ZoomLabel()->hide();
    AddGroup({m_pDeviceLabel});
    AddGroup({m_pCloseButton});

    // Stands out from the bar: it tells of systems missing from the pages below it.
    m_pNoticeLabel = new QLabel(this);
    m_pNoticeLabel->setObjectName(QStringLiteral("previewNotice"));
    m_pNoticeLabel->setTextFormat(Qt::PlainText);
    m_pNoticeLabel->setWordWrap(true);
    m_pNoticeLabel->setStyleSheet(QStringLiteral(
        "QLabel { background: #fff4c2; color: #3d2e00; border: 1px solid #d9b43a; padding: 4px; }"));
    m_pNoticeLabel->hide();

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(6, 6, 6, 6);
    pLayout->addLayout(pBar);
    pLayout->addWidget(m_pNoticeLabel);
    // The stretch of 1 gives the pages the height that the bar and the notice leave over.
    pLayout->addWidget(m_pNavigator->View(), 1);

    connect(m_pPrintButton, &QPushButton::clicked, this, &CPreviewDlg::OnPrint);
    connect(m_pPdfButton, &QPushButton::clicked, this, &CPreviewDlg::OnSavePdf);
    connect(m_pMailButton, &QPushButton::clicked, this, &CPreviewDlg::OnMail);
    connect(m_pCompareButton, &QPushButton::clicked, this, &CPreviewDlg::OnCompare);
    connect(m_pUncompareButton, &QPushButton::clicked, this, &CPreviewDlg::OnUncompare);
    connect(m_pCloseButton, &QPushButton::clicked, this, &QDialog::reject);

    // Tab goes along the bar as it stands, then to the pages.
    QList<QWidget*> arrTabOrder = {m_pPrintButton, m_pPdfButton, m_pMailButton, m_pCompareButton,
                                   m_pUncompareButton};
    for (QWidget* pWidget : m_pNavigator->PageWidgets())
        if (pWidget->focusPolicy() != Qt::NoFocus)
            arrTabOrder.append(pWidget);
    arrTabOrder += m_pNavigator->ZoomWidgets();
    arrTabOrder += {m_pCloseButton, m_pNavigator->View()};
    // Each call links one pair, so the pairs must run from front to back: first a to b, then b to
    // c.
    for (qsizetype i = 1; i < arrTabOrder.size(); ++i)
        setTabOrder(arrTabOrder[i - 1], arrTabOrder[i]);

    m_pBar = pBar;
    // A first size, taken while the bar still lacks the printer's name; showEvent sizes the window
    // again once it is there.
    SizeToScreen();

    m_pNavigator->View()->setFocus(Qt::OtherFocusReason);
}

CPreviewDlg::~CPreviewDlg() = default;

// Fits a command without a result to the other signature. The null it returns makes OnPrint keep
// both inputs and only lay out again.
void CPreviewDlg::SetPrintCommand(std::function<void()> fnPrint)
{
    m_fnPrint = [fnPrint = std::move(fnPrint)](const SReportInput&) -> std::shared_ptr<const SReportInput>
    {
        fnPrint();
        return nullptr;
    };
}

void CPreviewDlg::ShowInput(std::shared_ptr<const SReportInput> pInput)
{
    m_job.pInput = std::move(pInput);
    Relayout();
    // After the layout, which would otherwise stay on the old page number, a number that means
    // little in another input.
    GoToPage(1);
}

void CPreviewDlg::Relayout()
{
    SDeviceCaps caps;
    QString strPrinter;
    if (!m_fnQueryDevice || !m_fnQueryDevice(&strPrinter, &caps))
    {
        // The query may have written a name before it returned false; DeviceText takes an empty
        // name to mean the PDF's page.
        strPrinter.clear();
        caps = SReportSheet().Caps();
    }
    m_strPrinter = strPrinter;
    m_bLaidOut = true;
    m_pDeviceLabel->setText(DeviceText());
    UpdateNotice();
    m_pNavigator->ShowReport(m_job, caps);
    // Comes after ShowReport because the PDF and mail buttons depend on the new page count.
    UpdateCommands();
}

QString CPreviewDlg::DeviceText() const
{
    if (m_strPrinter.isEmpty())
        return LoadString(StringId::PreviewPdfDevice);
    return LoadString(StringId::PreviewPrinterPrefix) + m_strPrinter;
}

// Runs after each layout and when the stored flag changes. SetPrintCommand does not call it, so a
// print command set later shows on the button only at the next layout.
void CPreviewDlg::UpdateCommands()
{
    const int nPages = PageCount();
    m_pPrintButton->setEnabled(m_fnPrint && !m_bStoredReport);
    m_pPdfButton->setEnabled(nPages > 0);
    m_pMailButton->setEnabled(nPages > 0);
    m_pCompareButton->setEnabled(Input().pDiagDoc != nullptr);
    m_pUncompareButton->setEnabled(IsComparing());
}

// Without a comparison the report's own note stands alone. With one, up to two lines appear, each
// opening with the text that tells which file it is about, before file first.
void CPreviewDlg::UpdateNotice()
{
    m_strReportNote = Input().pDiagDoc ? DiagnosisStopNote(*Input().pDiagDoc) : QString();
    QStringList arrNotes;
    if (IsComparing())
    {
        if (!m_strBeforeNote.isEmpty())
            arrNotes.append(LoadString(StringId::MsgBeforeFile) + m_strBeforeNote);
        if (!m_strReportNote.isEmpty())
            arrNotes.append(LoadString(StringId::MsgAfterFile) + m_strReportNote);
    }
    else if (!m_strReportNote.isEmpty())
        arrNotes.append(m_strReportNote);
    m_pNoticeLabel->setText(arrNotes.join(u'\n'));
    m_pNoticeLabel->setVisible(!arrNotes.isEmpty());
}

void CPreviewDlg::keyPressEvent(QKeyEvent* pEvent)
{
    // Any other key as in any dialog: Escape closes.
    if (!m_pNavigator->GoByPageKey(pEvent->key()))
        QDialog::keyPressEvent(pEvent);
}

void CPreviewDlg::SizeToScreen()
{
    // A sheet's proportions, as tall as the screen allows; the window's frame comes on top,
    // and it must stay on the screen too.
    const QScreen* pScreen = parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen();
    const QRect rectAvail = pScreen ? pScreen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize sizeFree = rectAvail.size() - kWindowFrameRoom;
    // On an available area of 1920 x 1040, nine tenths of the height is 936. That is the result if
    // the frame needs no more than 104 pixels; three quarters of it is 702, so the minimum width
    // of 760 or the bar's width decides below.
    const int nHeight = std::min({1000, rectAvail.height() * 9 / 10, sizeFree.height()});
    // As wide as the bar in one row where the screen has the room, with some to spare for
    // a longer page count.
    const QMargins margins = layout()->contentsMargins();
    const int nBarWidth = m_pBar->sizeHint().width() + margins.left() + margins.right() + 24;
    // The screen's limits are in the outer min, so they win over the 760 and the bar's width; the
    // bar then wraps into more rows.
    resize(
        std::min({rectAvail.width() * 9 / 10, sizeFree.width(), std::max({760, nHeight * 3 / 4, nBarWidth})}),
        nHeight);
}

// Runs at every show, hence the two flags. m_bLaidOut may already be set by an owner's own
// Relayout, while m_bSized is set only here, so a size the user gave the window survives hiding
// and showing it again.
void CPreviewDlg::showEvent(QShowEvent* pEvent)
{
    if (!m_bLaidOut)
        Relayout();
    // Once the bar holds its texts (the printer's name, the page count).
    if (!m_bSized)
    {
        m_bSized = true;
        SizeToScreen();
    }
    QDialog::showEvent(pEvent);
}

// The owner's sink goes first; otherwise a message box sink is made on first use and kept. The
// mail command holds on to its address while the mail program runs, so it must not be replaced or
// destroyed in between.
CMessageSink& CPreviewDlg::Messages()
{
    if (m_pMessages)
        return *m_pMessages;
    if (!m_pOwnMessages)
        m_pOwnMessages = std::make_unique<CMessageBoxSink>(this);
    return *m_pOwnMessages;
}

CFileChooser& CPreviewDlg::FileChooser()
{
    if (m_pFileChooser)
        return *m_pFileChooser;
    if (!m_pOwnFileChooser)
        m_pOwnFileChooser = std::make_unique<CDialogFileChooser>(this);
    return *m_pOwnFileChooser;
}

void CPreviewDlg::SetStoredReport(bool bStored)
{
    m_bStoredReport = bStored;
    UpdateCommands();
}

void CPreviewDlg::OnPrint()
{
    // Checked here too, since OnPrint is public and can be called while the button is off.
    if (!m_fnPrint || m_bStoredReport)
        return;
    // The print read the files again; a comparison shown stays shown.
    if (std::shared_ptr<const SReportInput> pPrinted = m_fnPrint(Input()))
    {
        // Must come before the move below, which empties pPrinted.
        m_pReportInput = CPreviewCompareCommand::WithoutComparison(pPrinted);
        m_job.pInput = std::move(pPrinted);
    }
    // The print dialog may have chosen another printer or paper.
    Relayout();
}

void CPreviewDlg::OnSavePdf()
{
    SavePreviewPdf(m_job, m_bStoredReport, m_pstrPdfFolder, FileChooser(), Messages());
}

void CPreviewDlg::OnMail()
{
    // Returns once the mail program has started; if that program fails later, the message still
    // comes through this sink.
    m_pMailCommand->Run(m_job, m_pMailer ? *m_pMailer : CReportMailer::Instance(), Messages());
}

QProcess* CPreviewDlg::MailProcess() const
{
    return m_pMailCommand->Process();
}

void CPreviewDlg::OnCompare()
{
    CPreviewCompareCommand::SResult result = m_pCompareCommand->Run(
        this, m_job, m_fnHistoryStore ? m_fnHistoryStore() : nullptr, FileChooser(), Messages());
    // Nothing was made, so a comparison already shown stays, together with its note.
    if (!result.pInput)
        return;
    // Set before ShowInput, whose layout builds the notice from it.
    m_strBeforeNote = result.strBeforeNote;
    ShowInput(std::move(result.pInput));
}

void CPreviewDlg::OnUncompare()
{
    if (!IsComparing())
        return;
    m_strBeforeNote.clear();
    // Passes a copy of the pointer, so m_pReportInput stays set for the next comparison.
    ShowInput(m_pReportInput);
}
