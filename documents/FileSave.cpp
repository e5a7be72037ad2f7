#include "FileSave.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

bool FileMayBeWritten(const QString& strPath)
{
    struct stat st
    {
    };
    const QByteArray path = QFile::encodeName(strPath);
    if (::stat(path.constData(), &st) != 0)
        return true; // does not exist yet: the folder decides
    if (!S_ISREG(st.st_mode))
        return false;
    if (st.st_uid == ::geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    if (st.st_gid == ::getegid())
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

bool SaveFileData(const QString& strPath, const QByteArray& data)
{
    if (strPath.isEmpty() || !FileMayBeWritten(strPath))
        return false;
    QSaveFile file(strPath);
    // Unbuffered, so that a write the disk refuses shows in write()'s own result: a
    // buffered write reports success and the failing flush goes unnoticed by commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(data) != data.size())
    {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
