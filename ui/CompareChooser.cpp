/*
 * Finds the before file for a comparison. Choose asks the history store for earlier scans of the
 * vehicle and, when there are some, shows them in a modal list dialog that ends with an entry for
 * choosing a file. A chosen scan is written into a temporary folder and its path is returned; the
 * file entry, or an empty list of scans, leads to the file chooser instead. The temporary folder
 * belongs to the CBeforeFileChooser object, so that object must outlive every use of a returned
 * path.
 */
#include "CompareChooser.h"

#include "FileChooser.h"
#include "HistoryDlg.h"
#include "MessageSink.h"
#include "ReportInput.h"
#include "StringTable.h"
#include "XmlDocDtc.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
// Earlier scans offered at most; a car seen more often than this is compared with recent ones.
constexpr int kMaxScans = 100;
// Negative, so it can never be mistaken for an index into the list of scans.
constexpr int kChooseFile = -1;
} // namespace

CCompareChooserDlg::CCompareChooserDlg(QList<SHistoryRow> arrScans, QWidget* pParent)
    : QDialog(pParent), m_arrScans(std::move(arrScans))
{
    setWindowTitle(LoadString(StringId::CompareChooserTitle));
    setObjectName(QStringLiteral("compareChooser"));

    auto* pLabel = new QLabel(LoadString(StringId::CompareChooserLabel), this);
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName(QStringLiteral("compareScans"));
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setHeaderLabels(
        {LoadString(StringId::HistoryColumnDiagnosisDate), LoadString(StringId::HistoryColumnCodes),
         LoadString(StringId::HistoryColumnPlate), LoadString(StringId::HistoryColumnIssued)});
    m_pList->setAccessibleName(LoadString(StringId::CompareChooserLabel));
    pLabel->setBuddy(m_pList);
    // Each row carries its index into m_arrScans, which is how ChosenScan gets back from the
    // selection to the scan. With three scans the rows carry 0, 1 and 2, and the file entry after
    // them carries -1.
    for (int i = 0; i < m_arrScans.size(); ++i)
    {
        const SHistoryRow& row = m_arrScans[i];
        auto* pItem =
            new QTreeWidgetItem(m_pList, {HistoryDiagnosisDateText(row), QString::number(row.nCodes),
                                          row.strRegistrationNumber, HistoryIssuedText(row)});
        pItem->setData(0, Qt::UserRole, i);
        pItem->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    auto* pFileItem = new QTreeWidgetItem(m_pList, {LoadString(StringId::CompareChooserFile)});
    pFileItem->setData(0, Qt::UserRole, kChooseFile);
    pFileItem->setFirstColumnSpanned(true);
    m_pList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The file entry has been added by now, so there is a first row even when the list of scans is
    // empty.
    m_pList->setCurrentItem(m_pList->topLevelItem(0));

    auto* pOk = new QPushButton(LoadString(StringId::CompareChooserOk), this);
    pOk->setObjectName(QStringLiteral("compareChooserOk"));
    pOk->setDefault(true);
    auto* pCancel = new QPushButton(LoadString(StringId::CompareChooserCancel), this);
    pCancel->setObjectName(QStringLiteral("compareChooserCancel"));
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pLabel);
    pLayout->addWidget(m_pList);
    pLayout->addLayout(pButtons);
    resize(560, 320);

    connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click chooses, as Enter does (Enter reaches the default button).
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    m_pList->setFocus();
}

// The pointer leads into the dialog's own list, so it is good only as long as the dialog lives.
const SHistoryRow* CCompareChooserDlg::ChosenScan() const
{
    const QTreeWidgetItem* pItem = m_pList->currentItem();
    // No current row counts as the file entry, so the caller falls back to the file chooser.
    const int nIndex = pItem ? pItem->data(0, Qt::UserRole).toInt() : kChooseFile;
    return nIndex >= 0 && nIndex < m_arrScans.size() ? &m_arrScans[nIndex] : nullptr;
}

// Defined here because the header only declares QTemporaryDir, and the unique_ptr needs the
// complete type to delete it.
CBeforeFileChooser::CBeforeFileChooser() = default;
CBeforeFileChooser::~CBeforeFileChooser() = default;

bool CBeforeFileChooser::Choose(QWidget* pParent, const SReportInput& input, CHistoryStore* pStore,
                                CFileChooser& files, CMessageSink& messages, QString* pstrPath)
{
    QList<SHistoryRow> arrEarlier;
    // The document shown supplies both the vehicle key and the date that earlier scans are
    // measured against, so without it the history is not asked.
    if (pStore && pStore->IsOpen() && input.pDiagDoc)
    {
        // A history that cannot answer leaves the file chooser, as without one.
        const CXmlDocDtc& after = *input.pDiagDoc;
        if (!pStore->ListEarlier(HistoryVehicleKey(after.m_strVIN, input.vehicle.strChassisNumber),
                                 after.m_strCreationDate, kMaxScans, &arrEarlier))
            arrEarlier.clear();
    }
    if (!arrEarlier.isEmpty())
    {
        CCompareChooserDlg dlg(arrEarlier, pParent);
        // Cancelling ends the whole choice; the file chooser does not open after it, and *pstrPath
        // is left alone.
        if (dlg.exec() != QDialog::Accepted)
            return false;
        if (const SHistoryRow* pScan = dlg.ChosenScan())
        {
            // Created with the first stored scan chosen and reused by later calls, so paths
            // returned earlier stay good. Its destructor removes the folder with all the scans in
            // it.
            if (!m_pDir)
                m_pDir = std::make_unique<QTemporaryDir>();
            // A folder per scan: two scans may have come in files of the same name.
            const QString strFolder = m_pDir->filePath(QString::number(pScan->nId));
            SHistoryRow row;
            QString strError;
            // mkpath also succeeds when the folder is already there, so the same scan can be
            // chosen again. A scan with id 42 goes into the subfolder "42". An invalid temporary
            // folder, a failed mkpath and a failed write all end in an empty path, told below with
            // one message.
            const QString strPath = m_pDir->isValid() && QDir().mkpath(strFolder)
                                        ? WriteStoredScan(*pStore, pScan->nId, strFolder, &row, &strError)
                                        : QString();
            if (strPath.isEmpty())
            {
                messages.ShowMessage(StringId::MsgHistoryNotFound);
                return false;
            }
            *pstrPath = strPath;
            return true;
        }
    }

    // Reached when no earlier scan was offered or when the file entry was chosen.
    SFileChooserRequest request;
    request.eMode = SFileChooserRequest::kOpen;
    request.strFilter = LoadString(StringId::FileKindDiagnosis) + QStringLiteral(" (*.xml)|*.xml||");
    request.strDefaultExt = QStringLiteral("xml");
    // Start in the folder of the after file when there is a document.
    request.strInitialFolder =
        QFileInfo(input.pDiagDoc ? input.pDiagDoc->m_strFilePath : QString()).absolutePath();
    return files.ChooseFile(request, pstrPath);
}
