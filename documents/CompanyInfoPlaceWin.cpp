#include "CompanyInfoPlace.h"

#include "KnownFolders.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace
{
const QString s_strSubPath = QStringLiteral("/Karvello/CompanyInfo.cix");

// The folder as the system would compare it: absolute, links resolved where it exists,
// without a trailing slash, in one case (Windows paths ignore it).
QString ComparableDir(const QString& strDir)
{
    const QString strCanonical = QFileInfo(strDir).canonicalFilePath();
    QString strPath =
        QDir::cleanPath(strCanonical.isEmpty() ? QFileInfo(strDir).absoluteFilePath() : strCanonical);
    while (strPath.size() > 3 && strPath.endsWith(u'/'))
        strPath.chop(1);
    return strPath.toCaseFolded();
}

// True when strProgramDir is under the Program Files folder, where an installer puts the
// program and users may not write.
bool IsUnderProgramFiles(const QString& strProgramDir)
{
    const QString strSystemDir = KnownFolderPath(EKnownFolder::ProgramFiles);
    if (strSystemDir.isEmpty() || strProgramDir.isEmpty())
        return false;
    const QString strProgram = ComparableDir(strProgramDir);
    const QString strSystem = ComparableDir(strSystemDir);
    return strProgram == strSystem || strProgram.startsWith(strSystem + u'/');
}
} // namespace

// An installed program never writes beside itself, whatever rights the user running it
// has (an administrator could).
EProgramPlace ProgramPlace(const QString& strProgramDir)
{
    if (IsUnderProgramFiles(strProgramDir))
        return EProgramPlace::kInstalled;
    return FolderMayBeWritten(strProgramDir) ? EProgramPlace::kOwnFolder : EProgramPlace::kReadOnlyFolder;
}

QString UserCompanyInfoFile()
{
    return KnownFolderPath(EKnownFolder::RoamingAppData) + s_strSubPath;
}

QStringList SiteCompanyInfoCandidates()
{
    return {KnownFolderPath(EKnownFolder::ProgramData) + s_strSubPath};
}

QString SiteCompanyInfoFile()
{
    return SiteCompanyInfoCandidates().first();
}

bool FolderMayBeWritten(const QString& strDir)
{
    const QString strFolder = strDir.isEmpty() ? QDir::rootPath() : strDir;
    const DWORD nAttributes = ::GetFileAttributesW(WidePath(strFolder).c_str());
    if (nAttributes == INVALID_FILE_ATTRIBUTES || !(nAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // The access control lists decide, and only the system can read them as it applies
    // them: a file is made there and goes again when its handle closes.
    for (int nTry = 0; nTry < 16; ++nTry)
    {
        const QString strProbe = strFolder + QStringLiteral("/.karvello-probe-%1-%2")
                                                 .arg(::GetCurrentProcessId())
                                                 .arg(::GetTickCount64() + nTry);
        const HANDLE h = ::CreateFileW(
            WidePath(strProbe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE)
        {
            ::CloseHandle(h);
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

// The new folders take the access rights their parent hands down (the profile's are the
// user's own, ProgramData's let everyone read): the POSIX mode has no say here.
bool CreateFolderOfFile(const QString& strFile, mode_t /*nMode*/)
{
    const QString strDir = QFileInfo(strFile).absolutePath();
    if (QFileInfo(strDir).isDir())
        return true;
    if (QFileInfo(strDir).isRoot())
        return false; // a drive that is not there
    if (!CreateFolderOfFile(strDir))
        return false;
    return ::CreateDirectoryW(WidePath(strDir).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}
