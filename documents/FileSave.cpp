#include "FileSave.h"
#include "SaveUnderLock.h"

#include "XdgFolders.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
// The access control list of a file travels in this extended attribute; the mode bits
// alone do not carry it.
const char* const kAclAttribute = "system.posix_acl_access";

using Clock = std::chrono::steady_clock;

thread_local SSaveReport s_report;

// The temporary file a save is writing, for RemoveSaveInProgress; only while the flag is set.
char g_szSaveInProgress[PATH_MAX] = {};
volatile sig_atomic_t g_bSaveInProgress = 0;

void NoteSaveInProgress(const QByteArray& tempPath)
{
    g_bSaveInProgress = 0;
    if (tempPath.size() >= qsizetype(sizeof(g_szSaveInProgress)))
        return;
    std::memcpy(g_szSaveInProgress, tempPath.constData(), size_t(tempPath.size()) + 1);
    g_bSaveInProgress = 1;
}

// Notes the system's reason for a failed call as the save's reason; the last one noted
// before the save gives up is the one reported.
bool Noted(bool bOk)
{
    if (!bOk)
        s_report.nError = errno;
    return bOk;
}

bool Failed(int nError)
{
    s_report.nError = nError;
    return false;
}

class CFd
{
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() { Close(); }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Hands the descriptor over; it is no longer closed here.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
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
    {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return false;
    }
    if (::geteuid() == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    {
        errno = EACCES;
        return false;
    }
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

// Takes an open file description lock without waiting; false when somebody holds one.
// A file system that keeps no such locks counts as taken: nothing else can be known.
bool TryLock(int fd, short nType)
{
    struct flock lock
    {
    };
    lock.l_type = nType;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 || (errno != EAGAIN && errno != EACCES && errno != EINTR);
}

// The hidden temporary files of a target are named ".NAME.HEX.tmp", NAME cut to 64 bytes.
QByteArray TemporaryPrefix(const QByteArray& path)
{
    return '.' + path.mid(FolderOf(path).size()).left(64) + '.';
}

bool IsTemporaryName(const char* pszName, const QByteArray& prefix)
{
    const QByteArrayView name(pszName);
    if (!name.startsWith(prefix) || !name.endsWith(".tmp"))
        return false;
    const QByteArrayView hex = name.sliced(prefix.size(), name.size() - prefix.size() - 4);
    return !hex.isEmpty() && hex.size() <= 8 &&
           std::all_of(hex.begin(), hex.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes the temporary files that saves of this target left when they were killed. A
// running save holds a lock on its temporary file for as long as the file has its name,
// so a file whose lock can be had belongs to nobody.
void RemoveDeadTemporaries(const QByteArray& path)
{
    const QByteArray folder = FolderOf(path);
    CFd dirFd(::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.IsOpen())
        return;
    DIR* pDir = ::fdopendir(dirFd.Get());
    if (!pDir)
        return;
    dirFd.Release();
    const QByteArray prefix = TemporaryPrefix(path);
    while (const dirent* pEntry = ::readdir(pDir))
    {
        if (!IsTemporaryName(pEntry->d_name, prefix))
            continue;
        CFd temp(
            ::openat(::dirfd(pDir), pEntry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st
        {
        };
        struct stat stNamed
        {
        };
        if (!temp.IsOpen() || ::fstat(temp.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        struct flock lock
        {
        };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(temp.Get(), F_OFD_SETLK, &lock) != 0)
            continue; // a live save's, or no locks to tell by
        // Still the file that was locked, not a new one under a name used again.
        if (::fstatat(::dirfd(pDir), pEntry->d_name, &stNamed, AT_SYMLINK_NOFOLLOW) == 0 &&
            stNamed.st_dev == st.st_dev && stNamed.st_ino == st.st_ino)
            ::unlinkat(::dirfd(pDir), pEntry->d_name, 0);
    }
    ::closedir(pDir);
}

// Makes a new file beside the target under a name nobody else uses, locked for as long
// as the descriptor is open, so that the next save can tell it from a killed save's. The
// name is kept short whatever the target's length, so that a long file name still leaves
// room.
CFd CreateTemporary(const QByteArray& path, mode_t mode, QByteArray* pTempPath)
{
    const QByteArray start = FolderOf(path) + TemporaryPrefix(path);
    for (int nTry = 0; nTry < 100; ++nTry)
    {
        *pTempPath = start + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        CFd file(::open(pTempPath->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!file.IsOpen())
        {
            if (errno != EEXIST)
                return CFd();
            continue;
        }
        // Another save cleaning up may have taken it between the open and the lock: if
        // it holds the lock, or has already removed the name, try another name.
        struct stat st
        {
        };
        if (TryLock(file.Get(), F_WRLCK) && ::fstat(file.Get(), &st) == 0 && st.st_nlink > 0)
            return CFd(file.Release());
    }
    errno = EEXIST;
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
    Taken,       // a new file: another save made it meanwhile, and nothing was changed
};

// Puts a new file with data under the name. For a target that did not exist
// (pExisting null), the name is only taken while it is free, so that a file another save
// made meanwhile is not replaced unseen.
EReplace Replace(const QByteArray& path, const QByteArray& data, const struct stat* pExisting)
{
    QByteArray tempPath;
    // A new file gets what any new file in that folder gets (umask, default access list);
    // a replacement stays private until it has the old file's owner and mode.
    CFd file = CreateTemporary(path, pExisting ? 0600 : 0666, &tempPath);
    if (!Noted(file.IsOpen()))
        return EReplace::NotPossible;
    NoteSaveInProgress(tempPath);

    EReplace eResult = EReplace::Failed;
    if (pExisting && !TakeOverAttributes(file.Get(), path, *pExisting))
        eResult = EReplace::NotPossible;
    else if (Noted(WriteAll(file.Get(), data)) && Noted(Sync(file.Get())))
    {
        bool bPlaced = false;
        if (pExisting)
            bPlaced = Noted(::rename(tempPath.constData(), path.constData()) == 0);
        else if (::link(tempPath.constData(), path.constData()) == 0)
        {
            ::unlink(tempPath.constData());
            bPlaced = true;
        }
        else if (errno == EEXIST)
            eResult = EReplace::Taken;
        else if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK)
            // A file system without hard links: the rename is the next best.
            bPlaced = Noted(::rename(tempPath.constData(), path.constData()) == 0);
        else
            Noted(false);
        if (bPlaced)
        {
            g_bSaveInProgress = 0;
            // The content is synced; the lock on the temporary file goes only now that its
            // name is gone, so no other save takes it for a dead one's.
            file.Close();
            SyncFolder(path);
            return EReplace::Done;
        }
    }
    ::unlink(tempPath.constData());
    g_bSaveInProgress = 0;
    file.Close();
    return eResult;
}

// Writes into the file itself, through the descriptor the save holds its lock on.
bool WriteInPlace(int fd, const QByteArray& data, const struct stat& st)
{
    // Every block the content needs is taken before the first byte changes: on a full
    // disk (or past the file size limit) this fails and the old content stays.
    if (!data.isEmpty())
    {
        const int nError = ::posix_fallocate(fd, 0, data.size());
        if (nError != 0)
        {
            s_report.nError = nError;
            struct stat stAfter
            {
            };
            // A fallocate emulated by writing zeros may have grown the file: cut it back.
            if (::fstat(fd, &stAfter) == 0 && stAfter.st_size != st.st_size)
                (void)::ftruncate(fd, st.st_size);
            return false;
        }
    }
    return Noted(WriteAll(fd, data)) && Noted(::ftruncate(fd, data.size()) == 0) && Noted(Sync(fd));
}

enum class ELock
{
    Held,
    TimedOut,
    Unsupported, // the file system keeps no such locks: go on without one
};

// Takes an open file description lock on the whole file, trying until the deadline.
ELock LockUntil(int fd, short nType, Clock::time_point deadline)
{
    struct flock lock
    {
    };
    lock.l_type = nType;
    lock.l_whence = SEEK_SET;
    std::chrono::milliseconds pause(1);
    for (;;)
    {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return ELock::Held;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return ELock::Unsupported;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return ELock::TimedOut;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

// A descriptor of a regular file, opened without waiting for a FIFO's other end and
// without opening anything else (a device's open can act on it); -1 otherwise, with
// errno ENXIO for what is not a regular file.
int OpenRegular(const QByteArray& path, int nFlags)
{
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
    {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    CFd file(::open(path.constData(), nFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen())
        return -1;
    // It may have been swapped for something else since the stat.
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
    {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    const int nFileFlags = ::fcntl(file.Get(), F_GETFL);
    if (nFileFlags != -1)
        ::fcntl(file.Get(), F_SETFL, nFileFlags & ~O_NONBLOCK);
    return file.Release();
}

// The whole content, read from the start through the descriptor.
bool ReadContent(int fd, QByteArray* pContent)
{
    pContent->clear();
    char buffer[65536];
    off_t nOffset = 0;
    for (;;)
    {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, nOffset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        pContent->append(buffer, n);
        nOffset += n;
    }
}

// The file name followed by tail, the name cut short (on a character's edge in
// UTF-8) where the whole would be longer than a name may be.
QByteArray NameWithTail(const QByteArray& name, const QByteArray& tail)
{
    qsizetype nKeep = std::min<qsizetype>(name.size(), std::max<qsizetype>(1, NAME_MAX - tail.size()));
    while (nKeep > 1 && nKeep < name.size() && (static_cast<unsigned char>(name[nKeep]) & 0xC0) == 0x80)
        --nKeep;
    return name.left(nKeep) + tail;
}

// Writes a copy into folder (ending in '/') under the first free name of name.damaged,
// name.damaged.1, ...; the copy's path, or empty (errno set) when this folder takes none.
QByteArray WriteCopy(const QByteArray& folder, const QByteArray& name, const QByteArray& content,
                     const struct stat& stOld)
{
    for (int nNumber = 0; nNumber < 1000; ++nNumber)
    {
        const QByteArray copyPath =
            folder + NameWithTail(name, nNumber == 0 ? QByteArray(".damaged")
                                                     : ".damaged." + QByteArray::number(nNumber));
        CFd copy(::open(copyPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!copy.IsOpen())
        {
            if (errno == EEXIST)
                continue;
            return QByteArray();
        }
        // Owner and group only where the system allows it (root); the mode in any case.
        (void)::fchown(copy.Get(), stOld.st_uid, stOld.st_gid);
        if (WriteAll(copy.Get(), content) && ::fchmod(copy.Get(), stOld.st_mode & 0777) == 0 &&
            Sync(copy.Get()) && copy.Close())
        {
            SyncFolder(copyPath);
            return copyPath;
        }
        const int nError = errno;
        copy.Close();
        ::unlink(copyPath.constData());
        errno = nError;
        return QByteArray();
    }
    errno = EEXIST;
    return QByteArray();
}

// Makes the missing folders of an absolute path, private to this user.
bool MakeFolders(const QByteArray& folder)
{
    for (qsizetype nSlash = folder.indexOf('/', 1); nSlash > 0; nSlash = folder.indexOf('/', nSlash + 1))
    {
        if (::mkdir(folder.left(nSlash).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

// Keeps the bytes a file held before they are replaced: beside it, or where its folder
// takes no new file, in the user's data folder.
QByteArray KeepDamagedCopy(const QByteArray& path, const QByteArray& content, const struct stat& stOld)
{
    const QByteArray name = path.mid(FolderOf(path).size());
    QByteArray copyPath = WriteCopy(FolderOf(path), name, content, stOld);
    if (!copyPath.isEmpty())
        return copyPath;
    const QByteArray folder = QFile::encodeName(XdgDataHome()) + "/karvello/damaged";
    if (MakeFolders(folder))
        copyPath = WriteCopy(folder + '/', name, content, stOld);
    if (copyPath.isEmpty())
    {
        const int nError = errno;
        s_report.strCopyFolder = QFile::decodeName(folder);
        errno = nError;
    }
    return copyPath;
}
} // namespace

bool FileMayBeWritten(const QString& strPath)
{
    s_report = SSaveReport();
    if (strPath.isEmpty())
        return Failed(ENOENT);
    if (MayBeWritten(QFile::encodeName(strPath)))
        return true;
    return Failed(errno == EISDIR || errno == ENXIO ? kSaveNotARegularFile : errno);
}

void FailWritesPastTheFileSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

void RemoveSaveInProgress()
{
    if (g_bSaveInProgress)
        ::unlink(g_szSaveInProgress);
}

const SSaveReport& LastSaveReport()
{
    return s_report;
}

int OpenForReading(const QString& strPath)
{
    if (strPath.isEmpty())
    {
        errno = ENOENT;
        return -1;
    }
    const int fd = OpenRegular(QFile::encodeName(strPath), O_RDONLY);
    // A writer that holds its lock past the wait does not keep the file from being read.
    if (fd >= 0)
        LockUntil(fd, F_RDLCK, Clock::now() + std::chrono::milliseconds(kLockWaitMs));
    return fd;
}

SCurrentFile ReadCurrentFile(const QString& strPath)
{
    SCurrentFile current;
    CFd file(OpenForReading(strPath));
    if (!file.IsOpen())
    {
        current.bExists = errno != ENOENT;
        current.bReadable = !current.bExists;
        return current;
    }
    current.bExists = true;
    current.bReadable = ReadContent(file.Get(), &current.data);
    if (!current.bReadable)
        current.data.clear();
    return current;
}

bool SaveUnderLock(const QString& strPath, const FnModify& fnModify, bool bReadCurrent, int nLockWaitMs)
{
    s_report = SSaveReport();
    if (strPath.isEmpty())
        return Failed(ENOENT);
    const QByteArray path = FollowLinks(QFile::encodeName(strPath));
    struct stat stFirst
    {
    };
    if (::stat(path.constData(), &stFirst) == 0 && !S_ISREG(stFirst.st_mode))
        return Failed(kSaveNotARegularFile);
    if (!MayBeWritten(path))
        return Failed(errno);

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, nLockWaitMs));
    bool bCleaned = false;
    for (;;)
    {
        int fd = OpenRegular(path, O_RDWR);
        const bool bReadable = fd >= 0 || errno != EACCES;
        // A file this user may write but not read: its old content cannot be judged.
        if (!bReadable)
            fd = OpenRegular(path, O_WRONLY);
        CFd target(fd);
        SCurrentFile current;
        SFileChange change;
        if (!target.IsOpen())
        {
            if (errno == EISDIR || errno == ENXIO)
                return Failed(kSaveNotARegularFile);
            if (errno != ENOENT)
                return Failed(errno);
            // A new file: there is nothing to lock yet; it is put in place whole, and only
            // where no other save made one meanwhile.
            current.bExists = false;
            if (!fnModify(current, &change))
                return Failed(kSaveDeclined);
            if (!std::exchange(bCleaned, true))
                RemoveDeadTemporaries(path);
            const EReplace eReplace = Replace(path, change.data, nullptr);
            if (eReplace == EReplace::Taken && Clock::now() < deadline)
                continue;
            if (eReplace == EReplace::Taken)
                return Failed(kSaveLockTimedOut);
            if (eReplace != EReplace::Done)
                return false;
            s_report.nError = 0;
            return true;
        }
        struct stat st
        {
        };
        if (!Noted(::fstat(target.Get(), &st) == 0))
            return false;
        if (LockUntil(target.Get(), F_WRLCK, deadline) == ELock::TimedOut)
            return Failed(kSaveLockTimedOut);
        // A save that held the lock before this one may have renamed a new file over the
        // name: the file locked here is then gone from it. Start again on the new one.
        struct stat stNow
        {
        };
        if (::stat(path.constData(), &stNow) != 0 || stNow.st_dev != st.st_dev || stNow.st_ino != st.st_ino)
        {
            if (Clock::now() >= deadline)
                return Failed(kSaveLockTimedOut);
            continue;
        }
        // Links, owner and mode as they are now that the file is this save's.
        if (!Noted(::fstat(target.Get(), &st) == 0))
            return false;
        current.bExists = true;
        current.bReadable = bReadable;
        if (bReadCurrent && bReadable && !Noted(ReadContent(target.Get(), &current.data)))
            return false;
        if (!fnModify(current, &change))
            return Failed(kSaveDeclined);
        if (change.bKeepOld && bReadable)
        {
            const QByteArray copyPath = KeepDamagedCopy(path, current.data, st);
            if (!Noted(!copyPath.isEmpty()))
                return false;
            s_report.strKeptCopy = QFile::decodeName(copyPath);
        }
        if (!std::exchange(bCleaned, true))
            RemoveDeadTemporaries(path);
        bool bSaved = false;
        // A new file would take this name away from the other links.
        if (st.st_nlink > 1)
            bSaved = WriteInPlace(target.Get(), change.data, st);
        else
        {
            switch (Replace(path, change.data, &st))
            {
            case EReplace::Done:
                bSaved = true;
                break;
            case EReplace::NotPossible:
                bSaved = WriteInPlace(target.Get(), change.data, st);
                break;
            case EReplace::Failed:
            case EReplace::Taken:
            default:
                break;
            }
        }
        // The lock goes with the descriptor, only once the new content is in place.
        if (bSaved && !Noted(target.Close()))
            return false;
        if (bSaved)
            s_report.nError = 0;
        return bSaved;
    }
}
