/*
 * Runs the company information dialog: it fills the edits and the logo preview from one file and
 * writes them to a possibly different one on OK. The values pass through three places, the
 * controls, the members and m_docCompanyInfo; ExchangeData moves the texts between the first two,
 * and the CopyFromDocument and CopyToDocument pair links them with the document. Loading waits for
 * the first show event, which also records the state of the file to be written, so that OK can ask
 * before replacing a file that has changed since. Logo changes stay in memory until OK.
 */
#include "EditCompanyInfoDlg.h"

#include "CompanyLogo.h"
#include "FileChooser.h"
#include "MessageBoxSink.h"
#include "StringTable.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

CEditCompanyInfoDlg::CEditCompanyInfoDlg(const QString& strCompanyInfoFile, QWidget* pParent)
    : CEditCompanyInfoDlg(SCompanyInfoFiles{strCompanyInfoFile, strCompanyInfoFile}, pParent)
{
}

CEditCompanyInfoDlg::CEditCompanyInfoDlg(const SCompanyInfoFiles& files, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      m_strCompanyInfoFile(files.strLoad), m_strCompanyInfoSaveFile(files.strSave),
      m_bMakeSaveFolder(files.bMakeFolder)
{
    // The controls have to be built first: GetDlgItem finds nothing before m_controls is filled.
    // The lookups below are not checked for null, so the template must hold each of these ids as a
    // push button.
    const SDialogTemplate& tmpl = CompanyInfoDialogTemplate();
    m_controls = BuildDialog(this, tmpl);
    // This dialog keeps the standard dialog keys: Enter presses the focused button, and OK
    // when the focus is in a field.
    for (int nId : std::initializer_list<int>{DialogId::Ok, DialogId::Cancel, CompanyDlgId::ChooseLogo,
                                              CompanyDlgId::RemoveLogo})
        qobject_cast<QPushButton*>(GetDlgItem(nId))->setAutoDefault(true);
    connect(qobject_cast<QAbstractButton*>(GetDlgItem(DialogId::Ok)), &QAbstractButton::clicked, this,
            &CEditCompanyInfoDlg::OnClickedOk);
    connect(qobject_cast<QAbstractButton*>(GetDlgItem(DialogId::Cancel)), &QAbstractButton::clicked, this,
            &QDialog::reject);
    connect(qobject_cast<QAbstractButton*>(GetDlgItem(CompanyDlgId::ChooseLogo)), &QAbstractButton::clicked,
            this, &CEditCompanyInfoDlg::OnChooseLogo);
    connect(qobject_cast<QAbstractButton*>(GetDlgItem(CompanyDlgId::RemoveLogo)), &QAbstractButton::clicked,
            this, &CEditCompanyInfoDlg::OnRemoveLogo);
    ShowLogo();
    // The template places the dialog against its owner's client area, not centred on it;
    // it still stays whole on the screen when the owner stands near an edge.
    if (pParent)
    {
        // The template's position is in dialog units, so it is scaled with the units of the font
        // this dialog was really given.
        QPoint pt = pParent->mapToGlobal(m_controls.m_units.MapPoint(tmpl.x, tmpl.y));
        if (const QScreen* pScreen = pParent->screen())
        {
            const QRect rectFree = pScreen->availableGeometry();
            // size() is the client area alone; the frame's room is added so that the title bar and
            // borders stay on the screen too.
            const QSize sizeOuter = size() + kWindowFrameRoom;
            // On a screen from 0 to 1919, a client width of 400 makes 416 with the frame, so x may
            // be at most 1920 - 416 = 1504. The inner max matters when the window is wider than
            // the screen: the upper bound would fall below the lower one, which std::clamp does
            // not allow. The left edge wins then.
            pt.setX(std::clamp(pt.x(), rectFree.left(),
                               std::max(rectFree.left(), rectFree.right() + 1 - sizeOuter.width())));
            pt.setY(std::clamp(pt.y(), rectFree.top(),
                               std::max(rectFree.top(), rectFree.bottom() + 1 - sizeOuter.height())));
        }
        move(pt);
    }
}

CEditCompanyInfoDlg::~CEditCompanyInfoDlg() = default;

// One table serves both directions, so a field added to it is both shown and read back. The logo
// is not part of it.
void CEditCompanyInfoDlg::ExchangeData(bool bRead)
{
    const struct
    {
        int nId;
        QString* pstrMember;
    } arrBindings[] = {
        {CompanyDlgId::CompanyName, &m_strCompanyName},
        {CompanyDlgId::Person, &m_strPerson},
        {CompanyDlgId::ZipCode, &m_strZipCode},
        {CompanyDlgId::Address, &m_strAddress},
        {CompanyDlgId::Tel, &m_strTel},
        {CompanyDlgId::Fax, &m_strFax},
        {CompanyDlgId::EMail, &m_strEMail},
        {CompanyDlgId::Tester, &m_strTester},
    };
    for (const auto& binding : arrBindings)
    {
        auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(binding.nId));
        if (bRead)
            *binding.pstrMember = pEdit->text();
        else
            pEdit->setText(*binding.pstrMember);
    }
}

void CEditCompanyInfoDlg::CopyFromDocument(const CXmlDocCompanyInfo& doc)
{
    m_strCompanyName = doc.m_strName;
    m_strPerson = doc.m_strPerson;
    m_strZipCode = doc.m_strZipCode;
    m_strAddress = doc.m_strAddress;
    m_strTel = doc.m_strTel;
    m_strFax = doc.m_strFax;
    m_strEMail = doc.m_strEMail;
    m_strTester = doc.m_strTester;
    m_arrLogoPng = doc.LogoPng();
    ExchangeData(false);
    ShowLogo();
}

// The edits are read first; otherwise the members would put their older values into the document
// in place of what was typed.
void CEditCompanyInfoDlg::CopyToDocument(CXmlDocCompanyInfo& doc)
{
    ExchangeData(true);
    doc.m_strName = m_strCompanyName;
    doc.m_strPerson = m_strPerson;
    doc.m_strZipCode = m_strZipCode;
    doc.m_strAddress = m_strAddress;
    doc.m_strTel = m_strTel;
    doc.m_strFax = m_strFax;
    doc.m_strEMail = m_strEMail;
    doc.m_strTester = m_strTester;
    if (m_arrLogoPng.isEmpty())
        doc.ClearLogo();
    else
        doc.SetLogoPng(m_arrLogoPng);
}

// A sink that was set wins, even when the dialog has already made its own. The own message box
// sink is made at the first message and kept for later ones.
CMessageSink& CEditCompanyInfoDlg::Messages()
{
    if (m_pMessages)
        return *m_pMessages;
    if (!m_pOwnMessages)
        m_pOwnMessages = std::make_unique<CMessageBoxSink>(this);
    return *m_pOwnMessages;
}

// Bytes that do not decode as PNG clear the preview just as an empty logo does, but m_arrLogoPng
// itself is not changed here. The image is fitted into the box with its proportions kept: 400 by
// 100 in a box of 200 by 80 becomes 200 by 50.
void CEditCompanyInfoDlg::ShowLogo()
{
    auto* pPreview = qobject_cast<QLabel*>(GetDlgItem(CompanyDlgId::LogoPreview));
    QImage image;
    if (!m_arrLogoPng.isEmpty())
        image.loadFromData(m_arrLogoPng, "PNG");
    if (image.isNull())
        pPreview->clear();
    else
        pPreview->setPixmap(QPixmap::fromImage(
            image.scaled(pPreview->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void CEditCompanyInfoDlg::OnChooseLogo()
{
    if (!m_pFileChooser && !m_pOwnFileChooser)
        m_pOwnFileChooser = std::make_unique<CDialogFileChooser>(this);
    CFileChooser& chooser = m_pFileChooser ? *m_pFileChooser : *m_pOwnFileChooser;
    SFileChooserRequest request;
    request.eMode = SFileChooserRequest::kOpen;
    request.strFilter =
        LoadString(StringId::FileKindImage) + QStringLiteral(" (*.png *.jpg *.jpeg)|*.png;*.jpg;*.jpeg||");
    QString strPath;
    if (!chooser.ChooseFile(request, &strPath))
        return;
    // The image goes through a scratch document, so a file that cannot be used touches neither
    // m_arrLogoPng nor m_docCompanyInfo.
    CXmlDocCompanyInfo scaled;
    if (!SetLogoFile(scaled, strPath))
    {
        // The logo shown stays as it was.
        Messages().ShowMessage(StringId::MsgImageOpenFailed);
        return;
    }
    m_arrLogoPng = scaled.LogoPng();
    ShowLogo();
}

void CEditCompanyInfoDlg::OnRemoveLogo()
{
    // The empty array is what later makes CopyToDocument clear the logo in the document.
    m_arrLogoPng.clear();
    ShowLogo();
}

void CEditCompanyInfoDlg::OnDialogInit()
{
    ExchangeData(false);
    m_docCompanyInfo.m_strFilePath = m_strCompanyInfoFile;
    // Recorded before the load, so that a change arriving between the two steps still counts as a
    // change on OK. It is the file to be written that is recorded, which need not be the one
    // loaded.
    m_fileAtOpen = ReadCurrentFile(m_strCompanyInfoSaveFile);
    // Whatever the load left is shown: nothing on first use, before the file exists.
    m_docCompanyInfo.Load();
    CopyFromDocument(m_docCompanyInfo);
    GetDlgItem(CompanyDlgId::CompanyName)->setFocus(Qt::OtherFocusReason);
}

void CEditCompanyInfoDlg::showEvent(QShowEvent* pEvent)
{
    // A dialog can be shown more than once, for instance after being hidden; loading again would
    // overwrite what the user has typed. Starting from here and not from the constructor also lets
    // an override of OnDialogInit run.
    if (!m_bInitialised)
    {
        m_bInitialised = true;
        OnDialogInit();
    }
    QDialog::showEvent(pEvent);
}

void CEditCompanyInfoDlg::OnClickedOk()
{
    // いいえ keeps the dialog open with what was typed, so nothing is lost either way.
    if (ReadCurrentFile(m_strCompanyInfoSaveFile) != m_fileAtOpen &&
        !Messages().Ask(StringId::MsgCompanyChangedOnDisk))
        return;
    CopyToDocument(m_docCompanyInfo);
    // The document still carries the path it was loaded from, and Save takes no path of its own,
    // so the target is set before saving.
    m_docCompanyInfo.m_strFilePath = m_strCompanyInfoSaveFile;
    // The folder is made only when the caller asked for it, and a folder that cannot be made skips
    // the save and counts as a failed one.
    if ((m_bMakeSaveFolder && !CreateFolderOfFile(m_strCompanyInfoSaveFile)) || !m_docCompanyInfo.Save())
    {
        // Closing here would lose the typed values; the user can retry or cancel.
        Messages().ShowMessage(StringId::MsgCompanySaveFailed);
        return;
    }
    ExchangeData(true);
    // Reached only after a successful save, so an accepted dialog means that the file was written.
    accept();
}
