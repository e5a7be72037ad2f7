#include "Commands.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <dlfcn.h>

// The program itself: --help, --version, dump, set and compare --json run here; every
// command that draws runs in the drawing part.
namespace
{
int g_nArgc = 0;
char** g_ppszArgv = nullptr;

// Beside this program (the build tree), else where the installation puts it relative to
// the program's folder.
QString FindDrawingPart()
{
    const QString strDir =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
    for (const QString& strCandidate :
         {strDir + QStringLiteral("/" KARVELLO_DRAWING_PART),
          strDir + QStringLiteral("/" KARVELLO_DRAWING_PART_DIR "/" KARVELLO_DRAWING_PART)})
        if (QFileInfo::exists(strCandidate))
            return strCandidate;
    return QString();
}
} // namespace

int RunDrawingPart()
{
    const QString strPath = FindDrawingPart();
    if (strPath.isEmpty())
    {
        PrintError(QStringLiteral("cannot find the drawing part " KARVELLO_DRAWING_PART
                                  " beside the program or in " KARVELLO_DRAWING_PART_DIR));
        return 1;
    }
    void* hPart = dlopen(QFile::encodeName(strPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!hPart)
    {
        PrintError(QStringLiteral("cannot load %1: %2").arg(strPath, QString::fromLocal8Bit(dlerror())));
        return 1;
    }
    using FMain = int (*)(int, char**);
    auto pfnMain = reinterpret_cast<FMain>(dlsym(hPart, "KarvelloReportMain"));
    if (!pfnMain)
    {
        PrintError(QStringLiteral("%1 is not the drawing part of this program").arg(strPath));
        return 1;
    }
    // Left loaded: Qt's libraries that it brought in run their own clean-up at exit.
    return pfnMain(g_nArgc, g_ppszArgv);
}

std::unique_ptr<QCoreApplication> MakeApplication(bool bDraws, int& argc, char** argv)
{
    // The commands that draw never get here: they run in the drawing part.
    Q_ASSERT(!bDraws);
    (void)bDraws;
    return std::make_unique<QCoreApplication>(argc, argv);
}

int RunRender(const QStringList&)
{
    return RunDrawingPart();
}
int RunLayout(const QStringList&)
{
    return RunDrawingPart();
}
int RunPrint(const QStringList&)
{
    return RunDrawingPart();
}
int RunMail(const QStringList&)
{
    return RunDrawingPart();
}
int RunHistory(const QStringList&)
{
    return RunDrawingPart();
}
int RunComparePrevious(const QStringList&)
{
    return RunDrawingPart();
}
int RunSetWithImage(const QStringList&)
{
    return RunDrawingPart();
}

// The program issues no report and never reads the history: both are the drawing part's.
void InstallHistoryRecording() {}
void UninstallHistoryRecording() {}
// compare --previous runs in the drawing part (RunComparePrevious).
bool FindPreviousScanFile(const CXmlDocDtc&, const QString&, QTemporaryDir&, QString*)
{
    Q_ASSERT(false);
    PrintError(QStringLiteral("compare: --previous is read by the drawing part"));
    return false;
}
int RunCompareReport(const QCommandLineParser&, const QStringList&, int)
{
    return RunDrawingPart();
}
// Every set that names an image runs in the drawing part (RunSetWithImage).
bool ReadLogoImage(CXmlDocCompanyInfo&, const QString&, QString* pstrError)
{
    Q_ASSERT(false);
    if (pstrError)
        *pstrError = QStringLiteral("images are read by the drawing part");
    return false;
}

int main(int argc, char** argv)
{
    g_nArgc = argc;
    g_ppszArgv = argv;
    return RunReportTool(argc, argv);
}
