#include "CompanyInfoPlace.h"

#include "XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const QString s_strSubPath = QStringLiteral("/karvello/CompanyInfo.cix");

// The folder with its symbolic links resolved, or as written when it does not exist.
QString ResolvedDir(const QString& strDir)
{
    const QString strCanonical = QFileInfo(strDir).canonicalFilePath();
    return strCanonical.isEmpty() ? QDir::cleanPath(strDir) : strCanonical;
}

// prefix/bin beside prefix/share/karvello, which every install brings (the examples).
bool IsPrefixBinDir(const QString& strDir)
{
    const QFileInfo dir(strDir);
    if (dir.fileName() != QStringLiteral("bin"))
        return false;
    return QFileInfo(dir.absolutePath() + QStringLiteral("/share/karvello")).isDir();
}

// CMake writes its install script into every folder of a build tree.
bool IsBuildDir(const QString& strDir)
{
    return QFileInfo::exists(strDir + QStringLiteral("/cmake_install.cmake"));
}
} // namespace

EProgramPlace ProgramPlace(const QString& strProgramDir)
{
    // A link such as /bin -> usr/bin is judged where it leads.
    const QString strDir = ResolvedDir(strProgramDir);
    if (IsPrefixBinDir(strDir) || IsBuildDir(strDir))
        return EProgramPlace::kInstalled;
    return FolderMayBeWritten(strDir) ? EProgramPlace::kOwnFolder : EProgramPlace::kReadOnlyFolder;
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
