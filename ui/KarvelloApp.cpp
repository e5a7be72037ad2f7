#include "KarvelloApp.h"

#include "KarvelloDlg.h"
#include "ProgramLocale.h"
#include "ReportFonts.h"

#include <QIcon>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int nSize : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/karvello-%1.png").arg(nSize), QSize(nSize, nSize));
    return icon;
}

namespace
{
// Set for the application object's start only: a program started from this one keeps the
// platform the user gave it.
bool s_bPlatformChosen = false;

// Before the application object exists: on Windows the desktop program draws the report,
// its preview, print and PDF, with the same platform and font engine as karvello-report,
// so that the pages and the PDFs' fonts come out the same (with the system's GDI engine a
// PDF would embed, for a face without a bold of its own, the emboldened outlines of the
// title for all its text). A platform the user names (-platform, QT_QPA_PLATFORM) stays.
int& ChooseDrawingPlatform(int& argc)
{
#ifdef _WIN32
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        s_bPlatformChosen = qputenv("QT_QPA_PLATFORM", ReportDrawingPlatform());
#endif
    return argc;
}
} // namespace

CKarvelloApp::CKarvelloApp(int& argc, char** argv) : QApplication(ChooseDrawingPlatform(argc), argv)
{
    if (s_bPlatformChosen)
    {
        qunsetenv("QT_QPA_PLATFORM");
        s_bPlatformChosen = false;
    }
}

CKarvelloApp::~CKarvelloApp() = default;

CKarvelloApp* CKarvelloApp::Instance()
{
    return qobject_cast<CKarvelloApp*>(QCoreApplication::instance());
}

bool CKarvelloApp::SplitModuleDir(const QString& strExePath, QString* pstrDir)
{
    const qsizetype nSlash = strExePath.lastIndexOf(u'/');
    if (nSlash < 0)
        return false;
    // A program in the root folder gives the empty text, so that appending
    // "/CompanyInfo.cix" still names a file in the root.
    *pstrDir = strExePath.left(nSlash);
    return true;
}

QPrinter* CKarvelloApp::GetPrinterSettings()
{
    if (!m_pPrinterSettings)
    {
        // Seeded from the system's default printer; only our copy changes, so the
        // system's own settings stay as they are.
        m_pPrinterSettings = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPageLayout layout = m_pPrinterSettings->pageLayout();
        layout.setOrientation(QPageLayout::Portrait);
        layout.setPageSize(QPageSize(QPageSize::A4));
        m_pPrinterSettings->setPageLayout(layout);
    }
    return m_pPrinterSettings.get();
}

bool CKarvelloApp::LoadQtTranslations()
{
    if (!m_bLocaleInstalled)
    {
        m_bLocaleInstalled = true;
        m_bQtTranslated = InstallProgramLocale(this);
    }
    return m_bQtTranslated;
}

bool CKarvelloApp::StartApplication()
{
    if (!SplitModuleDir(QCoreApplication::applicationFilePath(), &m_strModuleDir))
        return false;

    LoadQtTranslations();
    GetPrinterSettings();
    setWindowIcon(ApplicationIcon());

    CKarvelloDlg dlg;
    dlg.exec();
    return false;
}
