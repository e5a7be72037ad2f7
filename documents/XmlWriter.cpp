#include "XmlWriter.h"

#include "FileSave.h"

CXmlWriter::CXmlWriter() : m_writer(&m_buffer) {}

bool CXmlWriter::PermissionAllowsWrite(const QString& strPath)
{
    return FileMayBeWritten(strPath);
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
    // The file may have turned read-only since SetOutput: the save checks again.
    return SaveFileData(m_strPath, m_buffer);
}
