#include "KarvelloApp.h"

#include "KarvelloDlg.h"
#include "ProgramLocale.h"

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

CKarvelloApp::CKarvelloApp(int& argc, char** argv) : QApplication(argc, argv) {}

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
