#pragma once

#include <QByteArray>
#include <QString>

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
bool SaveFileData(const QString& strPath, const QByteArray& data);

// True when this process may write an existing file (or may try to create a missing
// one). For an ordinary user this is the operating system's own answer (supplementary
// groups and access control lists included); root is refused only a file that has no
// write bit at all, so that a file someone marked read-only stays untouched.
bool FileMayBeWritten(const QString& strPath);
