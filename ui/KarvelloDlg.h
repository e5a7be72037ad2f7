#pragma once

#include "CompanyInfoPlace.h"
#include "DialogBuilder.h"
#include "ReportState.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <memory>

class CFileChooser;
class CMessageSink;
class CPrintBackend;
class QKeyEvent;
class QPrinter;

// The main dialog: the vehicle fields, the diagnosis file and the buttons of every
// command. It is the report state the renderer and the print job work on, so what the
// user typed reaches the report once the controls are read.
class CKarvelloDlg : public QDialog, public CReportState
{
    Q_OBJECT

public:
    explicit CKarvelloDlg(QWidget* pParent = nullptr);
    ~CKarvelloDlg() override;

    // Moves the eight bound texts between the controls and the members: bRead takes
    // each control's text into its member (read the controls), otherwise each member's
    // text is put into its control (refresh the controls).
    void ExchangeData(bool bRead);

    // The control with a template id; null when there is none.
    QWidget* GetDlgItem(int nId) const { return m_controls.Item(nId); }

    // Where the commands turn to; the real ones unless a test gives its own. The dialog
    // does not own what is given here.
    void SetPrintBackend(CPrintBackend* pBackend) { m_pPrintBackend = pBackend; }
    void SetMessageSink(CMessageSink* pMessages) { m_pMessages = pMessages; }
    void SetFileChooser(CFileChooser* pChooser) { m_pFileChooser = pChooser; }

    // The display's resolution, from the screen the dialog is on.
    QSize QueryDisplayDpi() const override;

    // Button handlers. 印刷... reads the controls, asks anew for the company file and runs
    // the print command. strToldNote: a note on the diagnosis file that the user sees
    // already (the preview's), which the print command does not ask about again;
    // pComparison: the preview's comparison, printed in place of the results. Returns the
    // report as the command read it.
    std::shared_ptr<const SReportInput>
    OnPrintReport(const QString& strToldNote = QString(),
                  std::shared_ptr<const CComparison> pComparison = nullptr);
    // Runs the print button's checks, then shows the report in the print preview.
    void OnPreviewReport();
    // 履歴...: the recorded reports in 「診断履歴」.
    void OnHistory();
    void OnBrowseDiagFile();
    void OnClearVehicleInfo();
    void OnOpenVehicleInfo();
    void OnSaveVehicleInfo();
    void OnCompanyInfo();

    // The version label's text for a file version: "Ver." and the version, or "1.0"
    // when there is none.
    static QString VersionLabel(const QString& strFileVersion);

    QIcon m_hIcon;
    QString m_strVersion = QStringLiteral("1.0");
    // Vehicle information file last opened or saved; the save chooser proposes it.
    QString m_strVehicleInfoFile;
    // Folder of the PDF saved last in this run; the preview's save chooser opens there.
    QString m_strPdfFolder;

protected:
    // Runs once, when the dialog is first shown: version label, company file path,
    // report fonts, focus on the first field.
    virtual void OnDialogInit();
    // True for a key that must go no further: Enter and Escape neither press a button
    // nor close the dialog.
    bool FilterDialogKeys(QKeyEvent* pEvent);

    void showEvent(QShowEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    // The company information files of the program's folder, as the moment's choice.
    SCompanyInfoFiles CompanyInfoFiles() const;
    CMessageSink& Messages();
    CFileChooser& FileChooser();
    CPrintBackend& PrintBackend();

    CDialogControls m_controls;
    bool m_bInitialised = false;

    CPrintBackend* m_pPrintBackend = nullptr;
    CMessageSink* m_pMessages = nullptr;
    CFileChooser* m_pFileChooser = nullptr;
    // The real services, made on first use.
    std::unique_ptr<QPrinter> m_pOwnPrinter; // only without the application object
    std::unique_ptr<CPrintBackend> m_pOwnPrintBackend;
    std::unique_ptr<CMessageSink> m_pOwnMessages;
    std::unique_ptr<CFileChooser> m_pOwnFileChooser;
};
