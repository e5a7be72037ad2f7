#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QXmlStreamReader>

#include <memory>

// Node kinds the loaders tell apart.
enum class EXmlNodeType
{
    None,
    XmlDeclaration,
    DocumentType,
    Element,
    EndElement,
    Text,       // character data that is not only white space, references expanded
    Whitespace, // character data made of white space alone
    CData,
    Comment,
    ProcessingInstruction,
};

// Result of a read step: a node was read, the input ended, or the XML is broken.
enum class EXmlResult
{
    Ok,
    End,
    Error,
};

// A pull reader over a file (or bytes), on top of QXmlStreamReader.
//
// - A run of character data arrives as one Text node; comments, CDATA sections and
//   child elements end a run.
// - A self-closing element gives an Element followed by an EndElement.
// - A document type declaration is an error unless SetDtdProcessing(true) was called.
//   With it, internal entities are expanded, but the total expansion of a document is
//   bounded (see ExpansionBudget) so that entity bombs end as an XML error.
// - Nothing outside the input is ever fetched: external entities and DTDs are dropped.
class CXmlReader
{
public:
    CXmlReader();
    ~CXmlReader();
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    void SetDtdProcessing(bool bParse) { m_bDtdProcessing = bParse; }

    // Opens the file for reading; false when it is missing or cannot be read.
    bool SetInput(const QString& strPath);
    // Reads from bytes held in memory (tests, fuzzing).
    bool SetInputData(const QByteArray& data);

    EXmlResult Read(EXmlNodeType* pType);

    // Local name (prefix dropped) of the current element.
    bool GetLocalName(QString* pName) const;
    // Value of the current text node, or of the attribute last moved to.
    bool GetValue(QString* pValue) const;
    // The same two without a copy; valid until the next Read.
    QStringView LocalName() const;
    QStringView Value() const;
    // Looks up an attribute of the current element by local name, in no namespace:
    // Ok when present (its value is then GetValue's), End when absent.
    EXmlResult MoveToAttributeByName(QStringView strLocalName);

    QString ErrorString() const;

    // Upper bound of expanded entity text (in characters) for the input read so far.
    static qint64 ExpansionBudget(qint64 nInputBytes);

private:
    QXmlStreamReader::TokenType Advance();
    bool FeedChunk();
    void OnDocumentType();
    qint64 ExpandedLength(const QString& strEntity, int nDepth);

    QXmlStreamReader m_reader;
    QFile m_file;
    QByteArray m_data;     // in-memory input
    qint64 m_nDataPos = 0; // next byte of m_data to feed
    bool m_bFromFile = false;
    bool m_bHasInput = false;
    bool m_bInputEnd = false;
    bool m_bDtdProcessing = false;
    bool m_bOnAttribute = false;
    QString m_strAttributeValue;
    QString m_strError;

    // Entity expansion accounting; only active when the document declares entities.
    QHash<QString, QString> m_mapEntityValues;
    QHash<QString, qint64> m_mapEntityLengths;
    qint64 m_nMaxEntityLength = 0;
    qint64 m_nBytesFed = 0;
    qint64 m_nExpansionBound = 0; // worst-case expanded characters so far
    bool m_bRootSeen = false;
    EXmlResult m_eFinal = EXmlResult::Ok;
};
