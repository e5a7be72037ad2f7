#pragma once

#include <QByteArray>
#include <QString>

// The one way the program writes a file, whatever it holds (record files, PDFs): the
// whole content is given at once, and a failed save leaves the previous file exactly as
// it was. Returns false when the file may not be written or the write failed.
bool SaveFileData(const QString& strPath, const QByteArray& data);

// True when this process may write an existing file (or may try to create a missing one).
bool FileMayBeWritten(const QString& strPath);
