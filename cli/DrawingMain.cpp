#include "Commands.h"

#include "CompanyLogo.h"

#include <QGuiApplication>

std::unique_ptr<QCoreApplication> MakeApplication(bool bDraws, int& argc, char** argv)
{
    if (!bDraws)
        return std::make_unique<QCoreApplication>(argc, argv);
    // A headless tool: fonts and painting work without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

int RunComparePrevious(const QStringList& arrArgs)
{
    // The history is read before the comparison's own start: the application comes first.
    StartApplication(true);
    return RunCompare(arrArgs);
}

int RunSetWithImage(const QStringList& arrArgs)
{
    // Reading an image draws nothing: the application is the program's own kind.
    StartApplication(false);
    return RunSet(arrArgs);
}

bool ReadLogoImage(CXmlDocCompanyInfo& doc, const QString& strPath, QString* pstrError)
{
    return SetLogoFile(doc, strPath, pstrError);
}

// The drawing part's entry: the whole tool, with every command's own code.
extern "C" __attribute__((visibility("default"))) int KarvelloReportMain(int argc, char** argv)
{
    return RunReportTool(argc, argv);
}

#ifdef KARVELLO_REPORT_WHOLE
// The tool as one program (the sanitizer build): every command runs here.
int main(int argc, char** argv)
{
    return RunReportTool(argc, argv);
}
#endif
