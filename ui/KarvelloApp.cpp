#include "KarvelloApp.h"

#include "KarvelloDlg.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTranslator>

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
    if (m_pQtTranslator)
        return true;
    auto pTranslator = std::make_unique<QTranslator>();
    if (!pTranslator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    installTranslator(pTranslator.get());
    m_pQtTranslator = std::move(pTranslator);
    return true;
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
