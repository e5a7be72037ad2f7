#include "XmlWriter.h"

#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

CXmlWriter::CXmlWriter() : m_writer(&m_buffer) {}

bool CXmlWriter::PermissionAllowsWrite(const QString& strPath)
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

bool CXmlWriter::SetOutput(const QString& strPath)
{
    if (strPath.isEmpty() || !PermissionAllowsWrite(strPath))
        return false;
    m_strPath = strPath;
    m_bOutputSet = true;
    return true;
}

void CXmlWriter::SetIndent(bool bIndent)
{
    m_writer.setAutoFormatting(bIndent);
    m_writer.setAutoFormattingIndent(2);
}

bool CXmlWriter::Check() const
{
    return m_bOutputSet && !m_writer.hasError();
}

bool CXmlWriter::WriteStartDocument()
{
    if (!m_bOutputSet)
        return false;
    m_writer.writeStartDocument(QStringLiteral("1.0"));
    return Check();
}

bool CXmlWriter::WriteStartElement(const QString& strName)
{
    if (!m_bOutputSet)
        return false;
    m_writer.writeStartElement(strName);
    return Check();
}

bool CXmlWriter::WriteElementString(const QString& strName, const QString& strValue)
{
    if (!m_bOutputSet)
        return false;
    m_writer.writeStartElement(strName);
    // Writing the (possibly empty) text closes the start tag, so the element always
    // ends with a full end tag and never as <a/>.
    m_writer.writeCharacters(strValue);
    m_writer.writeEndElement();
    return Check();
}

bool CXmlWriter::WriteFullEndElement()
{
    if (!m_bOutputSet)
        return false;
    m_writer.writeCharacters(QString());
    m_writer.writeEndElement();
    return Check();
}

bool CXmlWriter::WriteEndDocument()
{
    if (!m_bOutputSet)
        return false;
    m_writer.writeEndDocument();
    return Check();
}

bool CXmlWriter::Flush()
{
    if (!Check())
        return false;
    // The check is made again here: the file may have turned read-only meanwhile.
    if (!PermissionAllowsWrite(m_strPath))
        return false;
    QSaveFile file(m_strPath);
    // Unbuffered, so that a write the disk refuses shows in write()'s own result: a
    // buffered write reports success and the failing flush goes unnoticed by commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(m_buffer) != m_buffer.size())
    {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
