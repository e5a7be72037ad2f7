/*
 * Runs the main window, which is at the same time the report state that printing and previewing
 * read from. Handlers that change bound texts first read the controls into the members, then
 * change them, then write them back; without the first step the refresh would overwrite what the
 * user has just typed. Messages, file choosing and printing go through replaceable services, with
 * the real ones made when first needed. The company file's path is looked up again before a print,
 * for the history and after the company dialog, since the file to use can change during a run.
 */
#include "KarvelloDlg.h"

#include "DialogPrinterChooser.h"
#include "EditCompanyInfoDlg.h"
#include "FileChooser.h"
#include "FileNames.h"
#include "HistoryDlg.h"
#include "HistoryOutbox.h"
#include "HistoryRecorder.h"
#include "KarvelloApp.h"
#include "MessageBoxSink.h"
#include "PreviewDlg.h"
#include "PrintBackend.h"
#include "PrintCommand.h"
#include "StringTable.h"
#include "SystemPrintBackend.h"
#include "VehicleFields.h"
#include "Version.h"
#include "XmlDocVehicleInfo.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QScreen>

namespace
{
// A control that is neither an edit nor a label gives an empty text, and so does a null pointer,
// because qobject_cast passes null through.
QString ControlText(QWidget* pWidget)
{
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
        return pEdit->text();
    if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
        return pLabel->text();
    return QString();
}

void SetControlText(QWidget* pWidget, const QString& strText)
{
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
        pEdit->setText(strText);
    else if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
        pLabel->setText(strText);
}

const QString kVehicleExt = QStringLiteral("vix");
const QString kVehicleFilterTail = QStringLiteral(" (*.vix)|*.vix||");

// The split of a remembered path into the save chooser's folder (with its trailing
// separator) and proposed name. The name loses only the ".vix" that the chooser adds back,
// so that confirming the proposal names the same file: "my.car.vix" proposes "my.car".
void SplitVehicleInfoPath(const QString& strPath, QString* pstrFolder, QString* pstrBaseName)
{
    // "/home/a/my.car.vix" splits into "/home/a/" and "my.car.vix". Without a separator the index
    // is -1, so the folder comes out empty and the whole text is the name.
    const qsizetype nSlash = strPath.lastIndexOf(u'/');
    *pstrFolder = strPath.left(nSlash + 1);
    *pstrBaseName = WithoutDefaultExtension(strPath.mid(nSlash + 1), kVehicleExt);
}
} // namespace

CKarvelloDlg::CKarvelloDlg(QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      m_hIcon(ApplicationIcon())
{
    // The controls must exist before the connections below, which look their buttons up by id.
    m_controls = BuildDialog(this, MainDialogTemplate());

    // Ties a button to a handler without arguments; the inner lambda drops the checked state that
    // clicked carries. The button must exist and be a QAbstractButton, as the cast's result is
    // used unchecked.
    const auto Connect = [this](int nId, void (CKarvelloDlg::*pfnHandler)())
    {
        auto* pButton = qobject_cast<QAbstractButton*>(GetDlgItem(nId));
        connect(pButton, &QAbstractButton::clicked, this, [this, pfnHandler] { (this->*pfnHandler)(); });
    };
    // Connected by hand because OnPrintReport takes parameters and returns a value, so it does not
    // fit the helper's pointer type. From the button it runs with an empty note and no comparison.
    connect(qobject_cast<QAbstractButton*>(GetDlgItem(MainDlgId::PrintReport)), &QAbstractButton::clicked,
            this, [this] { OnPrintReport(); });
    Connect(MainDlgId::PreviewReport, &CKarvelloDlg::OnPreviewReport);
    Connect(MainDlgId::History, &CKarvelloDlg::OnHistory);
    Connect(MainDlgId::BrowseDiagFile, &CKarvelloDlg::OnBrowseDiagFile);
    Connect(MainDlgId::ClearVehicleInfo, &CKarvelloDlg::OnClearVehicleInfo);
    Connect(MainDlgId::OpenVehicleInfo, &CKarvelloDlg::OnOpenVehicleInfo);
    Connect(MainDlgId::SaveVehicleInfo, &CKarvelloDlg::OnSaveVehicleInfo);
    Connect(MainDlgId::CompanyInfo, &CKarvelloDlg::OnCompanyInfo);
    // Exit ends the dialog as the close box does, without a question.
    connect(qobject_cast<QAbstractButton*>(GetDlgItem(DialogId::Cancel)), &QAbstractButton::clicked, this,
            &QDialog::reject);
}

CKarvelloDlg::~CKarvelloDlg()
{
    // Released here, before the dialog's own members and its bases are destroyed.
    m_pDiagDoc.reset();
}

void CKarvelloDlg::ExchangeData(bool bRead)
{
    // One table serves both directions, so a field added here is read and refreshed alike. A
    // refresh replaces whatever stands in the control, typed or not.
    const struct
    {
        int nId;
        QString* pstrMember;
    } arrBindings[] = {
        {MainDlgId::CustomerName, &m_strCustomerName},
        {MainDlgId::ChassisNumber, &m_strChassisNumber},
        {MainDlgId::DiagFile, &m_strDiagFile},
        {MainDlgId::VehicleModel, &m_strVehicleModel},
        {MainDlgId::RegistrationNumber, &m_strRegistrationNumber},
        {MainDlgId::VehicleMaker, &m_strVehicleMaker},
        {MainDlgId::VehicleName, &m_strVehicleName},
        {MainDlgId::Version, &m_strVersion},
    };
    for (const auto& binding : arrBindings)
    {
        QWidget* pControl = GetDlgItem(binding.nId);
        if (bRead)
            *binding.pstrMember = ControlText(pControl);
        else
            SetControlText(pControl, *binding.pstrMember);
    }
}

QString CKarvelloDlg::VersionLabel(const QString& strFileVersion)
{
    // A file version "2.1.0" gives "Ver.2.1.0".
    return strFileVersion.isEmpty() ? QStringLiteral("1.0") : QStringLiteral("Ver.") + strFileVersion;
}

QSize CKarvelloDlg::QueryDisplayDpi() const
{
    // Without a screen the base class's answer is used. The dots per inch can be fractional and
    // are rounded to whole numbers: 95.6 becomes 96.
    const QScreen* pScreen = screen();
    if (!pScreen)
        return CReportState::QueryDisplayDpi();
    return QSize(qRound(pScreen->logicalDotsPerInchX()), qRound(pScreen->logicalDotsPerInchY()));
}

void CKarvelloDlg::OnDialogInit()
{
    // Puts the members' starting texts into the controls, among them the "1.0" that stays in the
    // label when the program has no file version.
    ExchangeData(false);
    setWindowIcon(m_hIcon);

    const QString strFileVersion = ProgramFileVersion();
    if (!strFileVersion.isEmpty())
    {
        ExchangeData(true);
        m_strVersion = VersionLabel(strFileVersion);
        ExchangeData(false);
    }

    m_strCompanyInfoFile = CompanyInfoFiles().strLoad;

    CreateReportFonts();

    GetDlgItem(MainDlgId::CustomerName)->setFocus(Qt::OtherFocusReason);
}

void CKarvelloDlg::showEvent(QShowEvent* pEvent)
{
    if (!m_bInitialised)
    {
        // Set before the work starts, so that a show event arriving meanwhile does not begin it
        // again. Hiding and showing the dialog later leaves the typed texts alone.
        m_bInitialised = true;
        OnDialogInit();
    }
    QDialog::showEvent(pEvent);
}

bool CKarvelloDlg::FilterDialogKeys(QKeyEvent* pEvent)
{
    const int nKey = pEvent->key();
    // Qt reports the main key as Return and the one on the number pad as Enter, so both are named.
    return nKey == Qt::Key_Return || nKey == Qt::Key_Enter || nKey == Qt::Key_Escape;
}

void CKarvelloDlg::keyPressEvent(QKeyEvent* pEvent)
{
    // The focused control has seen the key already; the dialog's own handling of Enter
    // (default button) and Escape (close) is what is held back here.
    if (FilterDialogKeys(pEvent))
    {
        pEvent->accept();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

CMessageSink& CKarvelloDlg::Messages()
{
    // A sink that was set takes precedence even if the dialog has already made its own. The two
    // accessors below follow the same order.
    if (m_pMessages)
        return *m_pMessages;
    if (!m_pOwnMessages)
        m_pOwnMessages = std::make_unique<CMessageBoxSink>(this);
    return *m_pOwnMessages;
}

CFileChooser& CKarvelloDlg::FileChooser()
{
    if (m_pFileChooser)
        return *m_pFileChooser;
    if (!m_pOwnFileChooser)
        m_pOwnFileChooser = std::make_unique<CDialogFileChooser>(this);
    return *m_pOwnFileChooser;
}

CPrintBackend& CKarvelloDlg::PrintBackend()
{
    if (m_pPrintBackend)
        return *m_pPrintBackend;
    if (!m_pOwnPrintBackend)
    {
        // With the application object, the chooser works on the printer settings shared by the
        // whole run. Otherwise the dialog keeps a printer itself, declared ahead of the backend in
        // the class so that it is destroyed after the backend that points to it.
        CKarvelloApp* pApp = CKarvelloApp::Instance();
        if (!pApp)
        {
            m_pOwnPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        }
        m_pOwnPrintBackend = std::make_unique<CSystemPrintBackend>(std::make_unique<CDialogPrinterChooser>(
            pApp ? pApp->GetPrinterSettings() : m_pOwnPrinter.get(), this));
    }
    return *m_pOwnPrintBackend;
}

SCompanyInfoFiles CKarvelloDlg::CompanyInfoFiles() const
{
    const CKarvelloApp* pApp = CKarvelloApp::Instance();
    return LocateCompanyInfoFiles(pApp ? pApp->m_strModuleDir : QString());
}

std::shared_ptr<const SReportInput>
CKarvelloDlg::OnPrintReport(const QString& strToldNote, std::shared_ptr<const CComparison> pComparison)
{
    ExchangeData(true);
    // Asked anew: a save in the company dialog may have made the user's own file since.
    m_strCompanyInfoFile = CompanyInfoFiles().strLoad;
    // The dialog passes itself as the report state, which is why the controls had to be read and
    // the company file chosen first.
    return RunPrintCommand(*this, PrintBackend(), Messages(), strToldNote, std::move(pComparison));
}

void CKarvelloDlg::OnPreviewReport()
{
    ExchangeData(true);
    // Zero means the report can be shown; any other value is the id of the message that tells why
    // not.
    if (const int nMessage = LoadReportForPrint(*this); nMessage != 0)
    {
        Messages().ShowMessage(nMessage);
        return;
    }
    CPreviewDlg dlg(*this, this);
    dlg.SetDeviceQuery([this](QString* pstrPrinter, SDeviceCaps* pCaps)
                       { return PrintBackend().QueryProposedDevice(pstrPrinter, pCaps); });
    // Printing from the preview passes on the note already shown there and the comparison on
    // display. The reference to dlg holds because the command can only run while dlg exists.
    dlg.SetPrintCommand([this, &dlg](const SReportInput& shown)
                        { return OnPrintReport(dlg.StopNote(), shown.pComparison); });
    // 比較... offers earlier scans from the history this program records in.
    dlg.SetHistoryStore(
        []
        {
            CHistoryRecorder* pRecorder = ProgramHistoryRecorder();
            return pRecorder ? pRecorder->Store() : nullptr;
        });
    if (m_pMessages)
        dlg.SetMessageSink(m_pMessages);
    if (m_pFileChooser)
        dlg.SetFileChooser(m_pFileChooser);
    // Given by address, so the folder chosen in this preview is still known to the next one.
    dlg.SetPdfFolder(&m_strPdfFolder);
    // Laid out only after everything is set, and before the page count is asked for.
    dlg.Relayout();
    // A preview would show a report whose last pages no print can carry.
    if (dlg.HasTooManyPages())
    {
        Messages().ShowMessage(StringId::MsgTooManyPages);
        return;
    }
    dlg.exec();
}

void CKarvelloDlg::OnHistory()
{
    // Declared ahead of the dialog, which keeps a reference to it, and so destroyed after it.
    CHistoryStore store;
    // Three outcomes. A store that does not open ends the command unless records are waiting; one
    // that opens with a notice is listed, but nothing is sent to it; only one that opens without a
    // notice receives the waiting records.
    if (!store.Open(LocateHistory()))
    {
        Messages().ShowMessage(StringId::MsgHistoryUnavailable);
        // What waits to be sent is still shown, as waiting.
        if (ReadOutbox(HistoryOutboxFolder()).isEmpty())
            return;
    }
    else if (!store.Notice().isEmpty())
        Messages().ShowMessage(StringId::MsgHistoryNewerSchema);
    else
        SendOutbox(store, HistoryOutboxFolder());
    // The company file of a preview from the history is the one a print would read now.
    m_strCompanyInfoFile = CompanyInfoFiles().strLoad;

    // Made after the sending above, because the dialog reads the outbox just once, when it opens.
    CHistoryDlg dlg(store, *this, this);
    if (m_pMessages)
        dlg.SetMessageSink(m_pMessages);
    if (m_pFileChooser)
        dlg.SetFileChooser(m_pFileChooser);
    dlg.SetLoadVehicle(
        [this](const SHistoryRow& row)
        {
            // What was typed elsewhere (the diagnosis file) stays. The vehicle file opened
            // last holds another vehicle now: 保存... must not propose it, as after クリア.
            ExchangeData(true);
            SetVehicleFields(this, row);
            m_strVehicleInfoFile.clear();
            ExchangeData(false);
        });
    // Runs while the history dialog is open, so the preview takes that dialog as its parent. The
    // captured references to dlg and store stay valid, as both outlive the exec() below.
    dlg.SetPreview(
        [this, &dlg, &store](const SReportJob& job)
        {
            CPreviewDlg preview(job, &dlg);
            preview.SetDeviceQuery([this](QString* pstrPrinter, SDeviceCaps* pCaps)
                                   { return PrintBackend().QueryProposedDevice(pstrPrinter, pCaps); });
            preview.SetStoredReport(true);
            // Comparisons use the store already open here, not the recorder's as in the preview of
            // a new report.
            preview.SetHistoryStore([&store] { return &store; });
            if (m_pMessages)
                preview.SetMessageSink(m_pMessages);
            if (m_pFileChooser)
                preview.SetFileChooser(m_pFileChooser);
            preview.SetPdfFolder(&m_strPdfFolder);
            preview.Relayout();
            if (preview.HasTooManyPages())
            {
                Messages().ShowMessage(StringId::MsgTooManyPages);
                return;
            }
            preview.exec();
        });
    dlg.exec();
}

void CKarvelloDlg::OnBrowseDiagFile()
{
    SFileChooserRequest request;
    request.eMode = SFileChooserRequest::kOpen;
    request.strFilter = LoadString(StringId::FileKindDiagnosis) + QStringLiteral(" (*.xml)|*.xml||");
    request.strDefaultExt = QStringLiteral("xml");
    QString strPath;
    if (!FileChooser().ChooseFile(request, &strPath))
        return;
    // Read only after a file was chosen: cancelling leaves members and controls untouched, and
    // confirming changes the diagnosis file alone.
    ExchangeData(true);
    m_strDiagFile = strPath;
    ExchangeData(false);
}

void CKarvelloDlg::OnClearVehicleInfo()
{
    ExchangeData(true);
    // Forgotten along with the fields, so that the next save does not propose the file of the
    // vehicle just cleared.
    m_strVehicleInfoFile.clear();
    SetVehicleFields(this, SVehicleFields());
    ExchangeData(false);
}

void CKarvelloDlg::OnOpenVehicleInfo()
{
    SFileChooserRequest request;
    request.eMode = SFileChooserRequest::kOpen;
    request.strFilter = LoadString(StringId::FileKindVehicle) + kVehicleFilterTail;
    request.strDefaultExt = kVehicleExt;
    QString strPath;
    if (!FileChooser().ChooseFile(request, &strPath))
        return;

    CXmlDocVehicleInfo doc(strPath);
    // Loaded before anything in the dialog changes: after a failure the typed fields and the
    // remembered file are still the earlier ones.
    if (!doc.Load())
    {
        Messages().ShowMessage(StringId::MsgVehicleOpenFailed);
        return;
    }
    ExchangeData(true);
    SetVehicleFields(this, VehicleFieldsOf(doc));
    ExchangeData(false);
    m_strVehicleInfoFile = strPath;
}

void CKarvelloDlg::OnSaveVehicleInfo()
{
    SFileChooserRequest request;
    request.eMode = SFileChooserRequest::kSave;
    // With no file remembered, folder and name keep the request's defaults.
    if (!m_strVehicleInfoFile.isEmpty())
        SplitVehicleInfoPath(m_strVehicleInfoFile, &request.strInitialFolder, &request.strInitialName);
    request.strFilter = LoadString(StringId::FileKindVehicle) + kVehicleFilterTail;
    request.strDefaultExt = kVehicleExt;
    QString strPath;
    if (!FileChooser().ChooseFile(request, &strPath))
        return;

    // The fields travel from the controls to the members and from there into the document. Without
    // this read, the file would get the texts of the last exchange.
    ExchangeData(true);
    CXmlDocVehicleInfo doc(strPath);
    SetVehicleFields(&doc, VehicleFieldsOf(*this));
    // The new path is remembered only once the file is written; after a failure the next save
    // still proposes the earlier one.
    if (doc.Save())
        m_strVehicleInfoFile = strPath;
    else
        // Saying nothing here would let the user believe the data is kept.
        Messages().ShowMessage(StringId::MsgVehicleSaveFailed);
}

void CKarvelloDlg::OnCompanyInfo()
{
    CEditCompanyInfoDlg dlg(CompanyInfoFiles(), this);
    // Its own message box stands over it; a test's recorder hears its messages too.
    if (m_pMessages)
        dlg.SetMessageSink(m_pMessages);
    dlg.exec();
    // A first save of the user's own file changes what the next print reads.
    m_strCompanyInfoFile = CompanyInfoFiles().strLoad;
    ExchangeData(true);
    ExchangeData(false);
}
