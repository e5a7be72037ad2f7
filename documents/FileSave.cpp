#include "FileSave.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
// The access control list of a file travels in this extended attribute; the mode bits
// alone do not carry it.
const char* const kAclAttribute = "system.posix_acl_access";

class CFd
{
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() { Close(); }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Closes now and tells whether the close reported no error.
    bool Close()
    {
        if (m_fd < 0)
            return true;
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype nSlash = path.lastIndexOf('/');
    return nSlash < 0 ? QByteArray() : path.left(nSlash + 1);
}

// The path with every symbolic link in its last component followed, also to a target
// that does not exist yet (which a save then creates, as a shell's redirection would).
QByteArray FollowLinks(QByteArray path)
{
    for (int nHops = 0; nHops < 40; ++nHops)
    {
        struct stat st
        {
        };
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t nLength = ::readlink(path.constData(), target.data(), target.size());
        if (nLength <= 0 || nLength >= target.size())
            return path;
        target.truncate(nLength);
        path = target.startsWith('/') ? target : FolderOf(path) + target;
    }
    return path; // a loop: opening it fails with ELOOP
}

bool MayBeWritten(const QByteArray& path)
{
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0)
        return errno == ENOENT; // does not exist yet: the folder decides
    if (!S_ISREG(st.st_mode))
        return false;
    if (::geteuid() == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    // Asks for the effective user, as the open will be judged; this also answers no on a
    // read-only file system or an immutable file, for root too.
    return ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0;
}

bool WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype nLeft = data.size();
    off_t nOffset = 0;
    while (nLeft > 0)
    {
        const ssize_t n = ::pwrite(fd, p, static_cast<size_t>(nLeft), nOffset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        nLeft -= n;
        nOffset += n;
    }
    return true;
}

bool Sync(int fd)
{
    int nResult;
    do
        nResult = ::fsync(fd);
    while (nResult != 0 && errno == EINTR);
    return nResult == 0;
}

void SyncFolder(const QByteArray& path)
{
    const QByteArray folder = FolderOf(path);
    CFd dir(::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.IsOpen())
        Sync(dir.Get()); // the rename is done; a folder that cannot sync changes nothing
}

// Makes a new file beside the target under a name nobody else uses. The name is kept
// short whatever the target's length, so that a long file name still leaves room.
CFd CreateTemporary(const QByteArray& path, mode_t mode, QByteArray* pTempPath)
{
    const QByteArray folder = FolderOf(path);
    const QByteArray base = path.mid(folder.size()).left(64);
    for (int nTry = 0; nTry < 100; ++nTry)
    {
        *pTempPath = folder + '.' + base + '.' +
                     QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        const int fd = ::open(pTempPath->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return CFd(fd);
    }
    return CFd();
}

// Gives the new file what the old one had. False when any of it cannot be kept: the
// save is then done in place rather than change who may use the file.
bool TakeOverAttributes(int fd, const QByteArray& path, const struct stat& st)
{
    if (::fchown(fd, st.st_uid, st.st_gid) != 0)
    {
        struct stat stNew
        {
        };
        if (::fstat(fd, &stNew) != 0 || stNew.st_uid != st.st_uid || stNew.st_gid != st.st_gid)
            return false;
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0)
        return false;

    const ssize_t nSize = ::getxattr(path.constData(), kAclAttribute, nullptr, 0);
    if (nSize >= 0)
    {
        QByteArray acl(nSize, '\0');
        const ssize_t nAcl = ::getxattr(path.constData(), kAclAttribute, acl.data(), acl.size());
        return nAcl >= 0 &&
               ::fsetxattr(fd, kAclAttribute, acl.constData(), static_cast<size_t>(nAcl), 0) == 0;
    }
    if (errno != ENODATA && errno != ENOTSUP)
        return false;
    // No list on the old file: drop one the folder's default list may have given the new one.
    return ::fremovexattr(fd, kAclAttribute) == 0 || errno == ENODATA || errno == ENOTSUP;
}

enum class EReplace
{
    Done,
    Failed,      // the previous file is unchanged
    NotPossible, // nothing was changed; writing in place may still work
};

EReplace Replace(const QByteArray& path, const QByteArray& data, const struct stat* pExisting)
{
    QByteArray tempPath;
    // A new file gets what any new file in that folder gets (umask, default access list);
    // a replacement stays private until it has the old file's owner and mode.
    CFd file = CreateTemporary(path, pExisting ? 0600 : 0666, &tempPath);
    if (!file.IsOpen())
        return EReplace::NotPossible;

    EReplace eResult = EReplace::Failed;
    if (pExisting && !TakeOverAttributes(file.Get(), path, *pExisting))
        eResult = EReplace::NotPossible;
    else if (WriteAll(file.Get(), data) && Sync(file.Get()) && file.Close() &&
             ::rename(tempPath.constData(), path.constData()) == 0)
    {
        SyncFolder(path);
        return EReplace::Done;
    }
    file.Close();
    ::unlink(tempPath.constData());
    return eResult;
}

bool WriteInPlace(const QByteArray& path, const QByteArray& data)
{
    CFd file(::open(path.constData(), O_WRONLY | O_CLOEXEC));
    if (!file.IsOpen())
        return false;
    struct stat st
    {
    };
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Every block the content needs is taken before the first byte changes: on a full
    // disk (or past the file size limit) this fails and the old content stays.
    if (!data.isEmpty())
    {
        const int nError = ::posix_fallocate(file.Get(), 0, data.size());
        if (nError != 0)
        {
            struct stat stAfter
            {
            };
            // A fallocate emulated by writing zeros may have grown the file: cut it back.
            if (::fstat(file.Get(), &stAfter) == 0 && stAfter.st_size != st.st_size &&
                ::ftruncate(file.Get(), st.st_size) != 0)
                return false;
            return false;
        }
    }
    return WriteAll(file.Get(), data) && ::ftruncate(file.Get(), data.size()) == 0 && Sync(file.Get()) &&
           file.Close();
}
} // namespace

bool FileMayBeWritten(const QString& strPath)
{
    return !strPath.isEmpty() && MayBeWritten(QFile::encodeName(strPath));
}

bool SaveFileData(const QString& strPath, const QByteArray& data)
{
    if (strPath.isEmpty())
        return false;
    const QByteArray path = FollowLinks(QFile::encodeName(strPath));
    if (!MayBeWritten(path))
        return false;

    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0)
        return errno == ENOENT && Replace(path, data, nullptr) == EReplace::Done;
    if (!S_ISREG(st.st_mode))
        return false;
    // A new file would take this name away from the other links.
    if (st.st_nlink > 1)
        return WriteInPlace(path, data);
    switch (Replace(path, data, &st))
    {
    case EReplace::Done:
        return true;
    case EReplace::NotPossible:
        return WriteInPlace(path, data);
    case EReplace::Failed:
    default:
        return false;
    }
}
