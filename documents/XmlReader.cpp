#include "XmlReader.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>

// The library is built with DTD support; its header shows that part only when asked.
#define XML_DTD
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
constexpr qint64 kBlockSize = 64 * 1024;
constexpr qint64 kExpansionFloor = 8 * 1024 * 1024;
constexpr qint64 kExpansionFactor = 100;
// Expat is suspended once this many nodes, or this many bytes of them, are waiting:
// suspending at every node costs noticeably, a whole document would cost memory.
constexpr std::size_t kBatchNodes = 256;
constexpr std::size_t kBatchBytes = 256 * 1024;

// UTF-16 code units of UTF-8 text: one per lead byte, two for four-byte sequences.
qint64 Utf16Length(const char* p, qsizetype n)
{
    qint64 nUnits = 0;
    for (qsizetype i = 0; i < n; ++i)
    {
        const auto c = static_cast<unsigned char>(p[i]);
        nUnits += (c & 0xC0) != 0x80;
        nUnits += c >= 0xF0;
    }
    return nUnits;
}

bool EqualsUtf8(QStringView str, const char* p, std::size_t n)
{
    if (std::size_t(str.size()) == n)
    {
        std::size_t i = 0;
        while (i < n && static_cast<unsigned char>(p[i]) < 0x80 && str[qsizetype(i)] == QLatin1Char(p[i]))
            ++i;
        if (i == n)
            return true;
        if (static_cast<unsigned char>(p[i]) < 0x80)
            return false;
    }
    else if (std::size_t(str.size()) > n)
    {
        return false; // UTF-8 never has fewer bytes than UTF-16 units
    }
    return QString::fromUtf8(p, qsizetype(n)) == str;
}

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ---------------------------------------------------------------------------------
// Encodings Expat does not know itself. One whose characters are one byte, or whose
// lead byte alone fixes the length of a sequence, with the characters that XML markup
// is made of on their ASCII bytes, is handed to Expat as a byte map with a converter
// (Shift_JIS and CP932 with their NEC and IBM rows, EUC-JP, ...). The map is probed
// from Qt's codec, so the characters are exactly the codec's.

struct SByteMap
{
    int arrMap[256] = {};            // Expat's map: code point, -1 invalid, -n lead of n bytes
    std::vector<char16_t> arrDouble; // lead * 256 + trail -> code point, 0 invalid
    QHash<quint32, char16_t> mapTriple;
};

// What the codec makes of one complete byte sequence: a code point, 0 when it gives
// no character yet (a lead), -1 when it is invalid or gives more than one character.
// Probes allowed per encoding: enough for EUC-JP's three-byte rows, few enough that a
// codec that fits no byte map is given up quickly.
constexpr int kMaxProbes = 150000;

int DecodeOne(QStringDecoder& decoder, const char* p, qsizetype n)
{
    // By the output alone: the decoder's error flag survives resetState(), and a fresh
    // decoder per probe costs too much.
    decoder.resetState();
    const QString str = decoder.decode(QByteArrayView(p, n));
    if (str.isEmpty())
        return 0;
    // U+001A is what ICU puts in place of a byte it cannot map.
    if (str.size() != 1 || str[0] == QChar(0) || str[0] == QChar(0x1A) ||
        str[0] == QChar::ReplacementCharacter)
        return -1;
    return str[0].unicode();
}

bool IsMarkupAscii(int c)
{
    // Expat needs these on their own ASCII byte; "$@\^`{}~" may differ.
    if (c == '\t' || c == '\n' || c == '\r')
        return true;
    return c >= 0x20 && c < 0x7F && !QByteArrayView("$@\\^`{}~").contains(char(c));
}

std::shared_ptr<const SByteMap> ProbeByteMap(const QString& strEncoding)
{
    QStringDecoder encoding(qPrintable(strEncoding));
    if (!encoding.isValid())
        return nullptr;
    int nProbes = 0;
    auto pMap = std::make_shared<SByteMap>();
    for (int b = 0; b < 256; ++b)
    {
        const char ch = char(b);
        const int c = DecodeOne(encoding, &ch, 1);
        if (c > 0)
        {
            if ((c < 0x80 && IsMarkupAscii(c) && c != b) || (b < 0x80 && IsMarkupAscii(b) && c != b))
                return nullptr;
            pMap->arrMap[b] = c;
            continue;
        }
        if (c < 0)
        {
            pMap->arrMap[b] = (b < 0x80 && IsMarkupAscii(b)) ? 0 : -1;
            if (pMap->arrMap[b] == 0)
                return nullptr;
            continue;
        }
        if (b < 0x80 && IsMarkupAscii(b))
            return nullptr; // an ASCII lead byte: a stateful or wide encoding
        // A lead byte: every sequence it starts must have one length.
        int nLength = 0;
        for (int t = 0; t < 256; ++t)
        {
            const char arr[3] = {char(b), char(t), 0};
            ++nProbes;
            const int c2 = DecodeOne(encoding, arr, 2);
            if (c2 > 0)
            {
                if (nLength == 3)
                    return nullptr;
                nLength = 2;
                if (pMap->arrDouble.empty())
                    pMap->arrDouble.assign(65536, 0);
                pMap->arrDouble[b * 256 + t] = char16_t(c2);
            }
            else if (c2 == 0)
            {
                if (nLength == 2)
                    return nullptr;
                nLength = 3;
                for (int u = 0; u < 256; ++u)
                {
                    const char arr3[3] = {char(b), char(t), char(u)};
                    if (++nProbes > kMaxProbes)
                        return nullptr;
                    const int c3 = DecodeOne(encoding, arr3, 3);
                    if (c3 == 0)
                        return nullptr; // four bytes or more (GB18030): the codec decodes it
                    if (c3 > 0)
                        pMap->mapTriple.insert(quint32(b) << 16 | quint32(t) << 8 | quint32(u), char16_t(c3));
                }
            }
        }
        pMap->arrMap[b] = nLength == 0 ? -1 : -nLength;
    }
    return pMap;
}

// Probing takes a few milliseconds; each encoding is probed once per run.
std::shared_ptr<const SByteMap> ByteMapFor(const QString& strEncoding)
{
    static QMutex s_mutex;
    static QHash<QString, std::shared_ptr<const SByteMap>> s_mapCache;
    const QStringDecoder decoder(qPrintable(strEncoding));
    if (!decoder.isValid())
        return nullptr; // not cached: the names in files are not to fill the memory
    // By the codec's own name, so that aliases share one probe.
    const QString strKey = QString::fromLatin1(decoder.name());
    QMutexLocker lock(&s_mutex);
    const auto it = s_mapCache.constFind(strKey);
    if (it != s_mapCache.cend())
        return *it;
    std::shared_ptr<const SByteMap> pMap = ProbeByteMap(strEncoding);
    s_mapCache.insert(strKey, pMap);
    return pMap;
}

int XMLCALL ConvertMultiByte(void* pData, const char* p)
{
    const auto* pMap = static_cast<const SByteMap*>(pData);
    const auto b = static_cast<unsigned char>(p[0]);
    const auto t = static_cast<unsigned char>(p[1]);
    if (pMap->arrMap[b] == -2)
    {
        const char16_t c = pMap->arrDouble.empty() ? 0 : pMap->arrDouble[b * 256 + t];
        return c == 0 ? -1 : int(c);
    }
    const auto u = static_cast<unsigned char>(p[2]);
    const auto it = pMap->mapTriple.constFind(quint32(b) << 16 | quint32(t) << 8 | quint32(u));
    return it == pMap->mapTriple.cend() ? -1 : int(*it);
}

bool IsExpatEncoding(const QString& strEncoding)
{
    static const char* const s_arrNames[] = {"UTF-8",    "UTF-16",     "UTF-16LE",
                                             "UTF-16BE", "ISO-8859-1", "US-ASCII"};
    for (const char* pszName : s_arrNames)
    {
        if (strEncoding.compare(QLatin1String(pszName), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The encoding named by an XML declaration at the very start, in ASCII; empty when
// there is none (a byte order mark, UTF-16 text, or no declaration).
QString DeclaredEncoding(const QByteArray& head)
{
    if (!head.startsWith("<?xml"))
        return QString();
    const qsizetype nEnd = head.indexOf("?>");
    const QByteArray decl = head.left(nEnd < 0 ? std::min<qsizetype>(head.size(), 1024) : nEnd);
    qsizetype i = decl.indexOf("encoding");
    if (i < 0)
        return QString();
    i += 8;
    while (i < decl.size() && IsXmlSpace(decl[i]))
        ++i;
    if (i >= decl.size() || decl[i] != '=')
        return QString();
    ++i;
    while (i < decl.size() && IsXmlSpace(decl[i]))
        ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
        return QString();
    const qsizetype nClose = decl.indexOf(decl[i], i + 1);
    if (nClose < 0)
        return QString();
    return QString::fromLatin1(decl.mid(i + 1, nClose - i - 1));
}

struct SAttribute
{
    std::size_t nName;
    std::size_t nNameLength;
    std::size_t nValue;
    std::size_t nValueLength;
};

struct SStringHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view str) const { return std::hash<std::string_view>{}(str); }
};

struct SNode
{
    EXmlNodeType eType;
    std::size_t nName; // local name, in the arena, unless it is in the name table
    std::size_t nNameLength;
    int nNameIndex; // in the name table, or -1
    std::size_t nValue;
    std::size_t nValueLength;
    std::size_t nFirstAttribute;
    std::size_t nAttributes;
};
} // namespace

struct CXmlReader::SState
{
    // Input
    QFile file;
    QByteArray data;     // in-memory input
    qint64 nDataPos = 0; // next byte of data
    bool bFromFile = false;
    bool bHasInput = false;
    bool bDtdProcessing = false;
    qint64 nBytesRead = 0;                    // of the input, whatever its encoding
    std::unique_ptr<QStringDecoder> pDecoder; // the decoding front end, when needed
    QByteArray firstBlock;                    // read to look at the declaration
    QByteArray rawBlock;                      // input of the decoding front end
    QByteArray strOverride;                   // encoding named to Expat in place of the declared one
    std::shared_ptr<const SByteMap> pByteMap;

    XML_Parser pParser = nullptr;
    bool bSuspended = false;
    bool bStopRequested = false;
    bool bFinalFed = false;
    bool bAborted = false;      // by us: budget, refused DTD, unresolved entity
    bool bDropOpenText = false; // the abort was inside a run of text
    bool bInDoctype = false;
    EXmlResult eFinal = EXmlResult::Ok;
    QString strError;

    // Nodes waiting to be handed out, their names, values and attributes in one arena.
    std::string arena;
    std::vector<SNode> arrNodes;
    std::vector<SAttribute> arrAttributes;
    std::size_t nNext = 0;
    std::ptrdiff_t nCurrent = -1;
    std::ptrdiff_t nTextStart = -1; // start of the open text run in the arena
    bool bInCData = false;
    bool bRunHasText = false;  // the open run is more than literal white space
    XML_Index nRunRawEnd = -1; // input offset after the run's last literal piece
    qint64 nDelivered = 0;     // characters handed to the loaders so far (budget)

    // Read-side state
    bool bOnAttribute = false;
    std::size_t nAttributeValue = 0;
    std::size_t nAttributeValueLength = 0;
    // Element names converted once: a document uses a handful of names, and converting
    // one per node would be much of the cost of handing it out. Bounded, so that a file
    // of endless different names only falls back to converting each.
    std::unordered_map<std::string, int, SStringHash, std::equal_to<>> mapNameIndex;
    std::vector<QString> arrNameTable;
    mutable QStringDecoder utf8{QStringDecoder::Utf8};

    mutable QString strName;
    mutable QString strValue;
    mutable bool bNameReady = false;
    mutable bool bValueReady = false;

    ~SState()
    {
        if (pParser)
            XML_ParserFree(pParser);
    }

    // ---- building nodes (called from Expat's handlers) ----

    void RequestStop()
    {
        if (!bStopRequested && !bAborted)
        {
            bStopRequested = true;
            XML_StopParser(pParser, XML_TRUE);
        }
    }

    void Abort(const QString& strWhy, bool bInsideText)
    {
        if (bAborted)
            return;
        bAborted = true;
        bDropOpenText = bInsideText;
        strError = strWhy;
        XML_StopParser(pParser, XML_FALSE);
    }

    bool Charge(qint64 nChars)
    {
        nDelivered += nChars;
        if (nDelivered <= ExpansionBudget(nBytesRead))
            return true;
        Abort(QStringLiteral("entity expansion limit exceeded"), true);
        return false;
    }

    std::size_t Store(const char* p, std::size_t n)
    {
        const std::size_t nAt = arena.size();
        arena.append(p, n);
        return nAt;
    }

    void PushNode(EXmlNodeType eType, std::size_t nValue = 0, std::size_t nValueLength = 0)
    {
        arrNodes.push_back(SNode{eType, 0, 0, -1, nValue, nValueLength, 0, 0});
    }

    void AfterNode()
    {
        if (arrNodes.size() >= kBatchNodes || arena.size() >= kBatchBytes)
            RequestStop();
    }

    // Ends the open run of character data (not a CDATA section) as a node.
    void FlushText()
    {
        if (nTextStart < 0 || bInCData)
            return;
        const std::size_t nStart = std::size_t(nTextStart);
        const std::size_t nLength = arena.size() - nStart;
        PushNode(bRunHasText ? EXmlNodeType::Text : EXmlNodeType::Whitespace, nStart, nLength);
        nTextStart = -1;
    }

    void DropOpenText()
    {
        if (nTextStart >= 0)
            arena.resize(std::size_t(nTextStart));
        nTextStart = -1;
        bInCData = false;
    }

    static std::size_t LocalPart(const char* pszName, std::size_t* pnLength)
    {
        const std::string_view strName(pszName);
        const std::size_t nLength = strName.size();
        const std::size_t nColon = strName.rfind(':');
        const std::size_t nSkip = nColon == std::string_view::npos ? 0 : nColon + 1;
        *pnLength = nLength - nSkip;
        return nSkip;
    }

    // An element node named by the local part of pszName (its attributes come after).
    SNode NameNode(EXmlNodeType eType, const char* pszName)
    {
        std::size_t nNameLength = 0;
        const std::size_t nSkip = LocalPart(pszName, &nNameLength);
        const std::string_view strLocal(pszName + nSkip, nNameLength);
        SNode node{eType, 0, nNameLength, -1, 0, 0, arrAttributes.size(), 0};
        const auto it = mapNameIndex.find(strLocal);
        if (it != mapNameIndex.end())
        {
            node.nNameIndex = it->second;
        }
        else if (arrNameTable.size() < 256)
        {
            node.nNameIndex = int(arrNameTable.size());
            arrNameTable.push_back(QString::fromUtf8(strLocal.data(), qsizetype(nNameLength)));
            mapNameIndex.emplace(std::string(strLocal), node.nNameIndex);
        }
        else
        {
            node.nName = Store(strLocal.data(), nNameLength);
        }
        return node;
    }

    static void XMLCALL OnStartElement(void* pUser, const XML_Char* pszName, const XML_Char** ppAtts)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (s.bAborted)
            return;
        s.FlushText();
        qint64 nChars = Utf16Length(pszName, qsizetype(std::strlen(pszName)));
        for (const XML_Char** pp = ppAtts; *pp; pp += 2)
            nChars += Utf16Length(pp[0], qsizetype(std::strlen(pp[0]))) +
                      Utf16Length(pp[1], qsizetype(std::strlen(pp[1])));
        if (!s.Charge(nChars))
        {
            s.bDropOpenText = false;
            return;
        }
        SNode node = s.NameNode(EXmlNodeType::Element, pszName);
        for (const XML_Char** pp = ppAtts; *pp; pp += 2)
        {
            // Only attributes in no namespace can be looked up: no prefix, no xmlns.
            if (std::strchr(pp[0], ':') || std::strcmp(pp[0], "xmlns") == 0)
                continue;
            const std::size_t nAttrName = std::strlen(pp[0]);
            const std::size_t nAttrValue = std::strlen(pp[1]);
            const std::size_t nNameAt = s.Store(pp[0], nAttrName);
            s.arrAttributes.push_back(SAttribute{nNameAt, nAttrName, s.Store(pp[1], nAttrValue), nAttrValue});
            ++node.nAttributes;
        }
        s.arrNodes.push_back(node);
        s.AfterNode();
    }

    static void XMLCALL OnEndElement(void* pUser, const XML_Char* pszName)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (s.bAborted)
            return;
        s.FlushText();
        if (!s.Charge(qint64(std::strlen(pszName))))
        {
            s.bDropOpenText = false;
            return;
        }
        s.arrNodes.push_back(s.NameNode(EXmlNodeType::EndElement, pszName));
        s.AfterNode();
    }

    static void XMLCALL OnCharacters(void* pUser, const XML_Char* p, int nLength)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (s.bAborted || !s.Charge(Utf16Length(p, nLength)))
            return;
        if (s.nTextStart < 0)
        {
            s.nTextStart = std::ptrdiff_t(s.arena.size());
            s.bRunHasText = false;
            s.nRunRawEnd = -1;
        }
        if (const int nRaw = XML_GetCurrentByteCount(s.pParser); nRaw > 0)
            s.nRunRawEnd = XML_GetCurrentByteIndex(s.pParser) + nRaw;
        if (!s.bRunHasText && (!std::all_of(p, p + nLength, IsXmlSpace) || s.FromReference()))
            s.bRunHasText = true;
        s.arena.append(p, std::size_t(nLength));
    }

    // White space written as a reference (&#32; or an entity) is text, not layout.
    bool FromReference() const
    {
        if (XML_GetCurrentByteCount(pParser) == 0)
            return true; // inside an internal entity
        int nOffset = 0;
        int nSize = 0;
        const char* p = XML_GetInputContext(pParser, &nOffset, &nSize);
        if (!p || nOffset < 0 || nOffset >= nSize)
            return false;
        return p[nOffset] == '&' || (p[nOffset] == 0 && nOffset + 1 < nSize && p[nOffset + 1] == '&');
    }

    static void XMLCALL OnStartCData(void* pUser)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (s.bAborted)
            return;
        s.FlushText();
        s.bInCData = true;
        s.nTextStart = std::ptrdiff_t(s.arena.size());
    }

    static void XMLCALL OnEndCData(void* pUser)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (s.bAborted || !s.bInCData)
            return;
        const std::size_t nStart = std::size_t(s.nTextStart);
        s.PushNode(EXmlNodeType::CData, nStart, s.arena.size() - nStart);
        s.nTextStart = -1;
        s.bInCData = false;
        s.AfterNode();
    }

    static void XMLCALL OnComment(void* pUser, const XML_Char*)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (s.bAborted || s.bInDoctype)
            return;
        s.FlushText();
        s.PushNode(EXmlNodeType::Comment);
        s.AfterNode();
    }

    static void XMLCALL OnProcessingInstruction(void* pUser, const XML_Char*, const XML_Char*)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (s.bAborted || s.bInDoctype)
            return;
        s.FlushText();
        s.PushNode(EXmlNodeType::ProcessingInstruction);
        s.AfterNode();
    }

    static void XMLCALL OnXmlDeclaration(void* pUser, const XML_Char*, const XML_Char*, int)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (!s.bAborted)
            s.PushNode(EXmlNodeType::XmlDeclaration);
    }

    static void XMLCALL OnStartDoctype(void* pUser, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (!s.bDtdProcessing)
            s.Abort(QStringLiteral("document type declaration not allowed"), false);
        s.bInDoctype = true;
    }

    static void XMLCALL OnEndDoctype(void* pUser)
    {
        SState& s = *static_cast<SState*>(pUser);
        s.bInDoctype = false;
        if (s.bAborted)
            return;
        s.PushNode(EXmlNodeType::DocumentType);
        s.AfterNode();
    }

    // An entity that is declared outside the file (or not at all, in a document with
    // an external subset): its text is not known here, so reading stops.
    static void XMLCALL OnSkippedEntity(void* pUser, const XML_Char* pszName, int bParameter)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (!bParameter)
            s.Abort(QStringLiteral("unresolved entity reference: ") + QString::fromUtf8(pszName), false);
    }

    static int XMLCALL OnUnknownEncoding(void* pUser, const XML_Char* pszName, XML_Encoding* pInfo)
    {
        SState& s = *static_cast<SState*>(pUser);
        s.pByteMap = ByteMapFor(QString::fromUtf8(pszName));
        if (!s.pByteMap)
            return XML_STATUS_ERROR;
        std::copy(std::begin(s.pByteMap->arrMap), std::end(s.pByteMap->arrMap), pInfo->map);
        pInfo->data = const_cast<SByteMap*>(s.pByteMap.get());
        pInfo->convert = ConvertMultiByte;
        pInfo->release = nullptr;
        return XML_STATUS_OK;
    }

    // ---- driving the parser ----

    // Reads the next raw input into p (at most kBlockSize bytes): the count, 0 at the
    // end, -1 on a read error.
    qint64 ReadInto(char* p)
    {
        qint64 nRead = 0;
        if (!firstBlock.isEmpty())
        {
            nRead = firstBlock.size();
            std::memcpy(p, firstBlock.constData(), std::size_t(nRead));
            firstBlock = QByteArray();
        }
        else if (bFromFile)
        {
            nRead = file.read(p, kBlockSize);
            if (nRead < 0)
            {
                strError = QStringLiteral("read error: ") + file.errorString();
                return -1;
            }
        }
        else
        {
            nRead = std::min<qint64>(kBlockSize, data.size() - nDataPos);
            std::memcpy(p, data.constData() + nDataPos, std::size_t(nRead));
            nDataPos += nRead;
        }
        nBytesRead += nRead;
        return nRead;
    }

    bool Start()
    {
        QByteArray head(kBlockSize, Qt::Uninitialized);
        const qint64 nFirst = ReadInto(head.data());
        if (nFirst < 0)
            return false;
        head.resize(nFirst);
        firstBlock = head;
        nBytesRead = 0; // counted again when it is fed
        QString strEncoding = DeclaredEncoding(firstBlock);
        // Expat has no UTF-32: by its byte order mark or its first '<', through the codec.
        if (firstBlock.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)) ||
            firstBlock.startsWith(QByteArrayView("<\0\0\0", 4)))
            strEncoding = QStringLiteral("UTF-32LE");
        else if (firstBlock.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)) ||
                 firstBlock.startsWith(QByteArrayView("\0\0\0<", 4)))
            strEncoding = QStringLiteral("UTF-32BE");
        const char* pszOverride = nullptr;
        // Another spelling of an encoding Expat knows ("utf8"): Expat's own, by its name.
        if (!strEncoding.isEmpty() && !IsExpatEncoding(strEncoding))
        {
            const QStringDecoder decoder(qPrintable(strEncoding));
            if (decoder.isValid() && IsExpatEncoding(QString::fromLatin1(decoder.name())))
            {
                strOverride = QByteArray(decoder.name());
                pszOverride = strOverride.constData();
            }
        }
        if (!pszOverride && !strEncoding.isEmpty() && !IsExpatEncoding(strEncoding) &&
            !ByteMapFor(strEncoding))
        {
            auto pDecoder = std::make_unique<QStringDecoder>(qPrintable(strEncoding));
            if (pDecoder->isValid())
            {
                this->pDecoder = std::move(pDecoder);
                pszOverride = "UTF-8";
            }
        }
        pParser = XML_ParserCreate(pszOverride);
        if (!pParser)
            return false;
        XML_SetUserData(pParser, this);
        XML_SetElementHandler(pParser, OnStartElement, OnEndElement);
        XML_SetCharacterDataHandler(pParser, OnCharacters);
        XML_SetCdataSectionHandler(pParser, OnStartCData, OnEndCData);
        XML_SetCommentHandler(pParser, OnComment);
        XML_SetProcessingInstructionHandler(pParser, OnProcessingInstruction);
        XML_SetXmlDeclHandler(pParser, OnXmlDeclaration);
        XML_SetDoctypeDeclHandler(pParser, OnStartDoctype, OnEndDoctype);
        XML_SetSkippedEntityHandler(pParser, OnSkippedEntity);
        XML_SetUnknownEncodingHandler(pParser, OnUnknownEncoding, this);
        // Parameter entities of the internal subset only: there is no external entity
        // handler, so an external subset or entity is never read.
        XML_SetParamEntityParsing(pParser, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(pParser, 100.0f);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(pParser, 8ull * 1024 * 1024);
        return true;
    }

    // Raw block -> UTF-8 for the decoding front end; stops at the first byte that does
    // not decode (*pbBroken then true).
    QByteArray Decode(QByteArrayView block, bool* pbBroken)
    {
        QString str = pDecoder->decode(block);
        *pbBroken = false;
        if (pDecoder->hasError())
        {
            *pbBroken = true;
            qsizetype nStop = str.size();
            for (qsizetype i = 0; i < str.size(); ++i)
            {
                if (str[i] == QChar::ReplacementCharacter || str[i] == QChar(0x1A))
                {
                    nStop = i;
                    break;
                }
            }
            str.truncate(nStop);
        }
        return str.toUtf8();
    }

    // The open text run was ended by markup ('<', or a reference that failed): the
    // input right after its last literal piece is '<' or '&'. Text cut off by the end
    // of the input or by a bad byte is not whole and is dropped.
    bool TextEndedByMarkup() const
    {
        if (nRunRawEnd < 0)
            return false;
        int nOffset = 0;
        int nSize = 0;
        const char* p = XML_GetInputContext(pParser, &nOffset, &nSize);
        if (!p)
            return false;
        const XML_Index nBase = XML_GetCurrentByteIndex(pParser) - nOffset;
        const XML_Index nAt = nRunRawEnd - nBase;
        if (nAt < 0 || nAt >= nSize)
            return false;
        auto isMarkup = [](char c) { return c == '<' || c == '&'; };
        return isMarkup(p[nAt]) || (p[nAt] == 0 && nAt + 1 < nSize && isMarkup(p[nAt + 1]));
    }

    void OnParseError()
    {
        const XML_Error eError = XML_GetErrorCode(pParser);
        const bool bKeepText = bAborted
                                   ? !bDropOpenText
                                   : (eError != XML_ERROR_AMPLIFICATION_LIMIT_BREACH && TextEndedByMarkup());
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
            char* pBuffer = nullptr;
            if (pDecoder)
            {
                rawBlock.resize(kBlockSize);
                pBuffer = rawBlock.data();
            }
            else
            {
                pBuffer = static_cast<char*>(XML_GetBuffer(pParser, int(kBlockSize)));
            }
            const qint64 nRead = pBuffer ? ReadInto(pBuffer) : -1;
            if (nRead < 0)
            {
                if (strError.isEmpty())
                    strError = QStringLiteral("out of memory");
                DropOpenText();
                eFinal = EXmlResult::Error;
                return;
            }
            bFinalFed = nRead == 0;
            if (!pDecoder)
            {
                eStatus = XML_ParseBuffer(pParser, int(nRead), bFinalFed);
            }
            else
            {
                bool bBroken = false;
                const QByteArray utf8 =
                    bFinalFed ? QByteArray() : Decode(QByteArrayView(pBuffer, nRead), &bBroken);
                eStatus = XML_Parse(pParser, utf8.constData(), int(utf8.size()), bFinalFed);
                if (bBroken && eStatus == XML_STATUS_OK)
                {
                    bFinalFed = true;
                    eStatus = XML_Parse(pParser, nullptr, 0, XML_TRUE);
                }
            }
        }
        if (eStatus == XML_STATUS_SUSPENDED)
            bSuspended = true;
        else if (eStatus == XML_STATUS_ERROR)
            OnParseError();
        else if (bFinalFed)
            eFinal = EXmlResult::End;
    }

    // Makes room for the next batch; an open text run moves to the front of the arena.
    void StartBatch()
    {
        arrNodes.clear();
        arrAttributes.clear();
        nNext = 0;
        nCurrent = -1;
        if (nTextStart >= 0)
        {
            arena.erase(0, std::size_t(nTextStart));
            nTextStart = 0;
        }
        else
        {
            arena.clear();
        }
        // A huge text run leaves a huge arena behind; give that memory back.
        if (arena.capacity() > 4 * kBatchBytes && arena.size() < kBatchBytes)
            arena.shrink_to_fit();
    }

    const SNode* Current() const { return nCurrent >= 0 ? &arrNodes[std::size_t(nCurrent)] : nullptr; }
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

bool CXmlReader::SetInput(const QString& strPath)
{
    if (strPath.isEmpty())
        return false;
    m_p->file.setFileName(strPath);
    if (!m_p->file.open(QIODevice::ReadOnly))
        return false;
    m_p->bFromFile = true;
    m_p->bHasInput = true;
    return true;
}

bool CXmlReader::SetInputData(const QByteArray& data)
{
    m_p->data = data;
    m_p->nDataPos = 0;
    m_p->bFromFile = false;
    m_p->bHasInput = true;
    return true;
}

EXmlResult CXmlReader::Read(EXmlNodeType* pType)
{
    SState& s = *m_p;
    *pType = EXmlNodeType::None;
    s.bOnAttribute = false;
    s.bNameReady = false;
    s.bValueReady = false;
    if (s.nNext >= s.arrNodes.size())
    {
        if (s.eFinal != EXmlResult::Ok)
        {
            s.nCurrent = -1;
            return s.eFinal;
        }
        if (!s.bHasInput)
        {
            s.strError = QStringLiteral("no input");
            return s.eFinal = EXmlResult::Error;
        }
        if (!s.pParser && !s.Start())
        {
            if (s.strError.isEmpty())
                s.strError = QStringLiteral("cannot start the XML parser");
            return s.eFinal = EXmlResult::Error;
        }
        s.StartBatch();
        while (s.arrNodes.empty() && s.eFinal == EXmlResult::Ok)
            s.Pump();
        if (s.arrNodes.empty())
            return s.eFinal;
    }
    s.nCurrent = std::ptrdiff_t(s.nNext++);
    *pType = s.arrNodes[std::size_t(s.nCurrent)].eType;
    return EXmlResult::Ok;
}

bool CXmlReader::GetLocalName(QString* pName) const
{
    const SNode* pNode = m_p->Current();
    if (!pNode || (pNode->eType != EXmlNodeType::Element && pNode->eType != EXmlNodeType::EndElement))
        return false;
    *pName = LocalName().toString();
    return true;
}

bool CXmlReader::GetValue(QString* pValue) const
{
    if (Value().isNull())
        pValue->clear();
    else
        *pValue = m_p->strValue; // shared, not copied
    return true;
}

QStringView CXmlReader::LocalName() const
{
    const SState& s = *m_p;
    const SNode* pNode = s.Current();
    if (!pNode || (pNode->eType != EXmlNodeType::Element && pNode->eType != EXmlNodeType::EndElement))
        return QStringView();
    if (pNode->nNameIndex >= 0)
        return s.arrNameTable[std::size_t(pNode->nNameIndex)];
    if (!s.bNameReady)
    {
        s.strName = QString::fromUtf8(s.arena.data() + pNode->nName, qsizetype(pNode->nNameLength));
        s.bNameReady = true;
    }
    return s.strName;
}

QStringView CXmlReader::Value() const
{
    const SState& s = *m_p;
    const SNode* pNode = s.Current();
    std::size_t nAt = 0;
    std::size_t nLength = 0;
    if (s.bOnAttribute)
    {
        nAt = s.nAttributeValue;
        nLength = s.nAttributeValueLength;
    }
    else if (pNode && (pNode->eType == EXmlNodeType::Text || pNode->eType == EXmlNodeType::Whitespace ||
                       pNode->eType == EXmlNodeType::CData))
    {
        nAt = pNode->nValue;
        nLength = pNode->nValueLength;
    }
    else
    {
        return QStringView();
    }
    if (!s.bValueReady)
    {
        // Into the buffer of the last value when nobody shares it: no allocation.
        const QByteArrayView bytes(s.arena.data() + nAt, qsizetype(nLength));
        if (s.strValue.isDetached() && s.strValue.capacity() >= bytes.size())
        {
            s.strValue.resize(bytes.size());
            s.utf8.resetState();
            const QChar* pEnd = s.utf8.appendToBuffer(s.strValue.data(), bytes);
            s.strValue.truncate(pEnd - s.strValue.constData());
        }
        else
        {
            s.strValue = QString::fromUtf8(bytes);
        }
        s.bValueReady = true;
    }
    return s.strValue;
}

EXmlResult CXmlReader::MoveToAttributeByName(QStringView strLocalName)
{
    SState& s = *m_p;
    const SNode* pNode = s.Current();
    if (!pNode || pNode->eType != EXmlNodeType::Element)
        return EXmlResult::Error;
    for (std::size_t i = 0; i < pNode->nAttributes; ++i)
    {
        const SAttribute& attr = s.arrAttributes[pNode->nFirstAttribute + i];
        if (EqualsUtf8(strLocalName, s.arena.data() + attr.nName, attr.nNameLength))
        {
            s.bOnAttribute = true;
            s.bValueReady = false;
            s.nAttributeValue = attr.nValue;
            s.nAttributeValueLength = attr.nValueLength;
            return EXmlResult::Ok;
        }
    }
    return EXmlResult::End;
}

QString CXmlReader::ErrorString() const
{
    return m_p->strError;
}
