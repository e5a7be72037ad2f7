#pragma once

#include "CompanyInfoPlace.h"
#include "DialogBuilder.h"
#include "FileSave.h"
#include "XmlDocCompanyInfo.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <memory>

class CFileChooser;
class CMessageSink;

// Edits the company block of the report, kept in the company information file: reads
// the file when it opens and writes it on OK, to the same file or, for an installed
// program, to the user's own one. Enter presses OK; Escape and Cancel close without
// writing.
class CEditCompanyInfoDlg : public QDialog
{
    Q_OBJECT

public:
    CEditCompanyInfoDlg(const SCompanyInfoFiles& files, QWidget* pParent = nullptr);
    // Reads and writes the one file.
    CEditCompanyInfoDlg(const QString& strCompanyInfoFile, QWidget* pParent = nullptr);
    ~CEditCompanyInfoDlg() override;

    // Moves the eight texts between the edits and the members (bRead: from the edits).
    void ExchangeData(bool bRead);
    // The document's eight values and logo into the members, then into the controls.
    void CopyFromDocument(const CXmlDocCompanyInfo& doc);
    // The edits into the members, then the members into the document's eight values and
    // logo.
    void CopyToDocument(CXmlDocCompanyInfo& doc);

    QWidget* GetDlgItem(int nId) const { return m_controls.Item(nId); }
    // Where a failed save is told; the application's message box unless a test gives
    // its own. Not owned.
    void SetMessageSink(CMessageSink* pMessages) { m_pMessages = pMessages; }
    // The chooser of ロゴ...; Qt's file dialog unless a test gives its own. Not owned.
    void SetFileChooser(CFileChooser* pChooser) { m_pFileChooser = pChooser; }

    void OnClickedOk();
    // ロゴ...: a PNG or JPEG becomes the logo, scaled down to the stored size.
    void OnChooseLogo();
    // ロゴ削除: no logo.
    void OnRemoveLogo();

    QString m_strCompanyName;
    QString m_strPerson;
    QString m_strZipCode;
    QString m_strAddress;
    QString m_strTel;
    QString m_strFax;
    QString m_strEMail;
    QString m_strTester;
    QByteArray m_arrLogoPng; // the logo as stored, PNG; empty for none
    CXmlDocCompanyInfo m_docCompanyInfo;
    QString m_strCompanyInfoFile;     // read when the dialog opens
    QString m_strCompanyInfoSaveFile; // written on OK
    bool m_bMakeSaveFolder = false;

protected:
    // Runs once, when the dialog is first shown: loads the file and fills the edits.
    virtual void OnDialogInit();
    void showEvent(QShowEvent* pEvent) override;

private:
    CMessageSink& Messages();
    // Shows m_arrLogoPng in the preview box.
    void ShowLogo();

    CDialogControls m_controls;
    CFileChooser* m_pFileChooser = nullptr;
    std::unique_ptr<CFileChooser> m_pOwnFileChooser;
    std::unique_ptr<CMessageSink> m_pOwnMessages;
    bool m_bInitialised = false;
    CMessageSink* m_pMessages = nullptr;
    // The file OK writes, as it was when the dialog read its values: a change since (by
    // another seat, or karvello-report set) is asked about before it is written over.
    SCurrentFile m_fileAtOpen;
};
