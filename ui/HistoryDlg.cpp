#include "HistoryDlg.h"

#include "FileChooser.h"
#include "FileSave.h"
#include "HistoryOutbox.h"
#include "MessageBoxSink.h"
#include "PrintCommand.h"
#include "ReportState.h"
#include "StringTable.h"
#include "VehicleFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
QString VehicleKeyOf(const SHistoryRow& row)
{
    return HistoryVehicleKey(row.strVIN, row.strChassisNumber);
}
} // namespace

QString HistoryIssuedText(const SHistoryRow& row)
{
    const QDateTime time = QDateTime::fromString(row.strIssuedAt, Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")) : row.strIssuedAt;
}

namespace
{
QString IssuedAsText(const SHistoryRow& row)
{
    return row.strTarget.isEmpty() ? row.strIssuedAs : row.strIssuedAs + QStringLiteral(": ") + row.strTarget;
}
} // namespace

CCodeBarsWidget::CCodeBarsWidget(QWidget* pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("historyBars"));
    setMinimumHeight(110);
}

void CCodeBarsWidget::SetBars(QList<SBar> arrBars)
{
    m_arrBars = std::move(arrBars);
    update();
}

QSize CCodeBarsWidget::sizeHint() const
{
    return {400, 130};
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
    const int nSlot = std::max(1, (width() - 8) / static_cast<int>(m_arrBars.size()));
    const int nBarWidth = std::clamp(nSlot * 2 / 3, 2, 48);
    for (int i = 0; i < m_arrBars.size(); ++i)
    {
        const SBar& bar = m_arrBars[i];
        const int nX = 4 + i * nSlot + (nSlot - nBarWidth) / 2;
        const int nHeight = (nBottom - nTop) * bar.nCodes / nMax;
        const QRect rectBar(nX, nBottom - nHeight, nBarWidth, nHeight);
        painter.fillRect(rectBar, bar.bSelected ? palette().highlight() : palette().mid());
        painter.drawText(
            QRect(nX - 10, nBottom - nHeight - metrics.height(), nBarWidth + 20, metrics.height()),
            Qt::AlignCenter, QString::number(bar.nCodes));
        if (nSlot >= metrics.horizontalAdvance(QStringLiteral("00/00/00")))
            painter.drawText(QRect(4 + i * nSlot, nBottom + 2, nSlot, metrics.height()), Qt::AlignCenter,
                             bar.strDate.left(10));
    }
}

CHistoryDlg::CHistoryDlg(CHistoryStore& store, CReportState& mainState, QWidget* pParent)
    : QDialog(pParent), m_store(store), m_mainState(mainState), m_strOutbox(HistoryOutboxFolder())
{
    setWindowTitle(LoadString(StringId::HistoryTitle));
    setObjectName(QStringLiteral("historyDialog"));

    auto* pSearchLabel = new QLabel(LoadString(StringId::HistorySearch), this);
    m_pSearch = new QLineEdit(this);
    m_pSearch->setObjectName(QStringLiteral("historySearch"));
    m_pSearch->setClearButtonEnabled(true);
    pSearchLabel->setBuddy(m_pSearch);

    m_pList = new QTableWidget(this);
    m_pList->setObjectName(QStringLiteral("historyList"));
    m_pList->setColumnCount(8);
    m_pList->setHorizontalHeaderLabels(
        {LoadString(StringId::HistoryColumnIssued), LoadString(StringId::HistoryColumnDiagnosisDate),
         LoadString(StringId::HistoryColumnCustomer), LoadString(StringId::HistoryColumnPlate),
         LoadString(StringId::HistoryColumnVin), LoadString(StringId::HistoryColumnVehicle),
         LoadString(StringId::HistoryColumnCodes), LoadString(StringId::HistoryColumnIssuedAs)});
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->verticalHeader()->hide();
    m_pList->horizontalHeader()->setStretchLastSection(true);
    // The times, the plate, the VIN and the count are read whole, never cut short.
    for (int nColumn : {0, 1, 3, 4, 6})
        m_pList->horizontalHeader()->setSectionResizeMode(nColumn, QHeaderView::ResizeToContents);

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
    pLayout->addWidget(m_pBars, 1);
    pLayout->addLayout(pButtons);
    resize(900, 560);

    connect(m_pSearch, &QLineEdit::textChanged, this, &CHistoryDlg::Search);
    connect(m_pList, &QTableWidget::itemSelectionChanged, this, &CHistoryDlg::OnSelectionChanged);
    connect(m_pList, &QTableWidget::cellActivated, this, [this] { OnPreview(); });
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

CMessageSink& CHistoryDlg::Messages()
{
    if (m_pMessages)
        return *m_pMessages;
    if (!m_pOwnMessages)
        m_pOwnMessages = std::make_unique<CMessageBoxSink>(this);
    return *m_pOwnMessages;
}

void CHistoryDlg::Search(const QString& strText)
{
    SHistoryQuery query;
    query.strAny = strText.trimmed();
    query.nLimit = 500;
    // What waits in the outbox first, as it is newer than anything stored; it is there
    // even when the store is away.
    m_arrRows = PendingRows(m_strOutbox, query);
    QList<SHistoryRow> arrStored;
    if (m_store.IsOpen() && m_store.List(query, &arrStored))
        m_arrRows += arrStored;
    m_pList->setRowCount(static_cast<int>(m_arrRows.size()));
    for (int i = 0; i < m_arrRows.size(); ++i)
    {
        const SHistoryRow& row = m_arrRows[i];
        const QString strIssued =
            row.bPending ? LoadString(StringId::TextHistoryPending) + u' ' + HistoryIssuedText(row)
                         : HistoryIssuedText(row);
        const QString arrTexts[] = {
            strIssued,  row.strDiagnosisDate, row.strCustomerName,         row.strRegistrationNumber,
            row.strVIN, row.VehicleText(),    QString::number(row.nCodes), IssuedAsText(row)};
        for (int nColumn = 0; nColumn < 8; ++nColumn)
        {
            auto* pItem = new QTableWidgetItem(arrTexts[nColumn]);
            if (row.bPending)
            {
                QFont font = pItem->font();
                font.setItalic(true);
                pItem->setFont(font);
            }
            m_pList->setItem(i, nColumn, pItem);
        }
    }
    if (!m_arrRows.isEmpty())
        m_pList->selectRow(0);
    OnSelectionChanged();
}

const SHistoryRow* CHistoryDlg::SelectedRow() const
{
    const int nRow = m_pList->currentRow();
    const QList<QTableWidgetItem*> arrSelected = m_pList->selectedItems();
    if (arrSelected.isEmpty() || nRow < 0 || nRow >= m_arrRows.size())
        return nullptr;
    return &m_arrRows[nRow];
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
        QList<SHistoryRow> arrScans = PendingRows(m_strOutbox, query);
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

std::unique_ptr<CReportState> CHistoryDlg::MakeState(const SHistoryRow& row, qint64 nBeforeId)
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

    auto pState = std::make_unique<CReportState>();
    SHistoryRow stored;
    pState->m_strDiagFile = WriteStored(row.nId, &stored);
    if (pState->m_strDiagFile.isEmpty() || LoadDiagnosisForPrint(*pState) != 0)
        return nullptr;
    pState->CreateReportFonts();
    pState->SetDisplayDpi(m_mainState.QueryDisplayDpi());
    pState->m_strCompanyInfoFile = m_mainState.m_strCompanyInfoFile;
    pState->m_docCompanyInfo.m_strFilePath = pState->m_strCompanyInfoFile;
    pState->m_docCompanyInfo.Load();
    SetVehicleFields(pState.get(), row);
    if (nBeforeId > 0)
    {
        CReportState before;
        SHistoryRow beforeRow;
        before.m_strDiagFile = WriteStored(nBeforeId, &beforeRow);
        if (before.m_strDiagFile.isEmpty() || LoadDiagnosisForPrint(before) != 0)
            return nullptr;
        auto pComparison = std::make_unique<CComparison>();
        pComparison->Build(*before.m_pDiagDoc, *pState->m_pDiagDoc);
        pComparison->m_strBeforeFile = before.m_strDiagFile;
        pState->m_pComparison = std::move(pComparison);
    }
    return pState;
}

void CHistoryDlg::OnPreview()
{
    const SHistoryRow* pRow = SelectedRow();
    if (!pRow || pRow->bPending || !m_fnPreview)
        return;
    std::unique_ptr<CReportState> pState = MakeState(*pRow, 0);
    if (!pState)
    {
        Messages().ShowMessage(StringId::MsgHistoryNotFound);
        return;
    }
    m_fnPreview(*pState);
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
    std::unique_ptr<CReportState> pState = MakeState(*pRow, nBefore);
    if (!pState)
    {
        Messages().ShowMessage(StringId::MsgHistoryNotFound);
        return;
    }
    m_fnPreview(*pState);
}

void CHistoryDlg::OnLoadVehicle()
{
    const SHistoryRow* pRow = SelectedRow();
    if (!pRow || !m_fnLoadVehicle)
        return;
    m_fnLoadVehicle(*pRow);
    accept();
}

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
