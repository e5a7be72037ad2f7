#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// How long a save, or a load, waits for another process's lock on the same file.
constexpr int kLockWaitMs = 10000;

// The one way the program writes a file, whatever it holds (record files, PDFs): the
// whole content is given at once. Returns false when the file may not be written or the
// write failed.
//
// - Symbolic links are followed: the file they point to is what gets written, and the
//   link stays as it was.
// - Normally a temporary file in the same folder is written, synced and renamed over the
//   target, with the target's mode, owner, group and access control list. A failure
//   leaves the previous file exactly as it was.
// - Where that cannot work or would break something (the folder takes no new file; the
//   file has more than one hard link; its owner, group, mode or access control list
//   cannot be given to a new file), the file is written in place: space for the whole
//   content is reserved first, so a full disk fails before any byte changes and leaves
//   the file as it was. Only a crash or power cut during the write itself can leave a
//   mix of old and new content there.
// - Saves of one file are serialised: each holds an exclusive lock on the target (an
//   open file description lock, so threads and processes alike wait) from before it
//   looks at the old content until the new one is in place. A lock not had within
//   nLockWaitMs fails the save and leaves the file as it was.
// - Only a regular file is written; a FIFO, socket, device or folder fails at once.
// - fnMustKeep, when given, sees the bytes the target holds under the lock; when it
//   answers true, those bytes are first kept as NAME.damaged beside it (then
//   NAME.damaged.1, .2, ...) with the old file's owner, group and mode; where that folder
//   takes no new file, in $XDG_DATA_HOME/karvello/damaged/ (by default
//   ~/.local/share/karvello/damaged/). A copy that cannot be made fails the save.
// - Temporary files of earlier saves of this file that were killed on the way are
//   removed; a save that is still running keeps a lock on its own, so it is never
//   taken for one of them.
using FnMustKeep = std::function<bool(const QByteArray& current)>;
bool SaveFileData(const QString& strPath, const QByteArray& data, const FnMustKeep& fnMustKeep = {},
                  int nLockWaitMs = kLockWaitMs);

// What the file holds when a change made under its lock begins.
struct SCurrentFile
{
    bool bExists = false;  // false: the save makes it
    bool bReadable = true; // false: this user may write it but not read it (data is empty)
    QByteArray data;

    bool operator==(const SCurrentFile&) const = default;
};

// The file as it is now, read under a shared lock (see OpenForReading); one that exists
// but cannot be read gives bReadable false.
SCurrentFile ReadCurrentFile(const QString& strPath);
// What the change makes of it: the new content, and whether the old bytes are kept
// first (as fnMustKeep's true does).
struct SFileChange
{
    QByteArray data;
    bool bKeepOld = false;
};
// Answers false to leave the file as it is; the save then fails with kSaveDeclined.
using FnModify = std::function<bool(const SCurrentFile& current, SFileChange* pChange)>;

// SaveFileData for a read, change and write that nobody else's save may come between:
// fnModify sees the content under the exclusive lock, and its result is written before
// the lock goes. fnModify may be called again (with the new content) when another save
// made the missing file meanwhile.
bool ModifyFileData(const QString& strPath, const FnModify& fnModify, int nLockWaitMs = kLockWaitMs);

// Makes a write past the largest file the process may write (ulimit -f) fail with EFBIG,
// told as on a full disk, rather than end the process halfway through a save (the
// default of SIGXFSZ). Each program calls it when it starts.
void FailWritesPastTheFileSizeLimit();

// For a handler of a signal that ends the process (Ctrl-C): removes the temporary file
// that a save is writing at that moment, if any, so that an interrupted run leaves no
// hidden file beside its target. Calls only what a signal handler may.
void RemoveSaveInProgress();

// How the last SaveFileData (or FileMayBeWritten) of this thread ended: why it failed,
// and where it kept the old bytes.
struct SSaveReport
{
    // The system's errno, or one of the two codes below; 0 when nothing failed.
    int nError = 0;
    QString strKeptCopy; // the copy of the old bytes, when one was made
    // When the copy of the old bytes could not be made: the last folder it was tried in
    // (nError is then why).
    QString strCopyFolder;
};
constexpr int kSaveNotARegularFile = -1;
constexpr int kSaveLockTimedOut = -2;
constexpr int kSaveDeclined = -3;
const SSaveReport& LastSaveReport();

// Opens a file for reading under a shared lock, never blocking in the open: a FIFO,
// socket, device or folder fails at once (errno then EISDIR or ENXIO). The lock is waited
// for up to kLockWaitMs; a file whose writer holds it longer is read without it. Returns
// the descriptor (close it to release the lock), or -1 with errno set.
int OpenForReading(const QString& strPath);

// True when this process may write an existing file (or may try to create a missing
// one). For an ordinary user this is the operating system's own answer (supplementary
// groups and access control lists included); root is refused only a file that has no
// write bit at all, so that a file someone marked read-only stays untouched.
bool FileMayBeWritten(const QString& strPath);
