#include "CompanyInfoPlace.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const QString s_strFileName = QStringLiteral("CompanyInfo.cix");
} // namespace

QString UserCompanyInfoFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/karvello/") + s_strFileName;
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

SCompanyInfoFiles LocateCompanyInfoFiles(const QString& strProgramDir)
{
    const QString strBeside = strProgramDir + u'/' + s_strFileName;
    if (FolderMayBeWritten(strProgramDir))
        return {strBeside, strBeside, false};
    const QString strUser = UserCompanyInfoFile();
    return {QFileInfo::exists(strUser) ? strUser : strBeside, strUser, true};
}

bool CreateFolderOfFile(const QString& strFile)
{
    const QString strDir = QFileInfo(strFile).absolutePath();
    if (QFileInfo(strDir).isDir())
        return true;
    if (strDir == QFileInfo(strDir).absolutePath() || !CreateFolderOfFile(strDir))
        return false; // the root, or a parent that cannot be made
    return ::mkdir(QFile::encodeName(strDir).constData(), 0700) == 0 || errno == EEXIST;
}
