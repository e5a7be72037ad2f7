#pragma once

#include <QByteArray>
#include <QString>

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

// How reading an input ended: at its end, with every byte of it read as well-formed
// XML, or short of it (an error in the XML, a byte that does not decode, a read error, a
// limit, or a reader that stopped early), where the line and column (from 1) tell where
// it stopped; 0 when no place is known (the input could not be opened).
struct SXmlReadEnd
{
    bool bReachedEnd = false;
    qint64 nLine = 0;
    qint64 nColumn = 0;
};

// A pull reader over a file (or bytes), on top of Expat.
//
// - A run of character data arrives as one Text node; comments, CDATA sections and
//   child elements end a run. A run is handed out only once the markup after it is
//   read, so input that breaks off inside a run loses that run and nothing before it.
// - A self-closing element gives an Element followed by an EndElement.
// - A document type declaration is an error unless SetDtdProcessing(true) was called.
//   With it, the internal subset is processed (entities, attribute defaults).
// - Everything handed out (text, attribute values, names) counts against one budget,
//   in UTF-8 bytes, and so does each node and attribute, at a fixed cost (see
//   ExpansionBudget): what a document costs in memory, not only its text, is bounded by
//   the size of its input. Past it, reading ends as at an XML error, keeping what came
//   before.
// - Nothing outside the input is ever fetched: external entities and DTDs are skipped.
// - Encodings: UTF-8, UTF-16, ISO-8859-1 and US-ASCII by Expat itself, and any other
//   the Qt codecs know (Shift_JIS, CP932, EUC-JP, ISO-2022-JP, UTF-32, ...), decoded
//   to UTF-8 up to the first byte that does not decode (see XmlEncoding.h).
class CXmlReader
{
public:
    CXmlReader();
    ~CXmlReader();
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    void SetDtdProcessing(bool bParse);
    // Reads the input in blocks of this many bytes (1 to 64 KiB, the default) rather than
    // 64 KiB, before the first Read: small blocks put every hand-over from one block to
    // the next within reach of a test or a fuzzer.
    void SetBlockSize(qint64 nBytes);

    // Opens the file for reading; false when it is missing, cannot be read or is not a
    // regular file. A shared lock on it is held until the reader goes.
    bool SetInput(const QString& strPath);
    // Reads from bytes held in memory (tests, fuzzing).
    bool SetInputData(const QByteArray& data);

    EXmlResult Read(EXmlNodeType* pType);

    // Local name (prefix dropped) of the current element.
    bool GetLocalName(QString* pName) const;
    // Value of the current text node, or of the attribute last moved to.
    bool GetValue(QString* pValue) const;
    // The same two as views. LocalName's stays valid until the next Read; Value's until
    // the next Read or MoveToAttributeByName, which may reuse its string.
    QStringView LocalName() const;
    QStringView Value() const;
    // Looks up an attribute of the current element by local name, in no namespace:
    // Ok when present (its value is then GetValue's), End when absent.
    EXmlResult MoveToAttributeByName(QStringView strLocalName);

    QString ErrorString() const;
    // Where the current CDATA section starts in the input (line and column, from 1);
    // false on any other node.
    bool GetCDataPlace(qint64* pLine, qint64* pColumn) const;
    // Notes where each element starts, for GetElementPlace; off by default, as finding
    // the line of every element costs a pass over the input.
    void SetElementPlaces(bool bNote);
    // Where the current element starts in the input (line and column, from 1); false on
    // any other node, or when places are not noted.
    bool GetElementPlace(qint64* pLine, qint64* pColumn) const;
    // Whether reading reached the end of the input; meaningful once Read has returned End
    // or Error.
    SXmlReadEnd ReadEnd() const;

    // Upper bound of what is handed out (text, attribute values, names), in UTF-8 bytes
    // and so also in UTF-16 units, with each node and attribute counted at a fixed cost
    // on top, for a document of which nInputBytes have been read so far. A file without
    // a document type declaration never comes near it.
    static qint64 ExpansionBudget(qint64 nInputBytes);

private:
    struct SState;
    std::unique_ptr<SState> m_p;
};
