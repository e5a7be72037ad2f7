#include "XmlReader.h"

#include <algorithm>

namespace
{
// Small chunks while a document may expand entities, so that no single chunk can
// expand far past the budget before the next check; large ones otherwise.
constexpr qint64 kSmallChunk = 2048;
constexpr qint64 kLargeChunk = 64 * 1024;

constexpr int kEntityLimit = 4096; // characters one entity reference may expand to
constexpr qint64 kExpansionFloor = 8 * 1024 * 1024;
constexpr qint64 kExpansionFactor = 100;
constexpr int kMaxEntityNesting = 64;
} // namespace

CXmlReader::CXmlReader()
{
    m_reader.setEntityExpansionLimit(kEntityLimit);
}

CXmlReader::~CXmlReader() = default;

qint64 CXmlReader::ExpansionBudget(qint64 nInputBytes)
{
    return std::max(kExpansionFloor, kExpansionFactor * nInputBytes);
}

bool CXmlReader::SetInput(const QString& strPath)
{
    if (strPath.isEmpty())
        return false;
    m_file.setFileName(strPath);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_bFromFile = true;
    m_bHasInput = true;
    return true;
}

bool CXmlReader::SetInputData(const QByteArray& data)
{
    m_data = data;
    m_nDataPos = 0;
    m_bFromFile = false;
    m_bHasInput = true;
    return true;
}

bool CXmlReader::FeedChunk()
{
    const qint64 nChunk = (m_bRootSeen && m_nMaxEntityLength == 0) ? kLargeChunk : kSmallChunk;
    QByteArray chunk;
    if (m_bFromFile)
    {
        chunk.resize(nChunk);
        const qint64 nRead = m_file.read(chunk.data(), nChunk);
        if (nRead < 0)
        {
            m_strError = QStringLiteral("read error: ") + m_file.errorString();
            return false;
        }
        chunk.resize(nRead);
    }
    else
    {
        chunk = m_data.mid(m_nDataPos, nChunk);
        m_nDataPos += chunk.size();
    }
    if (chunk.isEmpty())
        return false;

    m_nBytesFed += chunk.size();
    if (m_nMaxEntityLength > 0)
    {
        // Every reference starts with '&', whatever the encoding, so this bounds what the
        // chunk can expand to before the parser sees it.
        m_nExpansionBound += chunk.count('&') * m_nMaxEntityLength;
        if (m_nExpansionBound > ExpansionBudget(m_nBytesFed))
        {
            m_strError = QStringLiteral("entity expansion limit exceeded");
            return false;
        }
    }
    m_reader.addData(chunk);
    return true;
}

QXmlStreamReader::TokenType CXmlReader::Advance()
{
    for (;;)
    {
        const QXmlStreamReader::TokenType eToken = m_reader.readNext();
        if (eToken == QXmlStreamReader::Invalid &&
            m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_bInputEnd)
        {
            if (!FeedChunk())
                m_bInputEnd = true;
            continue;
        }
        return eToken;
    }
}

qint64 CXmlReader::ExpandedLength(const QString& strEntity, int nDepth)
{
    const auto itKnown = m_mapEntityLengths.constFind(strEntity);
    if (itKnown != m_mapEntityLengths.cend())
        return *itKnown;
    const auto itValue = m_mapEntityValues.constFind(strEntity);
    if (itValue == m_mapEntityValues.cend())
        return 0; // undeclared or external: never expanded here
    if (nDepth > kMaxEntityNesting)
        return kEntityLimit;

    // Provisional entry breaks cycles; the parser refuses recursive entities anyway.
    m_mapEntityLengths.insert(strEntity, kEntityLimit);
    const QString& strValue = *itValue;
    qint64 nLength = 0;
    for (qsizetype i = 0; i < strValue.size() && nLength <= kEntityLimit; ++i)
    {
        if (strValue[i] == u'&')
        {
            const qsizetype nEnd = strValue.indexOf(u';', i + 1);
            if (nEnd > i + 1 && strValue[i + 1] != u'#')
            {
                const QString strName = strValue.mid(i + 1, nEnd - i - 1);
                if (m_mapEntityValues.contains(strName))
                {
                    nLength += ExpandedLength(strName, nDepth + 1);
                    i = nEnd;
                    continue;
                }
            }
        }
        ++nLength;
    }
    nLength = std::min<qint64>(nLength, kEntityLimit);
    m_mapEntityLengths.insert(strEntity, nLength);
    return nLength;
}

void CXmlReader::OnDocumentType()
{
    for (const QXmlStreamEntityDeclaration& decl : m_reader.entityDeclarations())
    {
        if (decl.systemId().isEmpty() && decl.publicId().isEmpty())
            m_mapEntityValues.insert(decl.name().toString(), decl.value().toString());
    }
    for (auto it = m_mapEntityValues.cbegin(); it != m_mapEntityValues.cend(); ++it)
        m_nMaxEntityLength = std::max(m_nMaxEntityLength, ExpandedLength(it.key(), 0));
    // What the parser already holds was fed before the entities were known: count it
    // as if every '&' in the whole input so far were a reference.
    if (m_nMaxEntityLength > 0)
    {
        qint64 nAmps = 0;
        if (m_bFromFile)
        {
            const qint64 nPos = m_file.pos();
            m_file.seek(0);
            const QByteArray fed = m_file.read(nPos);
            m_file.seek(nPos);
            nAmps = fed.count('&');
        }
        else
        {
            nAmps = m_data.left(m_nDataPos).count('&');
        }
        m_nExpansionBound += nAmps * m_nMaxEntityLength;
    }
}

EXmlResult CXmlReader::Read(EXmlNodeType* pType)
{
    *pType = EXmlNodeType::None;
    m_bOnAttribute = false;
    if (m_eFinal != EXmlResult::Ok)
        return m_eFinal;
    if (!m_bHasInput)
    {
        m_strError = QStringLiteral("no input");
        return m_eFinal = EXmlResult::Error;
    }

    switch (Advance())
    {
    case QXmlStreamReader::StartDocument:
        *pType = EXmlNodeType::XmlDeclaration;
        return EXmlResult::Ok;
    case QXmlStreamReader::DTD:
        if (!m_bDtdProcessing)
        {
            m_strError = QStringLiteral("document type declaration not allowed");
            return m_eFinal = EXmlResult::Error;
        }
        OnDocumentType();
        *pType = EXmlNodeType::DocumentType;
        return EXmlResult::Ok;
    case QXmlStreamReader::StartElement:
        m_bRootSeen = true;
        *pType = EXmlNodeType::Element;
        return EXmlResult::Ok;
    case QXmlStreamReader::EndElement:
        *pType = EXmlNodeType::EndElement;
        return EXmlResult::Ok;
    case QXmlStreamReader::Characters:
        *pType = m_reader.isCDATA()        ? EXmlNodeType::CData
                 : m_reader.isWhitespace() ? EXmlNodeType::Whitespace
                                           : EXmlNodeType::Text;
        return EXmlResult::Ok;
    case QXmlStreamReader::Comment:
        *pType = EXmlNodeType::Comment;
        return EXmlResult::Ok;
    case QXmlStreamReader::ProcessingInstruction:
        *pType = EXmlNodeType::ProcessingInstruction;
        return EXmlResult::Ok;
    case QXmlStreamReader::EndDocument:
        return m_eFinal = EXmlResult::End;
    case QXmlStreamReader::EntityReference:
        m_strError = QStringLiteral("unresolved entity reference: ") + m_reader.name().toString();
        return m_eFinal = EXmlResult::Error;
    case QXmlStreamReader::NoToken:
    case QXmlStreamReader::Invalid:
    default:
        if (m_strError.isEmpty())
            m_strError = m_reader.errorString();
        return m_eFinal = EXmlResult::Error;
    }
}

bool CXmlReader::GetLocalName(QString* pName) const
{
    if (!m_reader.isStartElement() && !m_reader.isEndElement())
        return false;
    *pName = m_reader.name().toString();
    return true;
}

bool CXmlReader::GetValue(QString* pValue) const
{
    if (m_bOnAttribute)
        *pValue = m_strAttributeValue;
    else if (m_reader.isCharacters())
        *pValue = m_reader.text().toString();
    else
        pValue->clear();
    return true;
}

QStringView CXmlReader::LocalName() const
{
    return (m_reader.isStartElement() || m_reader.isEndElement()) ? m_reader.name() : QStringView();
}

QStringView CXmlReader::Value() const
{
    if (m_bOnAttribute)
        return m_strAttributeValue;
    return m_reader.isCharacters() ? m_reader.text() : QStringView();
}

EXmlResult CXmlReader::MoveToAttributeByName(QStringView strLocalName)
{
    if (!m_reader.isStartElement())
        return EXmlResult::Error;
    for (const QXmlStreamAttribute& attr : m_reader.attributes())
    {
        if (attr.namespaceUri().isEmpty() && attr.name() == strLocalName)
        {
            m_strAttributeValue = attr.value().toString();
            m_bOnAttribute = true;
            return EXmlResult::Ok;
        }
    }
    return EXmlResult::End;
}

QString CXmlReader::ErrorString() const
{
    return m_strError;
}
