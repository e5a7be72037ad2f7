#include "XmlReader.h"

#include "FileSave.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>

// The library is built with DTD support; its header shows that part only when asked.
#define XML_DTD
#include <expat.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <tmmintrin.h>
#define KARVELLO_SSSE3_DECODE 1
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace
{
constexpr qint64 kBlockSize = 64 * 1024;
constexpr qint64 kExpansionFloor = 8 * 1024 * 1024;
constexpr qint64 kExpansionFactor = 100;
// Expat is suspended once this many nodes, or this many bytes of them, are waiting:
// suspending at every node costs noticeably, a whole document would cost memory.
constexpr std::size_t kBatchNodes = 4096;
constexpr std::size_t kBatchBytes = 256 * 1024;

// UTF-16 code units of UTF-8 text: one per lead byte, two for four-byte sequences.
// Sixteen bytes at a time where SSE2 is there, since every character handed out is
// counted.
qint64 Utf16Length(const char* p, qsizetype n)
{
    qint64 nUnits = n;
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i vContinuationEnd = _mm_set1_epi8(char(0xC0)); // signed: 0x80..0xBF lie below
    const __m128i vFourByteStart = _mm_set1_epi8(char(0xEF));   // signed: 0xF0..0xFF lie above, below 0
    const __m128i vZero = _mm_setzero_si128();
    const __m128i vOne = _mm_set1_epi8(1);
    __m128i vContinuations = vZero; // two 64-bit sums each
    __m128i vFourByteLeads = vZero;
    for (; i + 16 <= n; i += 16)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i vContinuation = _mm_and_si128(_mm_cmplt_epi8(v, vContinuationEnd), vOne);
        const __m128i vFourByteLead =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi8(v, vFourByteStart), _mm_cmplt_epi8(v, vZero)), vOne);
        vContinuations = _mm_add_epi64(vContinuations, _mm_sad_epu8(vContinuation, vZero));
        vFourByteLeads = _mm_add_epi64(vFourByteLeads, _mm_sad_epu8(vFourByteLead, vZero));
    }
    if (i < n && n >= 16)
    {
        // The last few bytes: the final sixteen again, those counted already masked out.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
        const __m128i vIndex = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i vNew = _mm_and_si128(_mm_cmpgt_epi8(vIndex, _mm_set1_epi8(char(15 - (n - i)))), vOne);
        const __m128i vContinuation = _mm_and_si128(_mm_cmplt_epi8(v, vContinuationEnd), vNew);
        const __m128i vFourByteLead =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi8(v, vFourByteStart), _mm_cmplt_epi8(v, vZero)), vNew);
        vContinuations = _mm_add_epi64(vContinuations, _mm_sad_epu8(vContinuation, vZero));
        vFourByteLeads = _mm_add_epi64(vFourByteLeads, _mm_sad_epu8(vFourByteLead, vZero));
        i = n;
    }
    const __m128i vDifference = _mm_sub_epi64(vFourByteLeads, vContinuations);
    nUnits +=
        _mm_cvtsi128_si64(vDifference) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(vDifference, vDifference));
#endif
    // Eight at a time in a word: a byte's top bit marks a continuation byte (10xxxxxx)
    // or a four-byte lead (11110xxx); the marks are summed by one multiplication. Zero
    // bytes count nothing, so bytes masked out do not count.
    auto wordDifference = [](quint64 x)
    {
        constexpr quint64 kHighBits = 0x8080808080808080ull;
        constexpr quint64 kOnes = 0x0101010101010101ull;
        const quint64 nContinuations = (x & ~(x << 1) & kHighBits) >> 7;
        const quint64 nFourByteLeads = (x & (x << 1) & (x << 2) & (x << 3) & kHighBits) >> 7;
        return qint64((nFourByteLeads * kOnes) >> 56) - qint64((nContinuations * kOnes) >> 56);
    };
    for (; i + 8 <= n; i += 8)
    {
        quint64 x;
        std::memcpy(&x, p + i, 8);
        nUnits += wordDifference(x);
    }
    if (i < n && n >= 8)
    {
        // The last few bytes: the final word again, the bytes counted already masked out.
        quint64 x;
        std::memcpy(&x, p + n - 8, 8);
        nUnits += wordDifference(x & (~0ull << (8 * (8 - (n - i)))));
        i = n;
    }
    else if (i < n && n >= 4)
    {
        // Four to seven bytes (i is 0): the first four and the last four, the overlap taken once.
        quint32 nFirst;
        quint32 nLast;
        std::memcpy(&nFirst, p, 4);
        std::memcpy(&nLast, p + n - 4, 4);
        nUnits += wordDifference(quint64(nFirst) | ((quint64(nLast) >> (8 * (8 - n))) << 32));
        i = n;
    }
    for (; i < n; ++i)
    {
        const auto c = static_cast<unsigned char>(p[i]);
        nUnits -= (c & 0xC0) == 0x80;
        nUnits += c >= 0xF0;
    }
    return nUnits;
}

#ifdef KARVELLO_SSSE3_DECODE
// Five three-byte characters (kana, kanji) from sixteen bytes at a time, while the leads
// say that is what they are: *pnUsed gets the bytes read, the result is the units written.
// Writes eight units a step, so it needs that much room.
[[gnu::target("ssse3")]] qsizetype DecodeThreeByteRun(const unsigned char* pIn, qsizetype nIn, char16_t* pOut,
                                                      qsizetype nRoom, qsizetype* pnUsed)
{
    const __m128i vLeadMask = _mm_set1_epi8(char(0xF0));
    const __m128i vLead = _mm_set1_epi8(char(0xE0));
    // Per character: its two trail bytes into one 16-bit lane (second, third), its lead
    // into another.
    const __m128i vTrails = _mm_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, 14, 13, -1, -1, -1, -1, -1, -1);
    const __m128i vLeads = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1);
    qsizetype nUsed = 0;
    qsizetype nWritten = 0;
    while (nUsed + 16 <= nIn && nRoom - nWritten >= 8)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + nUsed));
        const int nLeads = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, vLeadMask), vLead));
        if ((nLeads & 0x1249) != 0x1249) // bytes 0, 3, 6, 9 and 12
            break;
        const __m128i vTrail = _mm_shuffle_epi8(v, vTrails);
        const __m128i vLow = _mm_and_si128(vTrail, _mm_set1_epi16(0x003F));
        const __m128i vMiddle = _mm_srli_epi16(_mm_and_si128(vTrail, _mm_set1_epi16(0x3F00)), 2);
        const __m128i vHigh = _mm_slli_epi16(_mm_shuffle_epi8(v, vLeads), 12);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + nWritten),
                         _mm_or_si128(_mm_or_si128(vLow, vMiddle), vHigh));
        nUsed += 15;
        nWritten += 5;
    }
    *pnUsed = nUsed;
    return nWritten;
}

bool HasSsse3()
{
    static const bool s_bHas = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return s_bHas;
}
#endif

// UTF-8 to UTF-16 into pOut, at most nRoom units; the units written. Expat hands out
// well-formed UTF-8 only, which never needs more units than Utf16Length counts; anything
// else still stays inside the room. Qt converts as fast only into a string of its own,
// which would cost an allocation per value.
qsizetype DecodeUtf8(const char* p, qsizetype n, char16_t* pOut, qsizetype nRoom)
{
    constexpr quint64 kHighBits = 0x8080808080808080ull;
    const auto* pBytes = reinterpret_cast<const unsigned char*>(p);
    char16_t* const pStart = pOut;
    char16_t* const pEnd = pOut + nRoom;
    qsizetype i = 0;
    while (i < n && pOut < pEnd)
    {
        const char32_t c = pBytes[i];
        if (c < 0x80)
        {
            // A run of ASCII, sixteen or eight at a time.
#ifdef __SSE2__
            while (i + 16 <= n && pEnd - pOut >= 16)
            {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBytes + i));
                if (_mm_movemask_epi8(v) != 0)
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 8),
                                 _mm_unpackhi_epi8(v, _mm_setzero_si128()));
                pOut += 16;
                i += 16;
            }
#endif
            quint64 x;
            while (i + 8 <= n && pEnd - pOut >= 8 && (std::memcpy(&x, pBytes + i, 8), (x & kHighBits) == 0))
            {
                for (int k = 0; k < 8; ++k)
                    pOut[k] = char16_t(pBytes[i + k]);
                pOut += 8;
                i += 8;
            }
            while (i < n && pOut < pEnd && pBytes[i] < 0x80)
                *pOut++ = char16_t(pBytes[i++]);
            continue;
        }
        if ((c & 0xF0) == 0xE0)
        {
            // A run of three-byte characters (kana, kanji) in a loop of its own, its
            // bounds worked out once.
#ifdef KARVELLO_SSSE3_DECODE
            if (HasSsse3())
            {
                qsizetype nUsed = 0;
                pOut += DecodeThreeByteRun(pBytes + i, n - i, pOut, pEnd - pOut, &nUsed);
                i += nUsed;
            }
#endif
            const qsizetype nMax = std::min<qsizetype>((n - i) / 3, pEnd - pOut);
            const unsigned char* pIn = pBytes + i;
            const unsigned char* const pInEnd = pIn + 3 * nMax;
            while (pIn < pInEnd && (pIn[0] & 0xF0) == 0xE0)
            {
                *pOut++ = char16_t(((pIn[0] & 0x0F) << 12) | ((pIn[1] & 0x3F) << 6) | (pIn[2] & 0x3F));
                pIn += 3;
            }
            i = pIn - pBytes;
            if (i < n && pOut < pEnd && (pBytes[i] & 0xF0) == 0xE0)
            {
                *pOut++ = u'\uFFFD'; // cut short
                break;
            }
            continue;
        }
        // Three-byte leads took the branch above.
        const qsizetype nLength = c < 0xC0 ? 0 : c < 0xE0 ? 2 : 4;
        if (nLength == 0)
        {
            ++i; // a continuation byte out of place
            continue;
        }
        if (i + nLength > n)
        {
            *pOut++ = u'\uFFFD';
            break;
        }
        auto trail = [&](qsizetype k) { return char32_t(pBytes[i + k] & 0x3F); };
        if (nLength == 2)
        {
            *pOut++ = char16_t(((c & 0x1F) << 6) | trail(1));
        }
        else
        {
            if (pEnd - pOut < 2)
                break;
            const char32_t nCode =
                (((c & 0x07) << 18) | (trail(1) << 12) | (trail(2) << 6) | trail(3)) - 0x10000;
            *pOut++ = char16_t(0xD800 + ((nCode >> 10) & 0x3FF));
            *pOut++ = char16_t(0xDC00 + (nCode & 0x3FF));
        }
        i += nLength;
    }
    return pOut - pStart;
}

// Names are short: compared in place, without a library call.
bool SameName(QStringView strA, QStringView strB)
{
    return strA.size() == strB.size() && std::equal(strA.begin(), strA.end(), strB.begin());
}

// Values are often a few ASCII characters (numbers, codes, kinds): widened in place,
// anything else by DecodeUtf8.
inline qsizetype DecodeValue(const char* p, qsizetype n, char16_t* pOut, qsizetype nRoom)
{
    if (n <= 16 && n <= nRoom)
    {
        qsizetype i = 0;
        while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        {
            pOut[i] = char16_t(static_cast<unsigned char>(p[i]));
            ++i;
        }
        if (i == n)
            return n;
    }
    return DecodeUtf8(p, n, pOut, nRoom);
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

inline bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Indentation is mostly spaces: eight or four of them are one compare.
bool IsAllSpace(const char* p, int n)
{
    constexpr quint64 kSpaces = 0x2020202020202020ull;
    int i = 0;
    for (quint64 x; i + 8 <= n && (std::memcpy(&x, p + i, 8), x == kSpaces); i += 8)
    {
    }
    if (quint32 x; i + 4 <= n && (std::memcpy(&x, p + i, 4), x == quint32(kSpaces)))
        i += 4;
    for (; i < n; ++i)
    {
        if (!IsXmlSpace(p[i]))
            return false;
    }
    return true;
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
    // "<?xml-stylesheet" and the like are processing instructions, not the declaration.
    if (!head.startsWith("<?xml") || head.size() < 6 || !IsXmlSpace(head[5]))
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
    int nNameIndex;          // in the name table, or -1 when the name is in the arena
    std::size_t nName;       // in the arena
    std::size_t nNameLength; // in bytes
    std::size_t nValue;
    std::size_t nValueLength;
    std::size_t nValueUnits; // UTF-16
};

struct SNode
{
    EXmlNodeType eType;
    int nNameIndex;      // of an element: in the name table, or -1 when its name is in the arena
    std::size_t nAt;     // the element's name or the node's value, in the arena
    std::size_t nLength; // in bytes
    std::size_t nUnits;  // of the value, in UTF-16
    // Of an element: its attributes. Of a CDATA section: the line and column where it
    // starts (from 1).
    std::uint32_t nFirstAttribute;
    std::uint32_t nAttributes;
};

// Element and attribute names converted once: a document uses a handful of names, and
// converting one per node would be much of the cost of handing it out. Bounded, so that
// a file of endless different names only falls back to converting each.
class CNameTable
{
public:
    static constexpr std::size_t kMaxNames = 256;

    // Index of the name, added when there is room; -1 when the table is full.
    int Find(std::string_view strName)
    {
        std::uint32_t nHash = 2166136261u; // FNV-1a
        for (const char c : strName)
            nHash = (nHash ^ static_cast<unsigned char>(c)) * 16777619u;
        for (std::size_t nSlot = nHash & (kSlots - 1);; nSlot = (nSlot + 1) & (kSlots - 1))
        {
            const int nIndex = m_arrSlots[nSlot];
            if (nIndex < 0)
            {
                if (m_arrKeys.size() >= kMaxNames)
                    return -1;
                m_arrSlots[nSlot] = int(m_arrKeys.size());
                m_arrKeys.emplace_back(strName);
                m_arrNames.push_back(QString::fromUtf8(strName.data(), qsizetype(strName.size())));
                return m_arrSlots[nSlot];
            }
            if (m_arrKeys[std::size_t(nIndex)] == strName)
                return nIndex;
        }
    }

    const QString& Name(int nIndex) const { return m_arrNames[std::size_t(nIndex)]; }

private:
    static constexpr std::size_t kSlots = 4 * kMaxNames; // a power of two, never more than a quarter full
    std::array<int, kSlots> m_arrSlots = MakeEmptySlots();
    std::vector<std::string> m_arrKeys;
    std::vector<QString> m_arrNames;

    static constexpr std::array<int, kSlots> MakeEmptySlots()
    {
        std::array<int, kSlots> arr{};
        arr.fill(-1);
        return arr;
    }
};
} // namespace

// The bytes of the nodes of one batch. Appending is most of what the reader does per
// piece of text: a copy, with growing out of line.
class CArena
{
public:
    CArena() { Reallocate(kMinimum); }

    std::size_t size() const { return m_nSize; }
    std::size_t capacity() const { return m_nCapacity; }
    const char* data() const { return m_pData.get(); }

    void append(const char* p, std::size_t n)
    {
        if (m_nCapacity - m_nSize < n)
            Grow(n);
        char* pTo = m_pData.get() + m_nSize;
        m_nSize += n;
        if (n <= 16)
            CopyShort(pTo, p, n);
        else
            std::memcpy(pTo, p, n);
    }

    // Cuts the arena back to n bytes (never longer).
    void resize(std::size_t n) { m_nSize = std::min(n, m_nSize); }
    void clear() { m_nSize = 0; }

    // Drops the first n bytes; the rest moves to the front.
    void erase_front(std::size_t n)
    {
        n = std::min(n, m_nSize);
        std::memmove(m_pData.get(), m_pData.get() + n, m_nSize - n);
        m_nSize -= n;
    }

    void shrink_to_fit() { Reallocate(std::max(m_nSize, kMinimum)); }

private:
    static constexpr std::size_t kMinimum = 4096; // never empty, so never a null buffer

    // n bytes, at least one word and at most two, as the first and the last word.
    template <typename TWord> static void CopyTwoWords(char* pTo, const char* p, std::size_t n)
    {
        TWord nFirst;
        TWord nLast;
        std::memcpy(&nFirst, p, sizeof(TWord));
        std::memcpy(&nLast, p + n - sizeof(TWord), sizeof(TWord));
        std::memcpy(pTo, &nFirst, sizeof(TWord));
        std::memcpy(pTo + n - sizeof(TWord), &nLast, sizeof(TWord));
    }

    // Most pieces are a few bytes (a line break, indentation, a number): two overlapping
    // words cover them, without a library call and without reading past the piece.
    static void CopyShort(char* pTo, const char* p, std::size_t n)
    {
        if (n >= 8)
            CopyTwoWords<quint64>(pTo, p, n);
        else if (n >= 4)
            CopyTwoWords<quint32>(pTo, p, n);
        else if (n > 0)
        {
            pTo[0] = p[0];
            pTo[n / 2] = p[n / 2];
            pTo[n - 1] = p[n - 1];
        }
    }

    std::unique_ptr<char[]> m_pData;
    std::size_t m_nSize = 0;
    std::size_t m_nCapacity = 0;

    [[gnu::noinline]] void Grow(std::size_t nMore)
    {
        std::size_t nCapacity = m_nCapacity * 2;
        while (nCapacity - m_nSize < nMore)
            nCapacity *= 2;
        Reallocate(nCapacity);
    }

    void Reallocate(std::size_t nCapacity)
    {
        std::unique_ptr<char[]> pData(new char[nCapacity]);
        if (m_nSize)
            std::memcpy(pData.get(), m_pData.get(), m_nSize);
        m_pData = std::move(pData);
        m_nCapacity = nCapacity;
    }
};

// Names come in the same order again and again (DTC, Code, Description, DTC; no, type):
// the name that came in the same place last time is tried first, by one comparison in
// place of measuring and looking it up.
struct SNameGuess
{
    std::string strRaw; // as Expat gives it
    int nIndex = -1;    // of its local name, in the name table

    bool Matches(const char* pszName) const
    {
        if (nIndex < 0)
            return false;
        // Names are short: compared in place, the terminating NUL included.
        const char* pszRaw = strRaw.c_str();
        for (std::size_t i = 0; i <= strRaw.size(); ++i)
        {
            if (pszName[i] != pszRaw[i])
                return false;
        }
        return true;
    }
};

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
    bool bCutShort = false; // the input ended at a byte that does not decode
    qint64 nStopLine = 0;   // where reading stopped short of the end
    qint64 nStopColumn = 0;

    // Nodes waiting to be handed out, their names, values and attributes in one arena.
    CArena arena;
    std::vector<SNode> arrNodes;
    std::vector<SAttribute> arrAttributes;
    // Handing out: the batch's nodes do not move until the next batch is parsed.
    const SNode* pCurrent = nullptr;
    const SNode* pNextNode = nullptr;
    const SNode* pEndNode = nullptr;
    std::ptrdiff_t nTextStart = -1; // start of the open text run in the arena
    bool bInCData = false;
    std::uint32_t nCDataLine = 0; // where the open CDATA section starts
    std::uint32_t nCDataColumn = 0;
    std::size_t nRunUnits = 0;        // of the open run, in UTF-16
    bool bRunHasText = false;         // the open run is more than literal white space
    XML_Index nRunRawEnd = -1;        // input offset after the run's last literal piece
    const char* pRunRawEnd = nullptr; // the same, while it lies in Expat's input buffer
    // Expat's input buffer for the block being parsed, once a piece of text has asked:
    // a piece that lies in it is the input's own bytes, handed over unchanged.
    bool bInputKnown = false;
    const char* pInputStart = nullptr;
    const char* pInputEnd = nullptr;
    XML_Index nInputBase = 0;            // input offset of pInputStart
    qint64 nDelivered = 0;               // characters handed to the loaders so far
    qint64 nBudget = ExpansionBudget(0); // for the bytes read so far

    // Read-side state
    bool bOnAttribute = false;
    const SAttribute* pAttribute = nullptr; // the attribute last moved to
    CNameTable names;
    static constexpr std::size_t kGuessedAttributes = 4;                // per element name
    std::vector<SNameGuess> arrElementGuess{CNameTable::kMaxNames + 1}; // by the element started before
    std::vector<SNameGuess> arrAttributeGuess{CNameTable::kMaxNames *
                                              kGuessedAttributes}; // by element and place
    int nLastStarted = -1;    // name table index of the element started last
    std::vector<int> arrOpen; // name table index of each open element, -1 when not in it

    mutable QString strName;
    mutable QString strValue; // the buffer of Value()
    mutable qsizetype nValueUnits = 0;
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
        if (nDelivered <= nBudget)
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

    void PushNode(EXmlNodeType eType, std::size_t nValue = 0, std::size_t nValueLength = 0,
                  std::size_t nUnits = 0)
    {
        // Written field by field in place: a node built aside and copied in costs a
        // stall per node, as the copy reads what was just written in pieces.
        SNode& node = arrNodes.emplace_back();
        node.eType = eType;
        node.nNameIndex = -1;
        node.nAt = nValue;
        node.nLength = nValueLength;
        node.nUnits = nUnits;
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
        PushNode(bRunHasText ? EXmlNodeType::Text : EXmlNodeType::Whitespace, nStart, nLength, nRunUnits);
        nTextStart = -1;
    }

    void DropOpenText()
    {
        if (nTextStart >= 0)
            arena.resize(std::size_t(nTextStart));
        nTextStart = -1;
        bInCData = false;
    }

    static std::string_view LocalPart(const char* pszName, std::size_t nLength)
    {
        std::string_view strLocal(pszName, nLength);
        if (const std::size_t nColon = strLocal.rfind(':'); nColon != std::string_view::npos)
            strLocal.remove_prefix(nColon + 1);
        return strLocal;
    }

    // The name's index in the name table, or -1 with the name stored in the arena at
    // *pnAt; *pnUnits gets its length in UTF-16 units.
    int LookUpName(std::string_view strName, std::size_t* pnAt, qint64* pnUnits)
    {
        const int nIndex = names.Find(strName);
        if (nIndex >= 0)
        {
            *pnUnits = names.Name(nIndex).size();
            return nIndex;
        }
        *pnAt = Store(strName.data(), strName.size());
        *pnUnits = Utf16Length(strName.data(), qsizetype(strName.size()));
        return -1;
    }

    // Names an element node by the local name; *pnUnits gets its length in UTF-16 units.
    void SetNodeName(SNode* pNode, std::string_view strLocal, qint64* pnUnits)
    {
        pNode->nLength = strLocal.size();
        pNode->nNameIndex = LookUpName(strLocal, &pNode->nAt, pnUnits);
    }

    static void XMLCALL OnStartElement(void* pUser, const XML_Char* pszName, const XML_Char** ppAtts)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (s.bAborted)
            return;
        s.FlushText();
        // Stored first, in place, and taken back when the element does not fit the budget.
        const std::size_t nArenaBefore = s.arena.size();
        const std::size_t nAttributesBefore = s.arrAttributes.size();
        SNode& node = s.arrNodes.emplace_back();
        node.eType = EXmlNodeType::Element;
        node.nFirstAttribute = std::uint32_t(nAttributesBefore);
        qint64 nChars = 0;
        SNameGuess& elementGuess = s.arrElementGuess[std::size_t(s.nLastStarted + 1)];
        if (elementGuess.Matches(pszName))
        {
            node.nNameIndex = elementGuess.nIndex;
            nChars = s.names.Name(elementGuess.nIndex).size();
        }
        else
        {
            const std::size_t nLength = std::strlen(pszName);
            s.SetNodeName(&node, LocalPart(pszName, nLength), &nChars);
            elementGuess.strRaw.assign(pszName, nLength);
            elementGuess.nIndex = node.nNameIndex;
        }
        std::size_t nPlace = 0;
        for (const XML_Char** pp = ppAtts; *pp; pp += 2, ++nPlace)
        {
            const std::size_t nAttrValue = std::strlen(pp[1]);
            const qint64 nValueUnits = Utf16Length(pp[1], qsizetype(nAttrValue));
            nChars += nValueUnits;
            SNameGuess* pGuess =
                node.nNameIndex >= 0 && nPlace < kGuessedAttributes
                    ? &s.arrAttributeGuess[std::size_t(node.nNameIndex) * kGuessedAttributes + nPlace]
                    : nullptr;
            int nNameIndex = -1;
            std::size_t nNameAt = 0;
            std::size_t nNameLength = 0;
            if (pGuess && pGuess->Matches(pp[0]))
            {
                nNameIndex = pGuess->nIndex;
                nNameLength = pGuess->strRaw.size();
                nChars += s.names.Name(nNameIndex).size();
            }
            else
            {
                const std::string_view strName(pp[0]);
                // Only attributes in no namespace can be looked up: no prefix, no xmlns.
                if (strName.find(':') != std::string_view::npos || strName == "xmlns")
                {
                    nChars += Utf16Length(strName.data(), qsizetype(strName.size()));
                    continue;
                }
                qint64 nNameUnits = 0;
                nNameIndex = s.LookUpName(strName, &nNameAt, &nNameUnits);
                nNameLength = strName.size();
                nChars += nNameUnits;
                if (pGuess)
                {
                    pGuess->strRaw.assign(strName);
                    pGuess->nIndex = nNameIndex;
                }
            }
            SAttribute& attr = s.arrAttributes.emplace_back();
            attr.nNameIndex = nNameIndex;
            attr.nName = nNameAt;
            attr.nNameLength = nNameLength;
            attr.nValue = s.Store(pp[1], nAttrValue);
            attr.nValueLength = nAttrValue;
            attr.nValueUnits = std::size_t(nValueUnits);
            ++node.nAttributes;
        }
        if (!s.Charge(nChars))
        {
            s.arena.resize(nArenaBefore);
            s.arrAttributes.resize(nAttributesBefore);
            s.arrNodes.pop_back();
            s.bDropOpenText = false;
            return;
        }
        s.arrOpen.push_back(node.nNameIndex);
        s.nLastStarted = node.nNameIndex;
        s.AfterNode();
    }

    static void XMLCALL OnEndElement(void* pUser, const XML_Char* pszName)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (s.bAborted)
            return;
        s.FlushText();
        // Expat ends only the element started last: a name from the table is known.
        const int nOpenIndex = s.arrOpen.empty() ? -1 : s.arrOpen.back();
        if (!s.arrOpen.empty())
            s.arrOpen.pop_back();
        const std::size_t nArenaBefore = s.arena.size();
        qint64 nChars = 0;
        SNode& node = s.arrNodes.emplace_back();
        node.eType = EXmlNodeType::EndElement;
        node.nNameIndex = nOpenIndex;
        if (nOpenIndex >= 0)
            nChars = s.names.Name(nOpenIndex).size();
        else
            s.SetNodeName(&node, LocalPart(pszName, std::strlen(pszName)), &nChars);
        if (!s.Charge(nChars))
        {
            s.arena.resize(nArenaBefore);
            s.arrNodes.pop_back();
            s.bDropOpenText = false;
            return;
        }
        s.AfterNode();
    }

    static void XMLCALL OnCharacters(void* pUser, const XML_Char* p, int nLength)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (s.bAborted)
            return;
        // Most pieces are the line breaks and indentation between elements: white space
        // is one unit a byte.
        const bool bSpace = IsAllSpace(p, nLength);
        const qint64 nUnits = bSpace ? nLength : Utf16Length(p, nLength);
        if (!s.Charge(nUnits))
            return;
        if (s.nTextStart < 0)
        {
            s.nTextStart = std::ptrdiff_t(s.arena.size());
            s.nRunUnits = 0;
            s.bRunHasText = false;
            s.nRunRawEnd = -1;
            s.pRunRawEnd = nullptr;
        }
        s.nRunUnits += std::size_t(nUnits);
        if (!s.bInputKnown)
            s.LearnInput();
        const auto nAddress = reinterpret_cast<std::uintptr_t>(p);
        if (nAddress >= reinterpret_cast<std::uintptr_t>(s.pInputStart) &&
            nAddress < reinterpret_cast<std::uintptr_t>(s.pInputEnd))
        {
            // The input's own bytes: literal, so white space stays layout. Most pieces
            // come this way, and knowing it spares asking Expat where they lie.
            s.pRunRawEnd = p + nLength;
            if (!bSpace)
                s.bRunHasText = true;
        }
        else
        {
            // A line break, a reference, an entity's text or converted input.
            const int nRaw = XML_GetCurrentByteCount(s.pParser);
            if (nRaw > 0)
            {
                s.nRunRawEnd = XML_GetCurrentByteIndex(s.pParser) + nRaw;
                s.pRunRawEnd = nullptr;
            }
            // White space from inside an entity (no bytes of its own) or from a reference
            // is text. A piece as long as its bytes is literal: a reference is longer.
            if (!s.bRunHasText && (!bSpace || nRaw == 0 || (nRaw != nLength && s.FromReference())))
                s.bRunHasText = true;
        }
        s.arena.append(p, std::size_t(nLength));
    }

    [[gnu::noinline]] void LearnInput()
    {
        bInputKnown = true;
        int nOffset = 0;
        int nSize = 0;
        const char* p = XML_GetInputContext(pParser, &nOffset, &nSize);
        const XML_Index nIndex = XML_GetCurrentByteIndex(pParser);
        if (!p || nIndex < 0)
        {
            pInputStart = pInputEnd = nullptr;
            return;
        }
        pInputStart = p;
        pInputEnd = p + nSize;
        nInputBase = nIndex - nOffset;
    }

    // Before Expat's input buffer is refilled (it may move): the run's end as an offset.
    void ForgetInput()
    {
        if (pRunRawEnd)
            nRunRawEnd = nInputBase + (pRunRawEnd - pInputStart);
        pRunRawEnd = nullptr;
        bInputKnown = false;
    }

    // White space written as a reference (&#32;) is text, not layout. (From the text of
    // an entity, the byte count is 0: the caller sees that itself.)
    [[gnu::noinline]] bool FromReference() const
    {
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
        s.nCDataLine = std::uint32_t(XML_GetCurrentLineNumber(s.pParser));
        s.nCDataColumn = std::uint32_t(XML_GetCurrentColumnNumber(s.pParser) + 1);
        s.nTextStart = std::ptrdiff_t(s.arena.size());
        s.nRunUnits = 0;
    }

    static void XMLCALL OnEndCData(void* pUser)
    {
        SState& s = *static_cast<SState*>(pUser);
        if (s.bAborted || !s.bInCData)
            return;
        const std::size_t nStart = std::size_t(s.nTextStart);
        s.PushNode(EXmlNodeType::CData, nStart, s.arena.size() - nStart, s.nRunUnits);
        s.arrNodes.back().nFirstAttribute = s.nCDataLine;
        s.arrNodes.back().nAttributes = s.nCDataColumn;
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
        nBudget = ExpansionBudget(nBytesRead);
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
        nBudget = ExpansionBudget(0);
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
    bool TextEndedByMarkup()
    {
        ForgetInput();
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

    // Notes where in the input reading stopped short of its end.
    void NoteStop()
    {
        if (!pParser || nStopLine > 0)
            return;
        nStopLine = qint64(XML_GetCurrentLineNumber(pParser));
        nStopColumn = qint64(XML_GetCurrentColumnNumber(pParser)) + 1;
    }

    void OnParseError()
    {
        NoteStop();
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
            ForgetInput();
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
                NoteStop();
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
                    bCutShort = true;
                    bFinalFed = true;
                    eStatus = XML_Parse(pParser, nullptr, 0, XML_TRUE);
                    if (eStatus == XML_STATUS_OK)
                        NoteStop();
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
        pCurrent = pNextNode = pEndNode = nullptr;
        if (nTextStart >= 0)
        {
            arena.erase_front(std::size_t(nTextStart));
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

    // Parses on until nodes are waiting: Ok, or how reading ended. Out of line, so that
    // handing out a waiting node stays a few instructions.
    [[gnu::noinline]] EXmlResult NextBatch()
    {
        if (eFinal != EXmlResult::Ok)
        {
            pCurrent = nullptr;
            return eFinal;
        }
        if (!bHasInput)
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
        StartBatch();
        while (arrNodes.empty() && eFinal == EXmlResult::Ok)
            Pump();
        pNextNode = arrNodes.data();
        pEndNode = pNextNode + arrNodes.size();
        return arrNodes.empty() ? eFinal : EXmlResult::Ok;
    }

    const SNode* Current() const { return pCurrent; }

    struct SValue
    {
        std::size_t nAt;
        std::size_t nLength;
        std::size_t nUnits;
    };

    // Where the value of the current text node, or of the attribute last moved to, is.
    bool CurrentValue(SValue* pValue) const
    {
        if (bOnAttribute)
        {
            *pValue = SValue{pAttribute->nValue, pAttribute->nValueLength, pAttribute->nValueUnits};
            return true;
        }
        const SNode* pNode = Current();
        if (!pNode || (pNode->eType != EXmlNodeType::Text && pNode->eType != EXmlNodeType::Whitespace &&
                       pNode->eType != EXmlNodeType::CData))
            return false;
        *pValue = SValue{pNode->nAt, pNode->nLength, pNode->nUnits};
        return true;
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
    if (s.pNextNode == s.pEndNode)
    {
        const EXmlResult eResult = s.NextBatch();
        if (eResult != EXmlResult::Ok)
            return eResult;
    }
    s.pCurrent = s.pNextNode++;
    *pType = s.pCurrent->eType;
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
    const SState& s = *m_p;
    SState::SValue value;
    if (!s.CurrentValue(&value))
    {
        pValue->clear();
        return true;
    }
    if (s.bValueReady)
    {
        *pValue = QStringView(s.strValue.constData(), s.nValueUnits).toString();
        return true;
    }
    // Straight into a string of the value's own length.
    QString str(qsizetype(value.nUnits), Qt::Uninitialized);
    str.truncate(DecodeValue(s.arena.data() + value.nAt, qsizetype(value.nLength),
                             reinterpret_cast<char16_t*>(str.data()), str.size()));
    *pValue = std::move(str);
    return true;
}

QStringView CXmlReader::LocalName() const
{
    const SState& s = *m_p;
    const SNode* pNode = s.Current();
    if (!pNode || (pNode->eType != EXmlNodeType::Element && pNode->eType != EXmlNodeType::EndElement))
        return QStringView();
    if (pNode->nNameIndex >= 0)
        return s.names.Name(pNode->nNameIndex);
    if (!s.bNameReady)
    {
        s.strName = QString::fromUtf8(s.arena.data() + pNode->nAt, qsizetype(pNode->nLength));
        s.bNameReady = true;
    }
    return s.strName;
}

QStringView CXmlReader::Value() const
{
    const SState& s = *m_p;
    SState::SValue value;
    if (!s.CurrentValue(&value))
        return QStringView();
    if (!s.bValueReady)
    {
        // Into a buffer that is never handed out, so never reallocated once large enough.
        if (std::size_t(s.strValue.size()) < value.nUnits)
            s.strValue.resize(qsizetype(value.nUnits));
        s.nValueUnits = DecodeValue(s.arena.data() + value.nAt, qsizetype(value.nLength),
                                    reinterpret_cast<char16_t*>(s.strValue.data()), s.strValue.size());
        s.bValueReady = true;
    }
    return QStringView(s.strValue.constData(), s.nValueUnits);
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
        if (attr.nNameIndex >= 0 ? SameName(strLocalName, s.names.Name(attr.nNameIndex))
                                 : EqualsUtf8(strLocalName, s.arena.data() + attr.nName, attr.nNameLength))
        {
            s.bOnAttribute = true;
            s.bValueReady = false;
            s.pAttribute = &attr;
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
    const SNode* pNode = m_p->Current();
    if (!pNode || pNode->eType != EXmlNodeType::CData)
        return false;
    *pLine = pNode->nFirstAttribute;
    *pColumn = pNode->nAttributes;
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
