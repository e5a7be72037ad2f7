#include "FileSave.h"
#include "SaveUnderLock.h"

#include "CompanyInfoPlace.h"
#include "KnownFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadStorage>

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <io.h>
#include <thread>
#include <utility>

namespace
{
using Clock = std::chrono::steady_clock;

// Qt's per-thread storage, not a thread_local object: MinGW's run-time may end a thread's
// thread_local objects after it freed their storage, and saves run on worker threads too.
SSaveReport& ThreadReport()
{
    static QThreadStorage<SSaveReport> s_reports;
    return s_reports.localData();
}

// The temporary file being written, for RemoveSaveInProgress; a fixed buffer, since a
// console control handler may read it while a save runs.
wchar_t s_szInProgress[32768] = {};

// Holds a handle and closes it on every way out.
class CHandle
{
public:
    CHandle() = default;
    explicit CHandle(HANDLE h) : m_h(h) {}
    ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    CHandle& operator=(HANDLE h)
    {
        Close();
        m_h = h;
        return *this;
    }
    void Close()
    {
        if (IsValid())
            ::CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }
    HANDLE Release()
    {
        const HANDLE h = m_h;
        m_h = INVALID_HANDLE_VALUE;
        return h;
    }
    bool IsValid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
};

// The errno value callers show for a system error code.
int ErrnoOf(DWORD nError)
{
    switch (nError)
    {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

bool Fail(int nError)
{
    ThreadReport().nError = nError;
    return false;
}

bool FailWithSystemError()
{
    return Fail(ErrnoOf(::GetLastError()));
}

// A disk file, not a folder, pipe, console or other device.
bool IsDiskFile(HANDLE h)
{
    if (::GetFileType(h) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens an existing file; FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so that it is
// told apart from a missing file and refused as what it is.
HANDLE OpenExisting(const std::wstring& strPath, DWORD nAccess)
{
    return ::CreateFileW(strPath.c_str(), nAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool WriteAll(HANDLE h, const QByteArray& data)
{
    qint64 nDone = 0;
    while (nDone < data.size())
    {
        const DWORD nChunk = static_cast<DWORD>(std::min<qint64>(data.size() - nDone, 1 << 24));
        DWORD nWritten = 0;
        if (!::WriteFile(h, data.constData() + nDone, nChunk, &nWritten, nullptr) || nWritten == 0)
            return false;
        nDone += nWritten;
    }
    return true;
}

bool ReadAll(HANDLE h, QByteArray* pData)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size) || size.QuadPart > (qint64(1) << 31) - 1)
        return false;
    pData->resize(static_cast<qsizetype>(size.QuadPart));
    qint64 nDone = 0;
    while (nDone < pData->size())
    {
        DWORD nRead = 0;
        const DWORD nChunk = static_cast<DWORD>(std::min<qint64>(pData->size() - nDone, 1 << 24));
        if (!::ReadFile(h, pData->data() + nDone, nChunk, &nRead, nullptr))
            return false;
        if (nRead == 0)
            break;
        nDone += nRead;
    }
    pData->resize(static_cast<qsizetype>(nDone));
    return true;
}

// Saves of one file wait for each other on a lock file beside it, opened without sharing
// and gone with its handle (also when the process dies). A byte-range lock on the target
// itself would keep the replace from taking the file's name.
class CSaveLock
{
public:
    // False when the lock was not had in time; *pbNoFolder when the folder takes no file,
    // where the caller locks the target's bytes instead.
    bool Acquire(const QString& strTarget, int nLockWaitMs, bool* pbNoFolder)
    {
        *pbNoFolder = false;
        const QFileInfo info(strTarget);
        const std::wstring strLock =
            WidePath(info.absolutePath() + QStringLiteral("/~") + info.fileName() + QStringLiteral(".lock"));
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, nLockWaitMs));
        for (;;)
        {
            m_h = ::CreateFileW(strLock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                nullptr);
            if (m_h.IsValid())
                return true;
            const DWORD nError = ::GetLastError();
            // Access is denied also for a lock file that another save is closing.
            if (nError != ERROR_SHARING_VIOLATION && nError != ERROR_ACCESS_DENIED)
            {
                *pbNoFolder = true;
                return true;
            }
            if (nError == ERROR_ACCESS_DENIED && !FolderMayBeWritten(info.absolutePath()))
            {
                *pbNoFolder = true;
                return true;
            }
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    CHandle m_h;
};

// Locks a file's bytes, waiting up to nLockWaitMs; false when another holder kept them.
bool LockBytes(HANDLE h, bool bExclusive, int nLockWaitMs = kLockWaitMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, nLockWaitMs));
    for (;;)
    {
        OVERLAPPED where{};
        const DWORD nFlags = LOCKFILE_FAIL_IMMEDIATELY | (bExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        if (::LockFileEx(h, nFlags, 0, MAXDWORD, MAXDWORD, &where))
            return true;
        if (::GetLastError() != ERROR_LOCK_VIOLATION || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A new file that no other file has the name of: NAME.damaged, NAME.damaged.1, ...
bool WriteNewNumbered(const QString& strBase, const QByteArray& data, QString* pstrWritten)
{
    for (int n = 0; n < 1000; ++n)
    {
        const QString strPath = n == 0 ? strBase : strBase + u'.' + QString::number(n);
        CHandle h(::CreateFileW(WidePath(strPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.IsValid())
        {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return false;
        }
        if (!WriteAll(h.Get(), data) || !::FlushFileBuffers(h.Get()))
        {
            h.Close();
            ::DeleteFileW(WidePath(strPath).c_str());
            return false;
        }
        *pstrWritten = strPath;
        return true;
    }
    return false;
}

// The old bytes kept before they are replaced: beside the file, or where its folder takes
// no new file, in the user's own damaged folder.
bool KeepDamagedCopy(const QString& strTarget, const QByteArray& current)
{
    const QFileInfo info(strTarget);
    QString strKept;
    if (!WriteNewNumbered(info.absoluteFilePath() + QStringLiteral(".damaged"), current, &strKept))
    {
        const QString strDir =
            KnownFolderPath(EKnownFolder::LocalAppData) + QStringLiteral("/Karvello/damaged");
        if (!QDir().mkpath(strDir) ||
            !WriteNewNumbered(strDir + u'/' + info.fileName() + QStringLiteral(".damaged"), current,
                              &strKept))
            return FailWithSystemError();
    }
    ThreadReport().strKeptCopy = QDir::toNativeSeparators(strKept);
    return true;
}

// Writes over the file's own bytes: the new size is reserved first, so that a full disk
// fails before anything changes.
bool WriteInPlace(HANDLE h, const QByteArray& data)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size))
        return FailWithSystemError();
    if (data.size() > size.QuadPart)
    {
        LARGE_INTEGER end{};
        end.QuadPart = data.size();
        if (!::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(h))
        {
            const DWORD nError = ::GetLastError();
            LARGE_INTEGER old = size;
            ::SetFilePointerEx(h, old, nullptr, FILE_BEGIN);
            ::SetEndOfFile(h);
            return Fail(ErrnoOf(nError));
        }
    }
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !WriteAll(h, data) || !::SetEndOfFile(h) ||
        !::FlushFileBuffers(h))
        return FailWithSystemError();
    return true;
}

// The hidden temporary files of a target are named ".NAME.PID-N.tmp".
QString TemporaryPrefix(const QFileInfo& info)
{
    return QStringLiteral(".") + info.fileName() + u'.';
}

bool IsTemporaryName(const QString& strName, const QString& strPrefix)
{
    static const QRegularExpression s_reRest(QStringLiteral("^[0-9]+-[0-9]+\\.tmp$"));
    return strName.startsWith(strPrefix, Qt::CaseInsensitive) &&
           s_reRest.match(QStringView(strName).sliced(strPrefix.size())).hasMatch();
}

// Removes the temporary files that saves of this target left when they were killed. A
// running save keeps its temporary file open without sharing its deletion, so only a
// dead one's can be deleted; between its close and the replace it holds the target's
// lock, under which alone this runs.
void RemoveDeadTemporaries(const QString& strTarget)
{
    const QFileInfo info(strTarget);
    const QString strPrefix = TemporaryPrefix(info);
    const std::wstring strPattern =
        WidePath(info.absolutePath() + u'/' + strPrefix + QStringLiteral("*.tmp"));
    WIN32_FIND_DATAW found{};
    const HANDLE hFind =
        ::FindFirstFileExW(strPattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do
    {
        const QString strName = QString::fromWCharArray(found.cFileName);
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            IsTemporaryName(strName, strPrefix))
            ::DeleteFileW(WidePath(info.absolutePath() + u'/' + strName).c_str());
    } while (::FindNextFileW(hFind, &found));
    ::FindClose(hFind);
}

// The new content in a temporary file of the same folder, flushed, then put in the old
// one's place in one step. A new file only takes a name that is still free: *pbTaken
// tells that another writer made it meanwhile.
bool WriteAndReplace(const QString& strTarget, bool bExists, DWORD nOldAttributes, const QByteArray& data,
                     bool* pbTaken)
{
    *pbTaken = false;
    const QFileInfo info(strTarget);
    std::wstring strTemp;
    CHandle h;
    for (int nTry = 0; nTry < 100 && !h.IsValid(); ++nTry)
    {
        strTemp = WidePath(info.absolutePath() + u'/' + TemporaryPrefix(info) +
                           QStringLiteral("%1-%2.tmp").arg(::GetCurrentProcessId()).arg(nTry));
        h = ::CreateFileW(strTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
        if (!h.IsValid() && ::GetLastError() != ERROR_FILE_EXISTS)
            return FailWithSystemError();
    }
    if (!h.IsValid())
        return FailWithSystemError();
    if (strTemp.size() < std::size(s_szInProgress))
        std::copy(strTemp.c_str(), strTemp.c_str() + strTemp.size() + 1, s_szInProgress);
    const auto fnDropTemp = [&strTemp]
    {
        s_szInProgress[0] = 0;
        ::DeleteFileW(strTemp.c_str());
    };
    if (!WriteAll(h.Get(), data) || !::FlushFileBuffers(h.Get()))
    {
        const DWORD nError = ::GetLastError();
        h.Close();
        fnDropTemp();
        return Fail(ErrnoOf(nError));
    }
    h.Close();
    const std::wstring strWideTarget = WidePath(strTarget);
    // ReplaceFileW gives the new file the old one's access rights and attributes; where the
    // file system cannot (some network shares), a rename over it still replaces it whole.
    // Another program that has the file open without sharing its deletion (a virus scanner,
    // a preview) keeps its name for a moment: tried again for up to a second.
    bool bDone = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kLockWaitMs / 10);
    for (;;)
    {
        bDone = bExists && ::ReplaceFileW(strWideTarget.c_str(), strTemp.c_str(), nullptr,
                                          REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                          nullptr, nullptr);
        if (!bDone)
            bDone = ::MoveFileExW(strTemp.c_str(), strWideTarget.c_str(),
                                  (bExists ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH);
        const DWORD nError = ::GetLastError();
        if (!bDone && !bExists && (nError == ERROR_ALREADY_EXISTS || nError == ERROR_FILE_EXISTS))
        {
            fnDropTemp();
            *pbTaken = true;
            return false;
        }
        if (bDone || (nError != ERROR_SHARING_VIOLATION && nError != ERROR_ACCESS_DENIED) ||
            Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!bDone)
    {
        const DWORD nError = ::GetLastError();
        fnDropTemp();
        return Fail(ErrnoOf(nError));
    }
    s_szInProgress[0] = 0;
    // ReplaceFileW keeps the old file's access rights, times and streams, but not the
    // attributes a user sets (hidden, system); a rename keeps none of them.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (bExists)
    {
        const DWORD nNow = ::GetFileAttributesW(strWideTarget.c_str());
        if (nNow != INVALID_FILE_ATTRIBUTES && (nNow & kKept) != (nOldAttributes & kKept))
            ::SetFileAttributesW(strWideTarget.c_str(), (nNow & ~kKept) | (nOldAttributes & kKept));
    }
    return true;
}
} // namespace

bool SaveUnderLock(const QString& strPath, const FnModify& fnModify, bool bReadCurrent, int nLockWaitMs)
{
    ThreadReport() = SSaveReport();
    if (strPath.isEmpty())
        return Fail(ENOENT);
    if (IsReservedDeviceName(strPath))
        return Fail(kSaveNotARegularFile);
    const QString strTarget = QFileInfo(strPath).absoluteFilePath();
    const std::wstring strWide = WidePath(strTarget);

    CSaveLock lock;
    bool bNoFolder = false;
    if (!lock.Acquire(strTarget, nLockWaitMs, &bNoFolder))
        return Fail(kSaveLockTimedOut);

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, nLockWaitMs));
    bool bCleaned = false;
    for (;;)
    {
        SCurrentFile current;
        SFileChange change;
        CHandle hTarget(OpenExisting(strWide, GENERIC_READ | GENERIC_WRITE));
        if (!hTarget.IsValid() && ::GetLastError() == ERROR_ACCESS_DENIED)
        {
            // A read-only file, one this user may not write, or one they may write but
            // not read; a folder opens for reading.
            hTarget = OpenExisting(strWide, GENERIC_READ);
            if (hTarget.IsValid())
                return Fail(IsDiskFile(hTarget.Get()) ? EACCES : kSaveNotARegularFile);
            hTarget = OpenExisting(strWide, GENERIC_WRITE | FILE_READ_ATTRIBUTES);
            if (!hTarget.IsValid())
                return Fail(EACCES);
            current.bReadable = false;
        }
        current.bExists = hTarget.IsValid();
        if (!current.bExists)
        {
            const DWORD nError = ::GetLastError();
            if (nError != ERROR_FILE_NOT_FOUND)
                return Fail(ErrnoOf(nError));
        }
        DWORD nLinks = 1;
        DWORD nOldAttributes = 0;
        if (current.bExists)
        {
            if (!IsDiskFile(hTarget.Get()))
                return Fail(kSaveNotARegularFile);
            BY_HANDLE_FILE_INFORMATION info{};
            if (!::GetFileInformationByHandle(hTarget.Get(), &info))
                return FailWithSystemError();
            // The read-only attribute means nobody writes the file, whoever may.
            if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                return Fail(EACCES);
            nLinks = info.nNumberOfLinks;
            nOldAttributes = info.dwFileAttributes;
        }
        // A save in place locks the target's bytes so that readers never see it half
        // done; so does one this user cannot read, which has no handle a replace could use.
        const bool bInPlace = current.bExists && (bNoFolder || nLinks > 1 || !current.bReadable);
        if (bInPlace && !LockBytes(hTarget.Get(), true, nLockWaitMs))
            return Fail(kSaveLockTimedOut);
        if (bReadCurrent && current.bExists && current.bReadable && !ReadAll(hTarget.Get(), &current.data))
            return FailWithSystemError();
        if (!fnModify(current, &change))
            return Fail(kSaveDeclined);
        if (change.bKeepOld && current.bExists && current.bReadable &&
            !KeepDamagedCopy(strTarget, current.data))
            return false;
        if (!std::exchange(bCleaned, true) && !bNoFolder)
            RemoveDeadTemporaries(strTarget);
        if (bInPlace)
            return WriteInPlace(hTarget.Get(), change.data);
        hTarget.Close();
        if (bNoFolder)
            return Fail(EACCES);
        bool bTaken = false;
        if (WriteAndReplace(strTarget, current.bExists, nOldAttributes, change.data, &bTaken))
            return true;
        // Another program made the missing file meanwhile: the change is made again on
        // what it wrote.
        if (!bTaken)
            return false;
        if (Clock::now() >= deadline)
            return Fail(kSaveLockTimedOut);
    }
}

// Windows has no file size signal: a write past a quota fails with ERROR_DISK_FULL, told
// as on a full disk already.
void FailWritesPastTheFileSizeLimit() {}

void RemoveSaveInProgress()
{
    if (s_szInProgress[0] != 0)
        ::DeleteFileW(s_szInProgress);
}

const SSaveReport& LastSaveReport()
{
    return ThreadReport();
}

int OpenForReading(const QString& strPath)
{
    if (IsReservedDeviceName(strPath))
    {
        errno = ENXIO;
        return -1;
    }
    CHandle h(OpenExisting(WidePath(strPath), GENERIC_READ));
    if (!h.IsValid())
    {
        errno = ErrnoOf(::GetLastError());
        return -1;
    }
    if (!IsDiskFile(h.Get()))
    {
        BY_HANDLE_FILE_INFORMATION info{};
        const bool bFolder = ::GetFileInformationByHandle(h.Get(), &info) &&
                             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        errno = bFolder ? EISDIR : ENXIO;
        return -1;
    }
    // A writer in place holds the bytes; one that keeps them longer is read without.
    LockBytes(h.Get(), false);
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h.Get()), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        return -1;
    h.Release();
    return fd;
}

SCurrentFile ReadCurrentFile(const QString& strPath)
{
    SCurrentFile current;
    const int fd = OpenForReading(strPath);
    if (fd < 0)
    {
        current.bExists = errno != ENOENT;
        current.bReadable = !current.bExists;
        return current;
    }
    current.bExists = true;
    current.bReadable = ReadAll(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &current.data);
    if (!current.bReadable)
        current.data.clear();
    ::_close(fd);
    return current;
}

bool FileMayBeWritten(const QString& strPath)
{
    ThreadReport() = SSaveReport();
    if (IsReservedDeviceName(strPath))
        return Fail(kSaveNotARegularFile);
    const std::wstring strWide = WidePath(strPath);
    const DWORD nAttributes = ::GetFileAttributesW(strWide.c_str());
    if (nAttributes == INVALID_FILE_ATTRIBUTES)
    {
        const DWORD nError = ::GetLastError();
        // A missing file may be tried; the save tells whether its folder takes it.
        return nError == ERROR_FILE_NOT_FOUND || Fail(ErrnoOf(nError));
    }
    if (nAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Fail(kSaveNotARegularFile);
    if (nAttributes & FILE_ATTRIBUTE_READONLY)
        return Fail(EACCES);
    CHandle h(OpenExisting(strWide, GENERIC_WRITE));
    if (!h.IsValid())
        return FailWithSystemError();
    return IsDiskFile(h.Get()) || Fail(kSaveNotARegularFile);
}
