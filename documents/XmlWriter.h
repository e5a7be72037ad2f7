#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

// Writes an XML file as a whole or not at all: the document is built in memory and
// replaces the target only when every byte reached the disk, so a failed save leaves
// the previous file exactly as it was. Every element gets a start and an end tag,
// empty ones included.
class CXmlWriter
{
public:
    CXmlWriter();
    CXmlWriter(const CXmlWriter&) = delete;
    CXmlWriter& operator=(const CXmlWriter&) = delete;

    // Names the target; false when it may not be written (its permission bits forbid it,
    // or it is not a regular file).
    bool SetOutput(const QString& strPath);
    void SetIndent(bool bIndent);

    bool WriteStartDocument(); // version 1.0, UTF-8, no standalone
    bool WriteStartElement(const QString& strName);
    bool WriteElementString(const QString& strName, const QString& strValue);
    bool WriteFullEndElement();
    bool WriteEndDocument();
    // Hands the document to the disk: a temporary file in the same folder, renamed over
    // the target once complete.
    bool Flush();

    // True when the permission bits of an existing file let this process's user write it.
    // Root is held to the bits too, so that a file made read-only stays untouched.
    static bool PermissionAllowsWrite(const QString& strPath);

private:
    bool Check() const;

    QString m_strPath;
    QByteArray m_buffer;
    QXmlStreamWriter m_writer;
    bool m_bOutputSet = false;
};
