/*
 * Runs the report tool through RunProcess, with its path and the examples folder fixed at compile
 * time by macros.
 */
#include "ToolRun.h"

QString ReportToolPath()
{
    return QStringLiteral(KARVELLO_REPORT_EXE);
}

SProcessResult RunTool(const QStringList& arrArgs, const SProcessPlace& place, int nTimeoutMs)
{
    return RunProcess(ReportToolPath(), arrArgs, nTimeoutMs, place);
}

QString Example(const char* pszName)
{
    // The macro must be a string literal to join with "/".
    return QStringLiteral(KARVELLO_EXAMPLES "/") + QString::fromUtf8(pszName);
}

QStringList SampleArgs()
{
    return {Example("sample-diagnosis.xml"), QStringLiteral("--vehicle"), Example("sample-vehicle.vix"),
            QStringLiteral("--company"), Example("CompanyInfo.cix")};
}
