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

void CXmlWriter::SetMemoryOutput()
{
    m_strPath.clear();
    m_bOutputSet = true;
}

std::optional<QByteArray> CXmlWriter::Data() const
{
    if (!Check())
        return std::nullopt;
    return m_buffer;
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
    MarkChild();
    m_arrHasChild.append(false);
    m_writer.writeStartElement(strName);
    return Check();
}

void CXmlWriter::MarkChild()
{
    if (!m_arrHasChild.isEmpty())
        m_arrHasChild.last() = true;
}

void CXmlWriter::WriteText(const QString& strValue)
{
    // A reader turns a raw CR (and CR LF) into LF: a character reference keeps it. Tabs,
    // line feeds and spaces in element text read back as they are. Characters XML cannot
    // hold at all (most control characters, a lone surrogate) put the writer in error.
    qsizetype nStart = 0;
    for (qsizetype nCr = strValue.indexOf(u'\r'); nCr >= 0; nCr = strValue.indexOf(u'\r', nStart))
    {
        m_writer.writeCharacters(strValue.sliced(nStart, nCr - nStart));
        m_writer.writeEntityReference(QStringLiteral("#13"));
        nStart = nCr + 1;
    }
    // Also when empty: writing text closes the start tag, so the element always ends
    // with a full end tag and never as <a/>.
    m_writer.writeCharacters(strValue.sliced(nStart));
}

bool CXmlWriter::WriteElementString(const QString& strName, const QString& strValue)
{
    if (!m_bOutputSet)
        return false;
    MarkChild();
    m_writer.writeStartElement(strName);
    WriteText(strValue);
    m_writer.writeEndElement();
    return Check();
}

bool CXmlWriter::WriteFullEndElement()
{
    if (!m_bOutputSet)
        return false;
    // An element without children gets empty text so that it is not written as <a/>;
    // one with children keeps its end tag on a line of its own.
    if (m_arrHasChild.isEmpty() || !m_arrHasChild.takeLast())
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

bool CXmlWriter::Flush(const FnMustKeep& fnMustKeep)
{
    if (!Check() || m_strPath.isEmpty())
        return false;
    // The file may have turned read-only since SetOutput: the save checks again.
    return SaveFileData(m_strPath, m_buffer, fnMustKeep);
}
