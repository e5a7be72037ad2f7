#include "PreviewDlg.h"

#include "CompareChooser.h"
#include "DialogBuilder.h"
#include "FileChooser.h"
#include "FlowLayout.h"
#include "HistoryRecorder.h"
#include "MessageBoxSink.h"
#include "PreviewView.h"
#include "PrintCommand.h"
#include "ReportMail.h"
#include "ReportOutput.h"
#include "ReportState.h"
#include "StringTable.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Screen pixels between pages and around them.
constexpr int kGap = CPreviewView::kGap;
// Bytes of page images kept; a page image larger than half of it is drawn straight onto
// the screen each time instead of kept.
constexpr qint64 kCacheBudget = 32LL * 1024 * 1024;
// Zoom steps in percent of the real size.
constexpr int kZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
constexpr int kFirstStepIndex = 2; // combo box entries before the steps: fit page, fit width
} // namespace

CPreviewDlg::CPreviewDlg(CReportState& state, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_pState(&state),
      m_cache([this](int nPage, QSize size) { return DrawPageImage(nPage, size); }, kCacheBudget)
{
    setWindowTitle(LoadString(StringId::PreviewTitle));
    setModal(true);

    const auto MakeButton = [this](const QString& strText, int nTip = 0)
    {
        auto* pButton = new QPushButton(strText, this);
        pButton->setAutoDefault(false); // Enter in the page box must not run a command
        if (nTip != 0)
        {
            // An icon or a sign says nothing to a screen reader; the tip's words do.
            pButton->setToolTip(LoadString(nTip));
            SetAccessibleTexts(pButton, nTip);
        }
        return pButton;
    };
    m_pPrintButton = MakeButton(LoadString(StringId::PreviewPrint));
    m_pPrintButton->setObjectName(QStringLiteral("previewPrint"));
    m_pPdfButton = MakeButton(LoadString(StringId::PreviewSavePdf));
    m_pPdfButton->setObjectName(QStringLiteral("previewSavePdf"));
    m_pMailButton = MakeButton(LoadString(StringId::PreviewMail));
    m_pMailButton->setObjectName(QStringLiteral("previewMail"));
    m_pCloseButton = MakeButton(LoadString(StringId::PreviewClose));
    m_pCompareButton = MakeButton(LoadString(StringId::PreviewCompare));
    m_pCompareButton->setObjectName(QStringLiteral("previewCompare"));
    m_pUncompareButton = MakeButton(LoadString(StringId::PreviewUncompare));
    m_pUncompareButton->setObjectName(QStringLiteral("previewUncompare"));
    m_pCloseButton->setObjectName(QStringLiteral("previewClose"));
    m_pFirstButton = MakeButton(QString(), StringId::PreviewFirstPage);
    m_pFirstButton->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    m_pPreviousButton = MakeButton(QString(), StringId::PreviewPreviousPage);
    m_pPreviousButton->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    m_pNextButton = MakeButton(QString(), StringId::PreviewNextPage);
    m_pNextButton->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    m_pLastButton = MakeButton(QString(), StringId::PreviewLastPage);
    m_pLastButton->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    m_pZoomOutButton = MakeButton(QStringLiteral("−"), StringId::PreviewZoomOut);
    m_pZoomInButton = MakeButton(QStringLiteral("+"), StringId::PreviewZoomIn);
    m_pFirstButton->setObjectName(QStringLiteral("previewFirst"));
    m_pPreviousButton->setObjectName(QStringLiteral("previewPrevious"));
    m_pNextButton->setObjectName(QStringLiteral("previewNext"));
    m_pLastButton->setObjectName(QStringLiteral("previewLast"));
    m_pZoomOutButton->setObjectName(QStringLiteral("previewZoomOut"));
    m_pZoomInButton->setObjectName(QStringLiteral("previewZoomIn"));
    for (QPushButton* pButton :
         {m_pFirstButton, m_pPreviousButton, m_pNextButton, m_pLastButton, m_pZoomOutButton, m_pZoomInButton})
        pButton->setFixedWidth(pButton->sizeHint().height() + 8);

    m_pPageBox = new QSpinBox(this);
    m_pPageBox->setObjectName(QStringLiteral("previewPage"));
    m_pPageBox->setKeyboardTracking(false);
    m_pPageBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pPageBox->setAlignment(Qt::AlignRight);
    SetAccessibleTexts(m_pPageBox, StringId::NamePageNumber);
    m_pPageCountLabel = new QLabel(this);
    m_pPageCountLabel->setObjectName(QStringLiteral("previewPageCount"));

    m_pZoomBox = new QComboBox(this);
    m_pZoomBox->setObjectName(QStringLiteral("previewZoom"));
    SetAccessibleTexts(m_pZoomBox, StringId::NameZoom);
    // On Linux a combo box is announced by its current entry and by the label that names
    // it; this label names it without taking room in the bar.
    auto* pZoomLabel = new QLabel(LoadString(StringId::NameZoom), this);
    pZoomLabel->setObjectName(QStringLiteral("previewZoomLabel"));
    pZoomLabel->setBuddy(m_pZoomBox);
    pZoomLabel->hide();
    m_pZoomBox->addItem(LoadString(StringId::PreviewFitPage));
    m_pZoomBox->addItem(LoadString(StringId::PreviewFitWidth));
    for (int nStep : kZoomSteps)
        m_pZoomBox->addItem(QStringLiteral("%1%").arg(nStep));

    m_pDeviceLabel = new QLabel(this);
    m_pDeviceLabel->setObjectName(QStringLiteral("previewDevice"));

    // The bar's groups go on in a new row where the window is too narrow for one, so that
    // the window never asks for more than its screen (a high scale factor, a small screen).
    auto* pBar = new CFlowLayout(16, 4);
    pBar->SetLastAtRight(true);
    const auto AddGroup = [this, pBar](std::initializer_list<QWidget*> arrWidgets)
    {
        auto* pGroup = new QWidget(this);
        auto* pRow = new QHBoxLayout(pGroup);
        pRow->setContentsMargins(0, 0, 0, 0);
        for (QWidget* pWidget : arrWidgets)
            pRow->addWidget(pWidget);
        pBar->addWidget(pGroup);
    };
    AddGroup({m_pPrintButton, m_pPdfButton, m_pMailButton, m_pCompareButton, m_pUncompareButton});
    AddGroup(
        {m_pFirstButton, m_pPreviousButton, m_pPageBox, m_pPageCountLabel, m_pNextButton, m_pLastButton});
    AddGroup({m_pZoomOutButton, m_pZoomBox, m_pZoomInButton});
    // A reader finds the label that names a box among the box's siblings.
    pZoomLabel->setParent(m_pZoomBox->parentWidget());
    pZoomLabel->hide();
    AddGroup({m_pDeviceLabel});
    AddGroup({m_pCloseButton});

    m_pPages = std::make_unique<CReportPages>(state, SReportSheet().Caps());
    m_pView = new CPreviewView(this, this);
    SetAccessibleTexts(m_pView, StringId::NamePageView);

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
    pLayout->addWidget(m_pView, 1);

    connect(m_pPrintButton, &QPushButton::clicked, this, &CPreviewDlg::OnPrint);
    connect(m_pPdfButton, &QPushButton::clicked, this, &CPreviewDlg::OnSavePdf);
    connect(m_pMailButton, &QPushButton::clicked, this, &CPreviewDlg::OnMail);
    connect(m_pCompareButton, &QPushButton::clicked, this, &CPreviewDlg::OnCompare);
    connect(m_pUncompareButton, &QPushButton::clicked, this, &CPreviewDlg::OnUncompare);
    connect(m_pCloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pFirstButton, &QPushButton::clicked, this, [this] { GoToPage(1); });
    connect(m_pPreviousButton, &QPushButton::clicked, this, [this] { GoToPage(CurrentPage() - 1); });
    connect(m_pNextButton, &QPushButton::clicked, this, [this] { GoToPage(CurrentPage() + 1); });
    connect(m_pLastButton, &QPushButton::clicked, this, [this] { GoToPage(PageCount()); });
    connect(m_pZoomInButton, &QPushButton::clicked, this, &CPreviewDlg::ZoomIn);
    connect(m_pZoomOutButton, &QPushButton::clicked, this, &CPreviewDlg::ZoomOut);
    connect(m_pPageBox, &QSpinBox::valueChanged, this, [this](int nPage) { GoToPage(nPage); });
    connect(m_pZoomBox, &QComboBox::activated, this, &CPreviewDlg::OnZoomChosen);
    // The boxes would take the page keys as steps of ten pages or as zoom entries.
    m_pPageBox->installEventFilter(this);
    m_pZoomBox->installEventFilter(this);

    // Tab goes along the bar as it stands, then to the pages.
    QWidget* arrTabOrder[] = {
        m_pPrintButton,   m_pPdfButton,      m_pMailButton,   m_pCompareButton, m_pUncompareButton,
        m_pFirstButton,   m_pPreviousButton, m_pPageBox,      m_pNextButton,    m_pLastButton,
        m_pZoomOutButton, m_pZoomBox,        m_pZoomInButton, m_pCloseButton,   m_pView};
    for (size_t i = 1; i < std::size(arrTabOrder); ++i)
        setTabOrder(arrTabOrder[i - 1], arrTabOrder[i]);

    m_pBar = pBar;
    SizeToScreen();

    m_pView->setFocus(Qt::OtherFocusReason);
}

CPreviewDlg::~CPreviewDlg() = default;

void CPreviewDlg::SetReportState(CReportState& state)
{
    m_pState = &state;
    ShowNewDocument();
}

void CPreviewDlg::ShowNewDocument()
{
    Relayout();
    GoToPage(1);
}

void CPreviewDlg::Relayout()
{
    const int nPage = CurrentPage();
    SDeviceCaps caps;
    QString strPrinter;
    if (!m_fnQueryDevice || !m_fnQueryDevice(&strPrinter, &caps))
    {
        strPrinter.clear();
        caps = SReportSheet().Caps();
    }
    m_strPrinter = strPrinter;
    m_pPages = std::make_unique<CReportPages>(*m_pState, caps);
    m_pPages->Layout();
    m_bLaidOut = true;
    ClearCache();
    m_bPageShown = false;
    m_pDeviceLabel->setText(DeviceText());
    UpdateNotice();
    m_pView->UpdateGeometry();
    m_pView->GoToPage(std::max(1, nPage));
    UpdateControls();
}

int CPreviewDlg::PageCount() const
{
    return m_pPages ? m_pPages->PageCount() : 0;
}

bool CPreviewDlg::HasTooManyPages() const
{
    return m_pPages && m_pPages->HasTooManyPages();
}

int CPreviewDlg::CurrentPage() const
{
    return PageCount() > 0 ? m_pView->CurrentPage() : 0;
}

void CPreviewDlg::GoToPage(int nPage)
{
    m_pView->GoToPage(nPage);
}

QString CPreviewDlg::DeviceText() const
{
    if (m_strPrinter.isEmpty())
        return LoadString(StringId::PreviewPdfDevice);
    return LoadString(StringId::PreviewPrinterPrefix) + m_strPrinter;
}

double CPreviewDlg::Scale() const
{
    const SDeviceCaps& caps = m_pPages->Caps();
    if (caps.nPhysicalWidth <= 0 || caps.nPhysicalHeight <= 0 || caps.nLogPixelsX <= 0)
        return 1.0;
    const QSize sizeView = m_pView->viewport()->size();
    const double fWidth = std::max(1, sizeView.width() - 2 * kGap) / double(caps.nPhysicalWidth);
    switch (m_eZoomMode)
    {
    case EZoomMode::FitPage:
        return std::min(fWidth, std::max(1, sizeView.height() - 2 * kGap) / double(caps.nPhysicalHeight));
    case EZoomMode::FitWidth:
        return fWidth;
    case EZoomMode::Fixed:
        break;
    }
    return m_nZoomPercent / 100.0 * m_pView->logicalDpiX() / caps.nLogPixelsX;
}

int CPreviewDlg::ZoomPercent() const
{
    const SDeviceCaps& caps = m_pPages->Caps();
    if (m_eZoomMode == EZoomMode::Fixed || m_pView->logicalDpiX() <= 0)
        return m_nZoomPercent;
    return int(std::lround(Scale() * caps.nLogPixelsX * 100.0 / m_pView->logicalDpiX()));
}

void CPreviewDlg::SetZoomMode(EZoomMode eMode)
{
    const int nPage = CurrentPage();
    m_eZoomMode = eMode;
    ClearCache();
    m_pView->UpdateGeometry();
    m_pView->GoToPage(nPage);
    UpdateControls();
}

void CPreviewDlg::SetZoomPercent(int nPercent)
{
    m_nZoomPercent = std::clamp(nPercent, kZoomSteps[0], kZoomSteps[std::size(kZoomSteps) - 1]);
    SetZoomMode(EZoomMode::Fixed);
}

void CPreviewDlg::ZoomIn()
{
    const int nNow = ZoomPercent();
    for (int nStep : kZoomSteps)
        if (nStep > nNow)
        {
            SetZoomPercent(nStep);
            return;
        }
}

void CPreviewDlg::ZoomOut()
{
    const int nNow = ZoomPercent();
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < nNow)
        {
            SetZoomPercent(*it);
            return;
        }
}

void CPreviewDlg::OnZoomChosen(int nIndex)
{
    if (nIndex == 0)
        SetZoomMode(EZoomMode::FitPage);
    else if (nIndex == 1)
        SetZoomMode(EZoomMode::FitWidth);
    else if (nIndex - kFirstStepIndex < int(std::size(kZoomSteps)))
        SetZoomPercent(kZoomSteps[nIndex - kFirstStepIndex]);
}

int CPreviewDlg::CachedPageCount() const
{
    return m_cache.Count();
}

qint64 CPreviewDlg::CachedBytes() const
{
    return m_cache.Bytes();
}

QSize CPreviewDlg::SheetSize() const
{
    const SDeviceCaps& caps = m_pPages->Caps();
    return QSize(caps.nPhysicalWidth, caps.nPhysicalHeight);
}

void CPreviewDlg::PaintPage(int nPage, QPainter* pPainter, const QRect& rect, QSize sizeImage)
{
    if (const QImage* pImage = m_cache.PageImage(nPage, sizeImage))
        pPainter->drawImage(rect, *pImage);
    else
        m_pPages->DrawPage(nPage, pPainter, rect);
}

void CPreviewDlg::ViewResized()
{
    if (m_eZoomMode != EZoomMode::Fixed)
        ClearCache();
}

QImage CPreviewDlg::DrawPageImage(int nPage, QSize size)
{
    QImage image = m_pPages->PageImage(nPage, size);
    image.setDevicePixelRatio(m_pView->devicePixelRatioF());
    return image;
}

void CPreviewDlg::ClearCache()
{
    m_cache.Clear();
}

void CPreviewDlg::NotePageShown()
{
    if (m_bPageShown)
        return;
    m_bPageShown = true;
    emit FirstPageShown();
}

void CPreviewDlg::UpdateControls()
{
    const int nPages = PageCount();
    const int nPage = CurrentPage();
    {
        const QSignalBlocker block(m_pPageBox);
        m_pPageBox->setRange(nPages > 0 ? 1 : 0, nPages);
        m_pPageBox->setValue(nPage);
    }
    m_pPageCountLabel->setText(QStringLiteral("/ %1").arg(nPages));
    // "/ 3" read out says little; the reader hears the count in words.
    m_pPageCountLabel->setAccessibleName(LoadString(StringId::NamePageCount).arg(nPages));
    m_pFirstButton->setEnabled(nPage > 1);
    m_pPreviousButton->setEnabled(nPage > 1);
    m_pNextButton->setEnabled(nPage < nPages);
    m_pLastButton->setEnabled(nPage < nPages);
    m_pPrintButton->setEnabled(m_fnPrint && !m_bStoredReport);
    m_pPdfButton->setEnabled(nPages > 0);
    m_pMailButton->setEnabled(nPages > 0);
    m_pCompareButton->setEnabled(m_pState->m_pDiagDoc != nullptr);
    m_pUncompareButton->setEnabled(IsComparing());
    m_pZoomInButton->setEnabled(ZoomPercent() < kZoomSteps[std::size(kZoomSteps) - 1]);
    m_pZoomOutButton->setEnabled(ZoomPercent() > kZoomSteps[0]);
    {
        const QSignalBlocker block(m_pZoomBox);
        if (m_eZoomMode == EZoomMode::FitPage)
            m_pZoomBox->setCurrentIndex(0);
        else if (m_eZoomMode == EZoomMode::FitWidth)
            m_pZoomBox->setCurrentIndex(1);
        else
            m_pZoomBox->setCurrentIndex(m_pZoomBox->findText(QStringLiteral("%1%").arg(m_nZoomPercent)));
    }
}

void CPreviewDlg::UpdateNotice()
{
    m_strReportNote = m_pState->m_pDiagDoc ? DiagnosisStopNote(*m_pState->m_pDiagDoc) : QString();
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

bool CPreviewDlg::GoByPageKey(int nKey)
{
    switch (nKey)
    {
    case Qt::Key_PageUp:
        GoToPage(CurrentPage() - 1);
        return true;
    case Qt::Key_PageDown:
        GoToPage(CurrentPage() + 1);
        return true;
    case Qt::Key_Home:
        GoToPage(1);
        return true;
    case Qt::Key_End:
        GoToPage(PageCount());
        return true;
    default:
        return false;
    }
}

void CPreviewDlg::keyPressEvent(QKeyEvent* pEvent)
{
    // Any other key as in any dialog: Escape closes.
    if (!GoByPageKey(pEvent->key()))
        QDialog::keyPressEvent(pEvent);
}

bool CPreviewDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::KeyPress && (pWatched == m_pPageBox || pWatched == m_pZoomBox) &&
        GoByPageKey(static_cast<QKeyEvent*>(pEvent)->key()))
        return true;
    return QDialog::eventFilter(pWatched, pEvent);
}

void CPreviewDlg::SizeToScreen()
{
    // A sheet's proportions, as tall as the screen allows; the window's frame comes on top,
    // and it must stay on the screen too.
    const QScreen* pScreen = parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen();
    const QRect rectAvail = pScreen ? pScreen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize sizeFree = rectAvail.size() - kWindowFrameRoom;
    const int nHeight = std::min({1000, rectAvail.height() * 9 / 10, sizeFree.height()});
    // As wide as the bar in one row where the screen has the room, with some to spare for
    // a longer page count.
    const QMargins margins = layout()->contentsMargins();
    const int nBarWidth = m_pBar->sizeHint().width() + margins.left() + margins.right() + 24;
    resize(
        std::min({rectAvail.width() * 9 / 10, sizeFree.width(), std::max({760, nHeight * 3 / 4, nBarWidth})}),
        nHeight);
}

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
    UpdateControls();
}

void CPreviewDlg::OnPrint()
{
    if (!m_fnPrint || m_bStoredReport)
        return;
    m_fnPrint();
    // The print dialog may have chosen another printer or paper, and the print read the
    // files again.
    Relayout();
}

void CPreviewDlg::OnSavePdf()
{
    SFileChooserRequest request;
    request.eMode = SFileChooserRequest::kSave;
    request.strFilter = LoadString(StringId::FileKindPdf) + QStringLiteral(" (*.pdf)|*.pdf||");
    request.strDefaultExt = QStringLiteral("pdf");
    request.strInitialName = QFileInfo(m_pState->m_strDiagFile).completeBaseName();
    if (m_pstrPdfFolder)
        request.strInitialFolder = *m_pstrPdfFolder;
    // The first PDF of a run goes beside the diagnosis file; a report from the history has
    // its file in a folder of its own that goes when the preview closes.
    if (request.strInitialFolder.isEmpty() && !m_bStoredReport && !m_pState->m_strDiagFile.isEmpty())
        request.strInitialFolder = QFileInfo(m_pState->m_strDiagFile).absolutePath();
    QString strPath;
    if (!FileChooser().ChooseFile(request, &strPath))
        return;
    if (m_pstrPdfFolder)
        *m_pstrPdfFolder = QFileInfo(strPath).absolutePath();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int nPages = SaveReportPdf(*m_pState, strPath);
    QApplication::restoreOverrideCursor();
    if (nPages <= 0)
        Messages().ShowMessage(nPages == kReportTooLong ? StringId::MsgTooManyPages
                                                        : StringId::MsgPdfSaveFailed);
    else if (!RecordIssuedReport(m_pState->MakeInput(), QStringLiteral("pdf"),
                                 QFileInfo(strPath).absoluteFilePath()))
        Messages().ShowMessage(StringId::MsgHistoryNotKept);
}

void CPreviewDlg::OnMail()
{
    CReportMailer& mailer = m_pMailer ? *m_pMailer : CReportMailer::Instance();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString strPdf;
    const int nPages = mailer.WritePdf(*m_pState, &strPdf);
    QApplication::restoreOverrideCursor();
    if (nPages <= 0)
    {
        Messages().ShowMessage(nPages == kReportTooLong ? StringId::MsgTooManyPages
                                                        : StringId::MsgPdfSaveFailed);
        return;
    }

    // The mail program may stay until the mail is sent (a mail client it starts runs
    // under it), so the preview does not wait for it; it is told what became of it. It
    // belongs to the application, so that closing the preview does not end it.
    auto* pProcess = new QProcess(QCoreApplication::instance());
    m_pMailProcess = pProcess;
    connect(pProcess, &QProcess::finished, pProcess, &QObject::deleteLater);
    CReportMailer* pMailer = &mailer;
    const auto fnFailed = [this, pProcess, pMailer, strPdf]
    {
        pMailer->Discard(strPdf);
        if (m_pMailProcess == pProcess)
            m_pMailProcess = nullptr;
        Messages().ShowMessage(StringId::MsgMailFailed);
    };
    connect(pProcess, &QProcess::finished, this,
            [this, pProcess, fnFailed](int nExitCode, QProcess::ExitStatus eStatus)
            {
                if (eStatus != QProcess::NormalExit || nExitCode != 0)
                {
                    fnFailed();
                    return;
                }
                if (m_pMailProcess == pProcess)
                    m_pMailProcess = nullptr;
            });
    const QStringList arrArgs = CReportMailer::MailArguments(CReportMailer::MailSubject(*m_pState), strPdf);
    if (!CReportMailer::StartMailProgram(pProcess, arrArgs))
    {
        pProcess->disconnect(this);
        pProcess->deleteLater();
        fnFailed();
    }
}

bool CPreviewDlg::IsComparing() const
{
    return m_pState->m_pComparison != nullptr;
}

void CPreviewDlg::OnCompare()
{
    if (!m_pState->m_pDiagDoc)
        return;
    if (!m_pBeforeChooser)
        m_pBeforeChooser = std::make_unique<CBeforeFileChooser>();
    QString strPath;
    if (!m_pBeforeChooser->Choose(this, *m_pState, m_fnHistoryStore ? m_fnHistoryStore() : nullptr,
                                  FileChooser(), Messages(), &strPath))
        return;

    // The before file passes the print button's checks, as the after file did; the
    // message says that it is about the before file.
    CReportState before;
    before.m_strDiagFile = strPath;
    if (const int nMessage = LoadDiagnosisForPrint(before); nMessage != 0)
    {
        Messages().ShowFileMessage(StringId::MsgBeforeFile, nMessage);
        return;
    }
    auto pComparison = std::make_unique<CComparison>();
    pComparison->Build(*before.m_pDiagDoc, *m_pState->m_pDiagDoc);
    pComparison->m_strBeforeFile = strPath;
    m_pState->m_pComparison = std::move(pComparison);
    m_strBeforeNote = DiagnosisStopNote(*before.m_pDiagDoc);
    ShowNewDocument();
}

void CPreviewDlg::OnUncompare()
{
    if (!IsComparing())
        return;
    m_pState->m_pComparison.reset();
    m_strBeforeNote.clear();
    ShowNewDocument();
}
