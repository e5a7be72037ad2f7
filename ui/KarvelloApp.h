#pragma once

#include <QApplication>
#include <QString>

#include <memory>

class QIcon;
class QPrinter;

// The application icon, drawn at the sizes window managers ask for.
QIcon ApplicationIcon();

// The application object: notes the executable's folder, holds the application's
// printer settings (portrait A4 until the user picks otherwise in a print dialog) and
// runs the main dialog modally. Nothing is stored when it ends.
class CKarvelloApp : public QApplication
{
    Q_OBJECT

public:
    CKarvelloApp(int& argc, char** argv);
    ~CKarvelloApp() override;

    // The running application object; null when the application is not a CKarvelloApp.
    static CKarvelloApp* Instance();

    // Prepares the application, runs the main dialog until it closes and returns false:
    // the program then ends.
    bool StartApplication();

    // The executable's folder from its full path, without a trailing separator; false
    // when the path holds no separator.
    static bool SplitModuleDir(const QString& strExePath, QString* pstrDir);

    // The application's printer settings, shared by every print dialog of the run. The
    // first call seeds them from the system's default printer and presets portrait A4.
    QPrinter* GetPrinterSettings();

    // Makes Qt's own dialogs, buttons and questions, sizes, dates and file kinds Japanese,
    // like the program's own texts, whatever the session's language (InstallProgramLocale),
    // once. False where Qt's translation is not installed; Qt's texts then stay English.
    bool LoadQtTranslations();

    // Folder of the program's executable, without a trailing separator; empty until
    // StartApplication sets it. Unless this folder makes the program an installed one,
    // the company information file lives there while the folder can be written
    // (LocateCompanyInfoFiles).
    QString m_strModuleDir;

private:
    std::unique_ptr<QPrinter> m_pPrinterSettings;
    bool m_bLocaleInstalled = false;
    bool m_bQtTranslated = false;
};
