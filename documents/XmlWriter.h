#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamWriter>

#include <optional>

#include "FileSave.h"

// Writes an XML file as a whole or not at all: the document is built in memory and
// handed to SaveFileData, so a failed save leaves the previous file exactly as it was.
// Every element gets a start and an end tag, empty ones included; an element with
// children has its end tag on a line of its own. Element text reads back exactly as
// given (a CR goes out as a character reference); text that XML cannot hold at all
// (control characters other than tab, LF and CR; a lone surrogate) fails the write.
class CXmlWriter
{
public:
    CXmlWriter();
    CXmlWriter(const CXmlWriter&) = delete;
    CXmlWriter& operator=(const CXmlWriter&) = delete;

    // Names the target; false when it may not be written (see FileMayBeWritten).
    bool SetOutput(const QString& strPath);
    // Builds the document in memory only, for Data; Flush then writes nothing.
    void SetMemoryOutput();
    void SetIndent(bool bIndent);

    bool WriteStartDocument(); // version 1.0, UTF-8, no standalone
    bool WriteStartElement(const QString& strName);
    bool WriteElementString(const QString& strName, const QString& strValue);
    bool WriteFullEndElement();
    bool WriteEndDocument();
    // Hands the whole document to SaveFileData, with fnMustKeep (see there).
    bool Flush(const FnMustKeep& fnMustKeep = {});
    // The document as written so far, when no write failed.
    std::optional<QByteArray> Data() const;

    // FileMayBeWritten: the operating system's answer for this process's effective user;
    // root is refused only a file with no write bit at all.
    static bool PermissionAllowsWrite(const QString& strPath);

private:
    bool Check() const;
    void MarkChild();
    void WriteText(const QString& strValue);

    QString m_strPath;
    QByteArray m_buffer;
    QXmlStreamWriter m_writer;
    QList<bool> m_arrHasChild; // per open element: has a child element been written
    bool m_bOutputSet = false;
};
