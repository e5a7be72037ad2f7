#include "CompanyInfoPlace.h"

#include <QFileInfo>

// Where the program keeps its company file follows from the place of its folder alone,
// the same on every platform; only the places themselves are the platform's.
SCompanyInfoFiles LocateCompanyInfoFiles(const QString& strProgramDir)
{
    const QString strUser = UserCompanyInfoFile();
    const QString strBeside = strProgramDir + QStringLiteral("/CompanyInfo.cix");
    switch (ProgramPlace(strProgramDir))
    {
    case EProgramPlace::kOwnFolder:
        return {strBeside, strBeside, false};
    case EProgramPlace::kReadOnlyFolder:
        return {QFileInfo::exists(strUser) ? strUser : strBeside, strUser, true};
    case EProgramPlace::kInstalled:
        break;
    }
    return {QFileInfo::exists(strUser) ? strUser : SiteCompanyInfoFile(), strUser, true};
}
