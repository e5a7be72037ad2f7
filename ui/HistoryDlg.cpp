#include "HistoryDlg.h"

#include "FileChooser.h"
#include "FileSave.h"
#include "HistoryOutbox.h"
#include "MessageBoxSink.h"
#include "PrintCommand.h"
#include "ReportState.h"
#include "StringTable.h"
#include "VehicleFields.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{
// An empty key means that the row names no vehicle to look up; OnSelectionChanged then shows no
// bars.
QString VehicleKeyOf(const SHistoryRow& row)
{
    return HistoryVehicleKey(row.strVIN, row.strChassisNumber);
}
} // namespace

CCodeBarsWidget::CCodeBarsWidget(QWidget* pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("historyBars"));
    // The title, the tallest bar's count, some bar and the dates: kept on a small screen too.
    setMinimumHeight(fontMetrics().height() * 5);
}

// Takes the bars in the order in which they are to be drawn, left to right; the widget does not
// sort them. An empty list leaves just the title.
void CCodeBarsWidget::SetBars(QList<SBar> arrBars)
{
    m_arrBars = std::move(arrBars);
    update();
}

QSize CCodeBarsWidget::sizeHint() const
{
    return {400, 130};
}

double CCodeBarsWidget::SlotWidth() const
{
    return m_arrBars.isEmpty() ? 0.0 : double(std::max(1, width() - 8)) / double(m_arrBars.size());
}

int CCodeBarsWidget::SlotLeft(int i) const
{
    return 4 + static_cast<int>(i * SlotWidth());
}

QList<CCodeBarsWidget::SDateLabel> CCodeBarsWidget::DateLabels() const
{
    QList<SDateLabel> arrLabels;
    if (m_arrBars.isEmpty())
        return arrLabels;
    const QFontMetrics metrics(font());
    const int nLabelWidth = metrics.horizontalAdvance(QStringLiteral("0000/00/00"));
    const int nGap = metrics.averageCharWidth();
    // Every nStep-th bar gets its date, so that neighbouring dates stay apart.
    const int nStep =
        std::max(1, static_cast<int>(std::ceil((nLabelWidth + nGap) / std::max(0.001, SlotWidth()))));
    const int nSlot = std::max(1, static_cast<int>(SlotWidth()));
    int nFree = 0; // where the next date may start
    for (int i = 0; i < m_arrBars.size(); i += nStep)
    {
        // Centred under its bar, and kept inside the picture at both ends.
        const int nLeft =
            std::clamp(SlotLeft(i) + nSlot / 2 - nLabelWidth / 2, 0, std::max(0, width() - nLabelWidth));
        if (nLeft < nFree)
            continue;
        nFree = nLeft + nLabelWidth + nGap;
        const QString strKey = HistoryDateKey(m_arrBars[i].strDate);
        arrLabels.append(
            {i,
             strKey.isEmpty() ? m_arrBars[i].strDate.left(10) : QString(strKey.left(10)).replace(u'-', u'/'),
             nLeft, nLabelWidth});
    }
    return arrLabels;
}

void CCodeBarsWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QFontMetrics metrics(font());
    painter.drawText(QRect(4, 2, width() - 8, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     LoadString(StringId::HistoryBarsTitle));
    if (m_arrBars.isEmpty())
        return;
    int nMax = 1;
    for (const SBar& bar : m_arrBars)
        nMax = std::max(nMax, bar.nCodes);
    const int nTop = metrics.height() * 2 + 4;
    const int nBottom = height() - metrics.height() - 4;
    const int nSlot = std::max(1, static_cast<int>(SlotWidth()));
    const int nBarWidth = std::clamp(nSlot * 2 / 3, 1, 48);
    // A count above a bar only where it fits beside the next one.
    const bool bCounts = nSlot >= metrics.horizontalAdvance(QStringLiteral("00"));
    for (int i = 0; i < m_arrBars.size(); ++i)
    {
        const SBar& bar = m_arrBars[i];
        const int nX = SlotLeft(i) + (nSlot - nBarWidth) / 2;
        const int nHeight = (nBottom - nTop) * bar.nCodes / nMax;
        const QRect rectBar(nX, nBottom - nHeight, nBarWidth, nHeight);
        painter.fillRect(rectBar, bar.bSelected ? palette().highlight() : palette().mid());
        if (bCounts || bar.bSelected)
            painter.drawText(
                QRect(nX - 10, nBottom - nHeight - metrics.height(), nBarWidth + 20, metrics.height()),
                Qt::AlignCenter, QString::number(bar.nCodes));
    }
    for (const SDateLabel& label : DateLabels())
        painter.drawText(QRect(label.nLeft, nBottom + 2, label.nWidth, metrics.height()), Qt::AlignCenter,
                         label.strText);
}

CHistoryDlg::CHistoryDlg(CHistoryStore& store, const CReportState& mainState, QWidget* pParent)
    : QDialog(pParent), m_store(store), m_mainState(mainState),
      m_arrWaiting(ReadOutbox(HistoryOutboxFolder()))
{
    setWindowTitle(LoadString(StringId::HistoryTitle));
    setObjectName(QStringLiteral("historyDialog"));

    auto* pSearchLabel = new QLabel(LoadString(StringId::HistorySearch), this);
    m_pSearch = new QLineEdit(this);
    m_pSearch->setObjectName(QStringLiteral("historySearch"));
    m_pSearch->setClearButtonEnabled(true);
    pSearchLabel->setBuddy(m_pSearch);

    // The clear button is heard by what it does, not as a nameless button.
    if (auto* pClear = m_pSearch->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
    {
        pClear->setText(LoadString(StringId::NameClearSearch));
        pClear->setToolTip(LoadString(StringId::NameClearSearch));
    }
    for (QToolButton* pButton : m_pSearch->findChildren<QToolButton*>())
        pButton->setAccessibleName(LoadString(StringId::NameClearSearch));

    m_pModel = new CHistoryListModel(this);
    m_pList = new QTableView(this);
    m_pList->setObjectName(QStringLiteral("historyList"));
    m_pList->setModel(m_pModel);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next control; the arrow keys move inside it.
    m_pList->setTabKeyNavigation(false);
    // One line a row: a long text is cut short (and read whole in its tooltip).
    m_pList->setWordWrap(false);
    m_pList->setTextElideMode(Qt::ElideRight);
    m_pList->verticalHeader()->hide();
    m_pList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pList->verticalHeader()->setDefaultSectionSize(m_pList->fontMetrics().lineSpacing() + 8);
    m_pList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_pList->horizontalHeader()->setStretchLastSection(true);
    {
        const QFontMetrics metrics(m_pList->font());
        m_pList->setColumnWidth(CHistoryListModel::kCustomer, metrics.averageCharWidth() * 16);
        m_pList->setColumnWidth(CHistoryListModel::kVehicle, metrics.averageCharWidth() * 24);
        QFont fontPending = m_pList->font();
        fontPending.setItalic(true);
        m_pModel->SetPendingFont(fontPending);
    }

    m_pLimitNote = new QLabel(this);
    m_pLimitNote->setObjectName(QStringLiteral("historyLimitNote"));
    m_pLimitNote->hide();

    m_pBars = new CCodeBarsWidget(this);
    // A screen reader hears the list and the picture by what they show.
    m_pList->setAccessibleName(LoadString(StringId::HistoryTitle));
    m_pBars->setAccessibleName(LoadString(StringId::HistoryBarsTitle));

    const auto MakeButton = [this](int nText, const char* pszName)
    {
        auto* pButton = new QPushButton(LoadString(nText), this);
        pButton->setObjectName(QString::fromLatin1(pszName));
        pButton->setAutoDefault(false);
        return pButton;
    };
    m_pPreviewButton = MakeButton(StringId::HistoryPreview, "historyPreview");
    m_pCompareButton = MakeButton(StringId::HistoryComparePrevious, "historyCompare");
    m_pLoadButton = MakeButton(StringId::HistoryLoadVehicle, "historyLoadVehicle");
    m_pSaveButton = MakeButton(StringId::HistorySaveFile, "historySaveFile");
    QPushButton* pClose = MakeButton(StringId::HistoryClose, "historyClose");

    auto* pButtons = new QHBoxLayout;
    for (QPushButton* pButton : {m_pPreviewButton, m_pCompareButton, m_pLoadButton, m_pSaveButton})
        pButtons->addWidget(pButton);
    pButtons->addStretch();
    pButtons->addWidget(pClose);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pSearchLabel);
    pLayout->addWidget(m_pSearch);
    pLayout->addWidget(m_pList, 3);
    pLayout->addWidget(m_pLimitNote);
    pLayout->addWidget(m_pBars, 1);
    pLayout->addLayout(pButtons);
    resize(900, 560);
    FitToScreen();

    connect(m_pSearch, &QLineEdit::textChanged, this, &CHistoryDlg::Search);
    connect(m_pList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CHistoryDlg::OnSelectionChanged);
    connect(m_pList, &QAbstractItemView::activated, this, [this] { OnPreview(); });
    // Enter after typing shows the report found, as Enter in the list does.
    connect(m_pSearch, &QLineEdit::returnPressed, this, &CHistoryDlg::OnPreview);
    connect(m_pPreviewButton, &QPushButton::clicked, this, &CHistoryDlg::OnPreview);
    connect(m_pCompareButton, &QPushButton::clicked, this, &CHistoryDlg::OnComparePrevious);
    connect(m_pLoadButton, &QPushButton::clicked, this, &CHistoryDlg::OnLoadVehicle);
    connect(m_pSaveButton, &QPushButton::clicked, this, &CHistoryDlg::OnSaveFile);
    connect(pClose, &QPushButton::clicked, this, &QDialog::reject);

    Search(QString());
    m_pSearch->setFocus();
}

CHistoryDlg::~CHistoryDlg() = default;

void CHistoryDlg::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    // The clerk starts typing a plate at once.
    m_pSearch->setFocus(Qt::OtherFocusReason);
}

// A sink that was set from outside wins; otherwise a message box sink is made on first use and
// kept for the dialog's life.
CMessageSink& CHistoryDlg::Messages()
{
    if (m_pMessages)
        return *m_pMessages;
    if (!m_pOwnMessages)
        m_pOwnMessages = std::make_unique<CMessageBoxSink>(this);
    return *m_pOwnMessages;
}

const QList<SHistoryRow>& CHistoryDlg::Rows() const
{
    return m_pModel->Rows();
}

void CHistoryDlg::Search(const QString& strText)
{
    SHistoryQuery query;
    query.strAny = strText.trimmed();
    // A space typed between the parts of a plate finds nothing new.
    if (m_bSearched && query.strAny == m_strSearched)
        return;
    m_bSearched = true;
    m_strSearched = query.strAny;
    // One more than is shown, to know that there are more.
    query.nLimit = kListLimit + 1;
    // What waits in the outbox first, as it is newer than anything stored; it is there
    // even when the store is away.
    QList<SHistoryRow> arrRows = PendingRows(m_arrWaiting, query);
    QList<SHistoryRow> arrStored;
    if (m_store.IsOpen() && m_store.List(query, &arrStored))
    {
        const bool bMore = arrStored.size() > kListLimit;
        if (bMore)
            arrStored.resize(kListLimit);
        arrRows += arrStored;
        m_pLimitNote->setText(LoadString(StringId::TextHistoryLimited).arg(arrRows.size()));
        m_pLimitNote->setVisible(bMore);
    }
    m_pModel->SetRows(std::move(arrRows));
    FitColumns();
    if (m_pModel->rowCount() > 0)
        m_pList->selectRow(0); // which shows its bars
    else
        OnSelectionChanged();
}

void CHistoryDlg::FitColumns()
{
    // Only the rows found are measured, and only where the text varies: the times have one
    // form, the other columns keep the width they were given.
    const QFontMetrics metrics(m_pList->font());
    const QFontMetrics header(m_pList->horizontalHeader()->font());
    const int nPad = metrics.averageCharWidth() * 2;
    const QString strTime = QStringLiteral("0000/00/00 00:00");
    const bool bPending = !Rows().isEmpty() && Rows().first().bPending;
    const struct
    {
        int nColumn;
        QString strFixed; // the widest text, when the column's texts share one form
    } kColumns[] = {
        {CHistoryListModel::kIssued,
         bPending ? LoadString(StringId::TextHistoryPending) + u' ' + strTime : strTime},
        {CHistoryListModel::kDiagnosisDate, strTime},
        {CHistoryListModel::kPlate, {}},
        {CHistoryListModel::kVin, {}},
        {CHistoryListModel::kCodes, {}},
    };
    for (const auto& column : kColumns)
    {
        int nWidth =
            header.horizontalAdvance(m_pModel->headerData(column.nColumn, Qt::Horizontal).toString()) + nPad;
        if (!column.strFixed.isEmpty())
            nWidth = std::max(nWidth, metrics.horizontalAdvance(column.strFixed) + nPad);
        else
            for (int nRow = 0; nRow < m_pModel->rowCount(); ++nRow)
                nWidth = std::max(nWidth, TextWidth(metrics, m_pModel->Text(nRow, column.nColumn)) + nPad);
        // Grown, never shrunk, as the user types: the columns do not jump about.
        if (!m_bColumnsFitted || nWidth > m_pList->columnWidth(column.nColumn))
            m_pList->setColumnWidth(column.nColumn, nWidth);
    }
    m_bColumnsFitted = true;
}

int CHistoryDlg::TextWidth(const QFontMetrics& metrics, const QString& strText)
{
    // Typing narrows the list to rows it showed before: each text is measured once.
    if (m_mapTextWidth.size() > 50000)
        m_mapTextWidth.clear();
    auto it = m_mapTextWidth.constFind(strText);
    if (it == m_mapTextWidth.constEnd())
        it = m_mapTextWidth.insert(strText, metrics.horizontalAdvance(strText));
    return *it;
}

void CHistoryDlg::FitToScreen()
{
    const QWidget* pParent = parentWidget();
    QScreen* pScreen = pParent ? pParent->screen() : screen();
    if (!pScreen)
        return;
    // Room for the window's frame and title bar, which the window manager adds.
    const QSize sizeRoom = pScreen->availableGeometry().size() - QSize(16, 48);
    resize(size().boundedTo(sizeRoom).expandedTo(minimumSizeHint().boundedTo(sizeRoom)));
}

const SHistoryRow* CHistoryDlg::SelectedRow() const
{
    const QModelIndexList arrSelected = m_pList->selectionModel()->selectedRows();
    if (arrSelected.isEmpty() || arrSelected.first().row() >= Rows().size())
        return nullptr;
    return &Rows()[arrSelected.first().row()];
}

void CHistoryDlg::OnSelectionChanged()
{
    const SHistoryRow* pRow = SelectedRow();
    // A waiting record's file is not in the store yet: only its vehicle fields serve.
    const bool bStored = pRow && !pRow->bPending;
    for (QPushButton* pButton : {m_pPreviewButton, m_pCompareButton, m_pSaveButton})
        pButton->setEnabled(bStored);
    m_pLoadButton->setEnabled(pRow != nullptr);
    QList<CCodeBarsWidget::SBar> arrBars;
    if (pRow && !VehicleKeyOf(*pRow).isEmpty())
    {
        SHistoryQuery query;
        query.strVehicleKey = VehicleKeyOf(*pRow);
        query.nLimit = 200;
        QList<SHistoryRow> arrScans = PendingRows(m_arrWaiting, query);
        QList<SHistoryRow> arrStored;
        if (m_store.IsOpen() && m_store.List(query, &arrStored))
            arrScans += arrStored;
        // One bar per scan, not per print of it: the newest issue of each file stands.
        QStringList arrSeen;
        for (const SHistoryRow& scan : arrScans)
        {
            if (arrSeen.contains(scan.strSha256))
                continue;
            arrSeen.append(scan.strSha256);
            arrBars.append({scan.strDiagnosisDate, scan.nCodes, scan.strSha256 == pRow->strSha256});
        }
        std::stable_sort(arrBars.begin(), arrBars.end(),
                         [](const CCodeBarsWidget::SBar& a, const CCodeBarsWidget::SBar& b)
                         { return HistoryDateKey(a.strDate) < HistoryDateKey(b.strDate); });
    }
    m_pBars->SetBars(arrBars);
}

SReportJob CHistoryDlg::MakeJob(const SHistoryRow& row, qint64 nBeforeId)
{
    // The stored bytes go through the same checks and loader as any file, under their
    // recorded name, in a folder that lives as long as the preview can save its PDF.
    const auto WriteStored = [this](qint64 nId, SHistoryRow* pRow) -> QString
    {
        auto pDir = std::make_shared<QTemporaryDir>();
        QString strError;
        const QString strPath =
            pDir->isValid() ? WriteStoredScan(m_store, nId, pDir->path(), pRow, &strError) : QString();
        if (!strPath.isEmpty())
            m_arrTempDirs.append(pDir);
        return strPath;
    };

    // Read as the print button reads its files, into documents of their own.
    const auto LoadStored = [&](qint64 nId) -> std::unique_ptr<CXmlDocDtc>
    {
        SHistoryRow stored;
        const QString strPath = WriteStored(nId, &stored);
        std::unique_ptr<CXmlDocDtc> pDoc;
        if (strPath.isEmpty() || LoadDiagnosisChecked(strPath, &pDoc) != 0)
            return nullptr;
        return pDoc;
    };
    std::unique_ptr<CXmlDocDtc> pDoc = LoadStored(row.nId);
    if (!pDoc)
        return {};
    std::shared_ptr<CComparison> pComparison;
    if (nBeforeId > 0)
    {
        const std::unique_ptr<CXmlDocDtc> pBefore = LoadStored(nBeforeId);
        if (!pBefore)
            return {};
        pComparison = std::make_shared<CComparison>();
        pComparison->Build(*pBefore, *pDoc);
        pComparison->m_strBeforeFile = pBefore->m_strFilePath;
    }

    auto pInput = std::make_shared<SReportInput>();
    pInput->vehicle = static_cast<const SVehicleFields&>(row);
    pInput->pDiagDoc = std::move(pDoc);
    pInput->pCompanyInfo = LoadCompanyForReport(m_mainState.m_strCompanyInfoFile);
    pInput->pComparison = std::move(pComparison);
    return {std::move(pInput), MakeReportFonts(), m_mainState.QueryDisplayDpi()};
}

void CHistoryDlg::OnPreview()
{
    const SHistoryRow* pRow = SelectedRow();
    if (!pRow || pRow->bPending || !m_fnPreview)
        return;
    const SReportJob job = MakeJob(*pRow, 0);
    if (!job.pInput)
    {
        Messages().ShowMessage(StringId::MsgHistoryNotFound);
        return;
    }
    m_fnPreview(job);
}

void CHistoryDlg::OnComparePrevious()
{
    const SHistoryRow* pRow = SelectedRow();
    if (!pRow || pRow->bPending || !m_fnPreview)
        return;
    qint64 nBefore = 0;
    if (!m_store.FindPrevious(VehicleKeyOf(*pRow), pRow->strDiagnosisDate, &nBefore))
    {
        Messages().ShowMessage(StringId::MsgHistoryNoPrevious);
        return;
    }
    const SReportJob job = MakeJob(*pRow, nBefore);
    if (!job.pInput)
    {
        Messages().ShowMessage(StringId::MsgHistoryNotFound);
        return;
    }
    m_fnPreview(job);
}

// Works for waiting records too, since the row itself carries the vehicle fields and the store is
// not asked.
void CHistoryDlg::OnLoadVehicle()
{
    const SHistoryRow* pRow = SelectedRow();
    if (!pRow || !m_fnLoadVehicle)
        return;
    // The callback runs before the dialog closes, while the row it is handed is still in the list.
    m_fnLoadVehicle(*pRow);
    accept();
}

// Fetches the record before asking for a name, so the user is not sent through the file chooser
// for a file that cannot be read.
void CHistoryDlg::OnSaveFile()
{
    const SHistoryRow* pRow = SelectedRow();
    if (!pRow || pRow->bPending)
        return;
    SHistoryRow row;
    QByteArray baStored;
    if (!m_store.Fetch(pRow->nId, &row, &baStored))
    {
        Messages().ShowMessage(StringId::MsgHistoryNotFound);
        return;
    }
    SFileChooserRequest request;
    request.eMode = SFileChooserRequest::kSave;
    request.strFilter = LoadString(StringId::FileKindDiagnosis) + QStringLiteral(" (*.xml)|*.xml||");
    request.strDefaultExt = QStringLiteral("xml");
    // Only the last extension is dropped, and the chooser adds it back: "scan.2.xml" is proposed
    // as "scan.2".
    request.strInitialName = QFileInfo(row.strFileName).completeBaseName();
    if (!m_pFileChooser && !m_pOwnFileChooser)
        m_pOwnFileChooser = std::make_unique<CDialogFileChooser>(this);
    CFileChooser& chooser = m_pFileChooser ? *m_pFileChooser : *m_pOwnFileChooser;
    QString strPath;
    if (!chooser.ChooseFile(request, &strPath))
        return;
    // Through the program's one save path: a failure leaves an older file as it was.
    if (!SaveFileData(strPath, baStored))
        Messages().ShowMessage(StringId::MsgHistoryFileSaveFailed);
}
