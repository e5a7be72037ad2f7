#include "CompanyInfoPlace.h"

#include "XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KARVELLO_SYSTEM_BINDIR
#define KARVELLO_SYSTEM_BINDIR ""
#endif

namespace
{
const QString s_strFileName = QStringLiteral("CompanyInfo.cix");
const QString s_strSubPath = QStringLiteral("/karvello/CompanyInfo.cix");

// The folder with its symbolic links resolved, or as written when it does not exist.
QString ResolvedDir(const QString& strDir)
{
    const QString strCanonical = QFileInfo(strDir).canonicalFilePath();
    return strCanonical.isEmpty() ? QDir::cleanPath(strDir) : strCanonical;
}
} // namespace

QString SystemProgramDir()
{
    return QString::fromUtf8(KARVELLO_SYSTEM_BINDIR);
}

bool IsSystemProgramDir(const QString& strProgramDir, const QString& strSystemDir)
{
    if (strSystemDir.isEmpty() || strProgramDir.isEmpty())
        return false;
    return ResolvedDir(strProgramDir) == ResolvedDir(strSystemDir);
}

QString UserCompanyInfoFile()
{
    return XdgConfigHome() + s_strSubPath;
}

QStringList SiteCompanyInfoCandidates()
{
    QStringList arrFiles;
    const QString strDirs = QFile::decodeName(qgetenv("XDG_CONFIG_DIRS"));
    for (const QString& strDir : strDirs.split(u':', Qt::SkipEmptyParts))
    {
        // Relative folders would depend on where the program was started: not taken.
        if (QDir::isAbsolutePath(strDir))
            arrFiles.append(QDir::cleanPath(strDir) + s_strSubPath);
    }
    if (arrFiles.isEmpty())
        arrFiles.append(QStringLiteral("/etc/xdg") + s_strSubPath);
    return arrFiles;
}

QString SiteCompanyInfoFile()
{
    const QStringList arrFiles = SiteCompanyInfoCandidates();
    for (const QString& strFile : arrFiles)
    {
        if (QFileInfo::exists(strFile))
            return strFile;
    }
    return arrFiles.first();
}

bool FolderMayBeWritten(const QString& strDir)
{
    const QByteArray path = QFile::encodeName(strDir.isEmpty() ? QStringLiteral("/") : strDir);
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Root passes the access check on any folder of a writable file system; its bits
    // still say whether the folder is meant to be written.
    if (::geteuid() == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

SCompanyInfoFiles LocateCompanyInfoFiles(const QString& strProgramDir, const QString& strSystemDir)
{
    const QString strUser = UserCompanyInfoFile();
    if (IsSystemProgramDir(strProgramDir, strSystemDir))
        return {QFileInfo::exists(strUser) ? strUser : SiteCompanyInfoFile(), strUser, true};
    const QString strBeside = strProgramDir + u'/' + s_strFileName;
    if (FolderMayBeWritten(strProgramDir))
        return {strBeside, strBeside, false};
    return {QFileInfo::exists(strUser) ? strUser : strBeside, strUser, true};
}

bool CreateFolderOfFile(const QString& strFile, mode_t nMode)
{
    const QString strDir = QFileInfo(strFile).absolutePath();
    if (QFileInfo(strDir).isDir())
        return true;
    if (strDir == QFileInfo(strDir).absolutePath() || !CreateFolderOfFile(strDir, nMode))
        return false; // the root, or a parent that cannot be made
    const QByteArray path = QFile::encodeName(strDir);
    if (::mkdir(path.constData(), nMode) != 0)
        return errno == EEXIST;
    // mkdir takes the umask off; a site-wide default must still be readable by all.
    return ::chmod(path.constData(), nMode) == 0;
}
