#pragma once

#include "CompanyInfoPlace.h"
#include "DialogBuilder.h"
#include "XmlDocCompanyInfo.h"

#include <QDialog>
#include <QString>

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
    // The document's eight values into the members, then into the edits.
    void CopyFromDocument(const CXmlDocCompanyInfo& doc);
    // The edits into the members, then the members into the document's eight values.
    void CopyToDocument(CXmlDocCompanyInfo& doc);

    QWidget* GetDlgItem(int nId) const { return m_controls.Item(nId); }
    // Where a failed save is told; the application's message box unless a test gives
    // its own. Not owned.
    void SetMessageSink(CMessageSink* pMessages) { m_pMessages = pMessages; }

    void OnClickedOk();

    QString m_strCompanyName;
    QString m_strPerson;
    QString m_strZipCode;
    QString m_strAddress;
    QString m_strTel;
    QString m_strFax;
    QString m_strEMail;
    QString m_strTester;
    CXmlDocCompanyInfo m_docCompanyInfo;
    QString m_strCompanyInfoFile;     // read when the dialog opens
    QString m_strCompanyInfoSaveFile; // written on OK
    bool m_bMakeSaveFolder = false;

protected:
    // Runs once, when the dialog is first shown: loads the file and fills the edits.
    virtual void OnDialogInit();
    void showEvent(QShowEvent* pEvent) override;

private:
    CDialogControls m_controls;
    bool m_bInitialised = false;
    CMessageSink* m_pMessages = nullptr;
};
