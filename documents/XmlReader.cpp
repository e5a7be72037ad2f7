#include "XmlReader.h"

#include "FileSave.h"
#include "XmlEncoding.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>

// XML_DTD comes from the build, which checks that the library has DTD support.
#include <expat.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace
{
constexpr qint64 kBlockSize = 64 * 1024;
constexpr qint64 kExpansionFloor = 8 * 1024 * 1024;
constexpr qint64 kExpansionFactor = 100;
// What each node handed out (element, end tag, text run, CDATA section, comment, processing
// instruction) and each attribute kept costs against the budget besides its bytes: about
// what it takes in memory here, and what a loader makes of it (a fault code is some 80
// bytes). A few bytes of entities can make millions of nodes. A file of its own markup
// has at most one node or attribute to every 1.6 bytes, which keeps it far below the
// budget however large it is.
constexpr qint64 kNodeCost = 64;
// Expat is suspended once this many nodes, or this many bytes of them, are waiting:
// suspending at every node costs noticeably, a whole document would cost memory.
constexpr std::size_t kBatchNodes = 4096;
constexpr std::size_t kBatchBytes = 256 * 1024;

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// QString::fromUtf8 drops a byte order mark at the start, which in a name or value is a
// character of its own (U+FEFF): such text goes through a decoder that keeps it.
QString FromUtf8(QByteArrayView utf8)
{
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

// The local part of a name as Expat gives it (no namespace processing): after the last colon.
std::string_view LocalPart(std::string_view strName)
{
    if (const std::size_t nColon = strName.rfind(':'); nColon != std::string_view::npos)
        strName.remove_prefix(nColon + 1);
    return strName;
}

// Names and values of the nodes waiting to be handed out are kept as Expat gives them,
// UTF-8, in one buffer per batch, and converted only when asked for.
struct SText
{
    std::size_t nAt = 0;
    std::size_t nLength = 0;
};

struct SAttribute
{
    SText name;
    SText value;
};

struct SNode
{
    EXmlNodeType eType = EXmlNodeType::None;
    SText text; // an element's local name, or the node's value
    std::size_t nFirstAttribute = 0;
    std::size_t nAttributes = 0;
    qint64 nLine = 0; // where a CDATA section (or a noted element) starts, from 1
    qint64 nColumn = 0;
};
static_assert(sizeof(SNode) <= kNodeCost && sizeof(SAttribute) <= kNodeCost,
              "the cost of a node bounds the memory of a batch that cannot be suspended");
} // namespace

struct CXmlReader::SState
{
    // Input: a file, or bytes in memory.
    QFile file;
    QBuffer buffer;
    QIODevice* pInput = nullptr;
    bool bDtdProcessing = false;
    qint64 nBlockSize = kBlockSize;
    bool bNoteElementPlaces = false;
    qint64 nBytesRead = 0; // of the input, whatever its encoding
    CXmlEncodingFrontEnd encoding;

    XML_Parser pParser = nullptr;
    bool bSuspended = false;
    bool bStopRequested = false;
    bool bFinalFed = false;
    bool bAborted = false;      // by us: budget, refused DTD, unresolved entity
    bool bDropOpenText = false; // the abort was inside a run of text
    bool bInDoctype = false;
    EXmlResult eFinal = EXmlResult::Ok;
    QString strError;
    bool bCutShort = false; // the input ended at a byte that does not decode
    qint64 nStopLine = 0;   // where reading stopped short of the end
    qint64 nStopColumn = 0;

    // Nodes waiting to be handed out, with their names, values and attributes.
    std::string bytes;
    std::vector<SNode> arrNodes;
    std::vector<SAttribute> arrAttributes;
    std::size_t nNextNode = 0;
    const SNode* pCurrent = nullptr;
    // The open run of character data, or CDATA section: where it starts in bytes.
    std::ptrdiff_t nTextStart = -1;
    bool bInCData = false;
    qint64 nCDataLine = 0;
    qint64 nCDataColumn = 0;
    bool bRunHasText = false;  // the open run is more than literal white space
    XML_Index nRunRawEnd = -1; // input offset after the run's last literal piece
    qint64 nDelivered = 0;     // bytes handed to the loaders so far, nodes at their cost

    // Read-side state
    const SAttribute* pAttribute = nullptr; // the attribute last moved to
    mutable QString strName;                // of LocalName() and Value(), reused from node to node
    mutable QString strValue;
    mutable bool bNameReady = false;
    mutable bool bValueReady = false;

    ~SState()
    {
        if (pParser)
            XML_ParserFree(pParser);
    }

    // ---- building nodes (from Expat's handlers) ----

    void Abort(const QString& strWhy, bool bInsideText)
    {
        if (bAborted)
            return;
        bAborted = true;
        bDropOpenText = bInsideText;
        strError = strWhy;
        XML_StopParser(pParser, XML_FALSE);
    }

    // Counts what is about to be handed out against the budget, in UTF-8 bytes, which are
    // never fewer than the UTF-16 units of the strings made from them, and nodes at
    // kNodeCost.
    bool Charge(qint64 nBytes, bool bInsideText)
    {
        nDelivered += nBytes;
        if (nDelivered <= ExpansionBudget(nBytesRead))
            return true;
        Abort(QStringLiteral("entity expansion limit exceeded"), bInsideText);
        return false;
    }

    SText Store(std::string_view str)
    {
        const SText text{bytes.size(), str.size()};
        bytes.append(str);
        return text;
    }

    SNode& PushNode(EXmlNodeType eType, SText text = SText())
    {
        SNode& node = arrNodes.emplace_back();
        node.eType = eType;
        node.text = text;
        return node;
    }

    // Once a batch is full, Expat is suspended until it has been handed out; but never
    // while an internal entity's text is parsed, since Expat 2.5 resumes there with the
    // entities that were open lost (and leaks). An event from an entity's text stands at
    // its reference in the input, where a node of the file's own markup stands at '<'.
    // The batch then grows until the entity is done, held to the budget by the cost of
    // its nodes, which is no less than their memory.
    void AfterNode()
    {
        if ((arrNodes.size() < kBatchNodes && bytes.size() < kBatchBytes) || bStopRequested || bAborted ||
            InsideEntity())
            return;
        bStopRequested = true;
        XML_StopParser(pParser, XML_TRUE);
    }

    bool InsideEntity() const
    {
        return XML_GetCurrentByteCount(pParser) <= 0 || InputIsAt(XML_GetCurrentByteIndex(pParser), "&");
    }

    SText OpenText() const { return SText{std::size_t(nTextStart), bytes.size() - std::size_t(nTextStart)}; }

    // Ends the open run of character data (not a CDATA section) as a node.
    void FlushText()
    {
        if (nTextStart < 0 || bInCData)
            return;
        PushNode(bRunHasText ? EXmlNodeType::Text : EXmlNodeType::Whitespace, OpenText());
        nTextStart = -1;
    }

    void DropOpenText()
    {
        if (nTextStart >= 0)
            bytes.resize(std::size_t(nTextStart));
        nTextStart = -1;
        bInCData = false;
    }

    void OnStartElement(const XML_Char* pszName, const XML_Char** ppAtts)
    {
        if (bAborted)
            return;
        FlushText();
        // Stored first, and taken back when the element does not fit the budget.
        const std::size_t nBytesBefore = bytes.size();
        const std::size_t nAttributesBefore = arrAttributes.size();
        const std::string_view strLocal = LocalPart(pszName);
        qint64 nCharged = kNodeCost + qint64(strLocal.size());
        const SText name = Store(strLocal);
        for (const XML_Char** pp = ppAtts; *pp; pp += 2)
        {
            const std::string_view strAttribute(pp[0]);
            const std::string_view strAttributeValue(pp[1]);
            nCharged += qint64(strAttribute.size() + strAttributeValue.size());
            // Only attributes in no namespace can be looked up: no prefix, no xmlns.
            if (strAttribute.find(':') == std::string_view::npos && strAttribute != "xmlns")
            {
                arrAttributes.push_back(SAttribute{Store(strAttribute), Store(strAttributeValue)});
                nCharged += kNodeCost;
            }
        }
        if (!Charge(nCharged, false))
        {
            bytes.resize(nBytesBefore);
            arrAttributes.resize(nAttributesBefore);
            return;
        }
        SNode& node = PushNode(EXmlNodeType::Element, name);
        node.nFirstAttribute = nAttributesBefore;
        node.nAttributes = arrAttributes.size() - nAttributesBefore;
        if (bNoteElementPlaces)
        {
            node.nLine = qint64(XML_GetCurrentLineNumber(pParser));
            node.nColumn = qint64(XML_GetCurrentColumnNumber(pParser)) + 1;
        }
        AfterNode();
    }

    void OnEndElement(const XML_Char* pszName)
    {
        if (bAborted)
            return;
        FlushText();
        const std::string_view strLocal = LocalPart(pszName);
        if (!Charge(kNodeCost + qint64(strLocal.size()), false))
            return;
        PushNode(EXmlNodeType::EndElement, Store(strLocal));
        AfterNode();
    }

    void OnCharacters(const XML_Char* p, int nLength)
    {
        // A new run is a node to come.
        if (bAborted || !Charge((nTextStart < 0 ? kNodeCost : 0) + nLength, true))
            return;
        if (nTextStart < 0)
        {
            nTextStart = std::ptrdiff_t(bytes.size());
            bRunHasText = false;
            nRunRawEnd = -1;
        }
        // The input bytes of this piece: as many as the piece when it is literal text; a
        // line break, a reference or converted input differ; an entity's text has none.
        const int nRaw = XML_GetCurrentByteCount(pParser);
        if (nRaw > 0)
            nRunRawEnd = XML_GetCurrentByteIndex(pParser) + nRaw;
        // White space is layout only when it stands in the input as it is: from inside an
        // entity or written as a reference (&#32;), it is text.
        if (!bRunHasText &&
            (nRaw == 0 || !std::all_of(p, p + nLength, [](char c) { return IsXmlSpace(c); }) ||
             (nRaw != nLength && InputIsAt(XML_GetCurrentByteIndex(pParser), "&"))))
            bRunHasText = true;
        bytes.append(p, std::size_t(nLength));
        // Text of the file's own (between references, say) is a place to suspend too.
        if (!InsideEntity())
            AfterNode();
    }

    // Whether the input byte at nAt (an offset in the input as Expat reads it) is one of
    // chars, while it is still in Expat's buffer. Expat reads UTF-8 or a single-byte
    // encoding only: UTF-16 reaches it decoded, so a zero byte is never half of a '<'.
    bool InputIsAt(XML_Index nAt, std::string_view chars) const
    {
        int nOffset = 0;
        int nSize = 0;
        const char* p = XML_GetInputContext(pParser, &nOffset, &nSize);
        const XML_Index i = nAt - (XML_GetCurrentByteIndex(pParser) - nOffset);
        if (!p || nAt < 0 || i < 0 || i >= nSize)
            return false;
        return chars.find(p[i]) != std::string_view::npos;
    }

    void OnStartCData()
    {
        if (bAborted)
            return;
        FlushText();
        if (!Charge(kNodeCost, false))
            return;
        bInCData = true;
        nCDataLine = qint64(XML_GetCurrentLineNumber(pParser));
        nCDataColumn = qint64(XML_GetCurrentColumnNumber(pParser)) + 1;
        nTextStart = std::ptrdiff_t(bytes.size());
    }

    void OnEndCData()
    {
        if (bAborted || !bInCData)
            return;
        SNode& node = PushNode(EXmlNodeType::CData, OpenText());
        node.nLine = nCDataLine;
        node.nColumn = nCDataColumn;
        nTextStart = -1;
        bInCData = false;
        AfterNode();
    }

    // A comment or processing instruction: a node of its own, unless in the DTD.
    void OnMarkup(EXmlNodeType eType)
    {
        if (bAborted || bInDoctype)
            return;
        FlushText();
        if (!Charge(kNodeCost, false))
            return;
        PushNode(eType);
        AfterNode();
    }

    void OnXmlDeclaration()
    {
        if (!bAborted)
            PushNode(EXmlNodeType::XmlDeclaration);
    }

    void OnStartDoctype()
    {
        if (!bDtdProcessing)
            Abort(QStringLiteral("document type declaration not allowed"), false);
        bInDoctype = true;
    }

    void OnEndDoctype()
    {
        bInDoctype = false;
        if (bAborted)
            return;
        PushNode(EXmlNodeType::DocumentType);
        AfterNode();
    }

    // An entity that is declared outside the file (or not at all, in a document with
    // an external subset): its text is not known here, so reading stops.
    void OnSkippedEntity(const XML_Char* pszName, int bParameter)
    {
        if (!bParameter)
            Abort(QStringLiteral("unresolved entity reference: ") + QString::fromUtf8(pszName), false);
    }

    static SState& Self(void* pUser) { return *static_cast<SState*>(pUser); }

    void SetHandlers()
    {
        XML_SetUserData(pParser, this);
        XML_SetElementHandler(
            pParser,
            [](void* p, const XML_Char* pszName, const XML_Char** ppAtts)
            { Self(p).OnStartElement(pszName, ppAtts); },
            [](void* p, const XML_Char* pszName) { Self(p).OnEndElement(pszName); });
        XML_SetCharacterDataHandler(pParser, [](void* p, const XML_Char* pText, int nLength)
                                    { Self(p).OnCharacters(pText, nLength); });
        XML_SetCdataSectionHandler(
            pParser, [](void* p) { Self(p).OnStartCData(); }, [](void* p) { Self(p).OnEndCData(); });
        XML_SetCommentHandler(pParser,
                              [](void* p, const XML_Char*) { Self(p).OnMarkup(EXmlNodeType::Comment); });
        XML_SetProcessingInstructionHandler(pParser, [](void* p, const XML_Char*, const XML_Char*)
                                            { Self(p).OnMarkup(EXmlNodeType::ProcessingInstruction); });
        XML_SetXmlDeclHandler(pParser, [](void* p, const XML_Char*, const XML_Char*, int)
                              { Self(p).OnXmlDeclaration(); });
        XML_SetDoctypeDeclHandler(
            pParser,
            [](void* p, const XML_Char*, const XML_Char*, const XML_Char*, int) { Self(p).OnStartDoctype(); },
            [](void* p) { Self(p).OnEndDoctype(); });
        XML_SetSkippedEntityHandler(pParser, [](void* p, const XML_Char* pszName, int bParameter)
                                    { Self(p).OnSkippedEntity(pszName, bParameter); });
    }

    // ---- driving the parser ----

    // Reads the next raw input into p (at most one block): the count, 0 at the
    // end, -1 on a read error.
    qint64 ReadInto(char* p)
    {
        const qint64 nRead = pInput->read(p, nBlockSize);
        if (nRead < 0)
            strError = QStringLiteral("read error: ") + pInput->errorString();
        else
            nBytesRead += nRead;
        return nRead;
    }

    bool Start()
    {
        // The encoding by the first 64 KiB, whatever the block size, which is then read again as the others
        // are.
        QByteArray head(kBlockSize, Qt::Uninitialized);
        const qint64 nHead = pInput->peek(head.data(), kBlockSize);
        if (nHead < 0)
        {
            strError = QStringLiteral("read error: ") + pInput->errorString();
            return false;
        }
        encoding.Choose(QByteArrayView(head.constData(), nHead));
        pParser = XML_ParserCreate(encoding.ExpatEncoding());
        if (!pParser)
            return false;
        SetHandlers();
        // Parameter entities of the internal subset only: there is no external entity
        // handler, so an external subset or entity is never read.
        XML_SetParamEntityParsing(pParser, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(pParser, 100.0f);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(pParser, 8ull * 1024 * 1024);
        return true;
    }

    // Notes where in the input reading stopped short of its end.
    void NoteStop()
    {
        if (!pParser || nStopLine > 0)
            return;
        nStopLine = qint64(XML_GetCurrentLineNumber(pParser));
        nStopColumn = qint64(XML_GetCurrentColumnNumber(pParser)) + 1;
    }

    // Keeps the open text run only when markup ended it ('<', or a reference that
    // failed): the input right after its last literal piece is '<' or '&'. Text cut off
    // by the end of the input, by a bad byte or by a limit is not whole and is dropped.
    void OnParseError()
    {
        NoteStop();
        const XML_Error eError = XML_GetErrorCode(pParser);
        const bool bKeepText =
            bAborted ? !bDropOpenText
                     : (eError != XML_ERROR_AMPLIFICATION_LIMIT_BREACH && InputIsAt(nRunRawEnd, "<&"));
        if (bKeepText)
            FlushText();
        DropOpenText();
        if (strError.isEmpty())
            strError = QStringLiteral("%1 (line %2, column %3)")
                           .arg(QString::fromUtf8(XML_ErrorString(eError)))
                           .arg(XML_GetCurrentLineNumber(pParser))
                           .arg(XML_GetCurrentColumnNumber(pParser));
        eFinal = EXmlResult::Error;
    }

    // Hands the next block through the decoding front end to Expat. Where a byte does not
    // decode, Expat gets the text before it and then a byte that is never UTF-8, so that
    // it stops there as at any other bad byte.
    XML_Status ParseDecoded(QByteArrayView block)
    {
        bool bBroken = false;
        QByteArray utf8;
        if (!bFinalFed)
            utf8 = encoding.Decode(block, &bBroken);
        else
            bBroken = encoding.EndsInsideCharacter();
        if (bBroken)
        {
            bCutShort = true;
            bFinalFed = true;
            utf8 += '\xFF';
        }
        return XML_Parse(pParser, utf8.constData(), int(utf8.size()), bFinalFed);
    }

    // Lets Expat go on until nodes are waiting or the document is over.
    void Pump()
    {
        XML_Status eStatus;
        bStopRequested = false;
        if (bSuspended)
        {
            bSuspended = false;
            eStatus = XML_ResumeParser(pParser);
        }
        else
        {
            // Straight into Expat's buffer, unless the input is decoded first.
            QByteArray raw(encoding.IsDecoding() ? nBlockSize : 0, Qt::Uninitialized);
            char* pBuffer = encoding.IsDecoding()
                                ? raw.data()
                                : static_cast<char*>(XML_GetBuffer(pParser, int(nBlockSize)));
            const qint64 nRead = pBuffer ? ReadInto(pBuffer) : -1;
            if (nRead < 0)
            {
                NoteStop();
                if (strError.isEmpty())
                    strError = QStringLiteral("out of memory");
                DropOpenText();
                eFinal = EXmlResult::Error;
                return;
            }
            bFinalFed = nRead == 0;
            eStatus = encoding.IsDecoding() ? ParseDecoded(QByteArrayView(pBuffer, nRead))
                                            : XML_ParseBuffer(pParser, int(nRead), bFinalFed);
        }
        if (eStatus == XML_STATUS_SUSPENDED)
            bSuspended = true;
        else if (eStatus == XML_STATUS_ERROR)
            OnParseError();
        else if (bFinalFed)
            eFinal = EXmlResult::End;
    }

    // Parses on until nodes are waiting: Ok, or how reading ended.
    EXmlResult NextBatch()
    {
        pCurrent = nullptr;
        if (eFinal != EXmlResult::Ok)
            return eFinal;
        if (!pInput)
        {
            strError = QStringLiteral("no input");
            return eFinal = EXmlResult::Error;
        }
        if (!pParser && !Start())
        {
            if (strError.isEmpty())
                strError = QStringLiteral("cannot start the XML parser");
            return eFinal = EXmlResult::Error;
        }
        // The nodes handed out make room; an open text run moves to the front.
        arrNodes.clear();
        arrAttributes.clear();
        nNextNode = 0;
        bytes.erase(0, nTextStart >= 0 ? std::size_t(nTextStart) : bytes.size());
        if (nTextStart >= 0)
            nTextStart = 0;
        // A huge text run leaves a huge buffer behind; give that memory back.
        if (bytes.capacity() > 4 * kBatchBytes && bytes.size() < kBatchBytes)
            bytes.shrink_to_fit();
        while (arrNodes.empty() && eFinal == EXmlResult::Ok)
            Pump();
        return arrNodes.empty() ? eFinal : EXmlResult::Ok;
    }

    bool IsOn(std::initializer_list<EXmlNodeType> types) const
    {
        return pCurrent && std::find(types.begin(), types.end(), pCurrent->eType) != types.end();
    }

    // The value of the current text node, or of the attribute last moved to.
    const SText* CurrentValue() const
    {
        if (pAttribute)
            return &pAttribute->value;
        return IsOn({EXmlNodeType::Text, EXmlNodeType::Whitespace, EXmlNodeType::CData}) ? &pCurrent->text
                                                                                         : nullptr;
    }

    QByteArrayView View(const SText& text) const
    {
        return QByteArrayView(bytes.data() + text.nAt, qsizetype(text.nLength));
    }

    // Into a string that is reused from node to node: names and most attribute values
    // are ASCII, which Qt's Latin-1 conversion widens into the string's own memory.
    void DecodeInto(QString* pstr, const SText& text) const
    {
        const QByteArrayView in = View(text);
        if (std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            *pstr = QLatin1StringView(in);
        else
            *pstr = FromUtf8(in);
    }
};

CXmlReader::CXmlReader() : m_p(std::make_unique<SState>()) {}

CXmlReader::~CXmlReader() = default;

qint64 CXmlReader::ExpansionBudget(qint64 nInputBytes)
{
    return std::max(kExpansionFloor, kExpansionFactor * nInputBytes);
}

void CXmlReader::SetDtdProcessing(bool bParse)
{
    m_p->bDtdProcessing = bParse;
}

void CXmlReader::SetBlockSize(qint64 nBytes)
{
    if (!m_p->pParser)
        m_p->nBlockSize = std::clamp<qint64>(nBytes, 1, kBlockSize);
}

bool CXmlReader::SetInput(const QString& strPath)
{
    // Under a shared lock, so that a save in place is never read half done; a FIFO or a
    // device fails here at once rather than block.
    const int fd = OpenForReading(strPath);
    if (fd < 0)
        return false;
    if (!m_p->file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    {
        ::close(fd);
        return false;
    }
    m_p->pInput = &m_p->file;
    return true;
}

bool CXmlReader::SetInputData(const QByteArray& data)
{
    m_p->buffer.setData(data);
    m_p->buffer.open(QIODevice::ReadOnly);
    m_p->pInput = &m_p->buffer;
    return true;
}

EXmlResult CXmlReader::Read(EXmlNodeType* pType)
{
    SState& s = *m_p;
    *pType = EXmlNodeType::None;
    s.pAttribute = nullptr;
    s.bNameReady = false;
    s.bValueReady = false;
    if (s.nNextNode == s.arrNodes.size())
    {
        const EXmlResult eResult = s.NextBatch();
        if (eResult != EXmlResult::Ok)
            return eResult;
    }
    s.pCurrent = &s.arrNodes[s.nNextNode++];
    *pType = s.pCurrent->eType;
    return EXmlResult::Ok;
}

bool CXmlReader::GetLocalName(QString* pName) const
{
    if (!m_p->IsOn({EXmlNodeType::Element, EXmlNodeType::EndElement}))
        return false;
    *pName = LocalName().toString();
    return true;
}

bool CXmlReader::GetValue(QString* pValue) const
{
    *pValue = Value().toString();
    return true;
}

QStringView CXmlReader::LocalName() const
{
    const SState& s = *m_p;
    if (!s.IsOn({EXmlNodeType::Element, EXmlNodeType::EndElement}))
        return QStringView();
    if (!s.bNameReady)
        s.DecodeInto(&s.strName, s.pCurrent->text);
    s.bNameReady = true;
    return s.strName;
}

QStringView CXmlReader::Value() const
{
    const SState& s = *m_p;
    const SText* pText = s.CurrentValue();
    if (!pText)
        return QStringView();
    if (!s.bValueReady)
        s.DecodeInto(&s.strValue, *pText);
    s.bValueReady = true;
    return s.strValue;
}

EXmlResult CXmlReader::MoveToAttributeByName(QStringView strLocalName)
{
    SState& s = *m_p;
    if (!s.IsOn({EXmlNodeType::Element}))
        return EXmlResult::Error;
    const SNode& node = *s.pCurrent;
    for (std::size_t i = node.nFirstAttribute; i < node.nFirstAttribute + node.nAttributes; ++i)
    {
        const SAttribute& attribute = s.arrAttributes[i];
        if (QAnyStringView::equal(strLocalName,
                                  QUtf8StringView(s.View(attribute.name).data(), attribute.name.nLength)))
        {
            s.pAttribute = &attribute;
            s.bValueReady = false;
            return EXmlResult::Ok;
        }
    }
    return EXmlResult::End;
}

QString CXmlReader::ErrorString() const
{
    return m_p->strError;
}

bool CXmlReader::GetCDataPlace(qint64* pLine, qint64* pColumn) const
{
    if (!m_p->IsOn({EXmlNodeType::CData}))
        return false;
    *pLine = m_p->pCurrent->nLine;
    *pColumn = m_p->pCurrent->nColumn;
    return true;
}

void CXmlReader::SetElementPlaces(bool bNote)
{
    m_p->bNoteElementPlaces = bNote;
}

bool CXmlReader::GetElementPlace(qint64* pLine, qint64* pColumn) const
{
    if (!m_p->IsOn({EXmlNodeType::Element}) || m_p->pCurrent->nLine == 0)
        return false;
    *pLine = m_p->pCurrent->nLine;
    *pColumn = m_p->pCurrent->nColumn;
    return true;
}

SXmlReadEnd CXmlReader::ReadEnd() const
{
    const SState& s = *m_p;
    SXmlReadEnd end;
    end.bReachedEnd = s.eFinal == EXmlResult::End && !s.bCutShort;
    if (!end.bReachedEnd)
    {
        end.nLine = s.nStopLine;
        end.nColumn = s.nStopColumn;
    }
    return end;
}
