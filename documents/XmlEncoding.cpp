#include "XmlEncoding.h"

#include <algorithm>
#include <utility>

namespace
{
const QByteArrayView kUtf8Bom("\xEF\xBB\xBF", 3);

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsExpatEncoding(QAnyStringView strEncoding)
{
    for (const char* pszName : {"UTF-8", "UTF-16", "UTF-16LE", "UTF-16BE", "ISO-8859-1", "US-ASCII"})
    {
        if (QAnyStringView::compare(strEncoding, QLatin1StringView(pszName), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
} // namespace

QString DeclaredXmlEncoding(QByteArrayView head)
{
    // "<?xml-stylesheet" and the like are processing instructions, not the declaration.
    if (!head.startsWith("<?xml") || head.size() < 6 || !IsXmlSpace(head[5]))
        return QString();
    // Without its end, it is no declaration Expat would take.
    const qsizetype nEnd = head.indexOf("?>");
    if (nEnd < 0)
        return QString();
    const QByteArrayView decl = head.first(nEnd);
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
    return QString::fromLatin1(decl.sliced(i + 1, nClose - i - 1));
}

void CXmlEncodingFrontEnd::Choose(QByteArrayView head)
{
    m_pDecoder.reset();
    m_strExpatEncoding.clear();
    m_nSkip = 0;
    m_nUnitSize = 1;
    m_nBytes = 0;
    m_chHeld = QChar();
    QString strEncoding = DeclaredXmlEncoding(head);
    // Expat lets a declaration after a UTF-8 byte order mark name another encoding; one
    // it does not know itself is decoded here, from after the mark.
    qsizetype nBom = 0;
    if (strEncoding.isEmpty() && head.startsWith(kUtf8Bom))
    {
        strEncoding = DeclaredXmlEncoding(head.sliced(kUtf8Bom.size()));
        nBom = kUtf8Bom.size();
    }
    // UTF-32, which Expat lacks, and UTF-16, which it does not check: by the byte order
    // mark or the first '<', whatever a declaration says.
    static const struct
    {
        QByteArrayView start;
        const char* pszEncoding;
        qsizetype nUnitSize;
    } kUnicodeStarts[] = {
        {QByteArrayView("\xFF\xFE\0\0", 4), "UTF-32LE", 4}, {QByteArrayView("<\0\0\0", 4), "UTF-32LE", 4},
        {QByteArrayView("\0\0\xFE\xFF", 4), "UTF-32BE", 4}, {QByteArrayView("\0\0\0<", 4), "UTF-32BE", 4},
        {QByteArrayView("\xFF\xFE", 2), "UTF-16LE", 2},     {QByteArrayView("<\0", 2), "UTF-16LE", 2},
        {QByteArrayView("\xFE\xFF", 2), "UTF-16BE", 2},     {QByteArrayView("\0<", 2), "UTF-16BE", 2},
    };
    qsizetype nUnitSize = 1;
    for (const auto& start : kUnicodeStarts)
    {
        if (head.startsWith(start.start))
        {
            strEncoding = QLatin1StringView(start.pszEncoding);
            nUnitSize = start.nUnitSize;
            break;
        }
    }
    // Without a mark or '<', a zero in the first two bytes is UTF-16 to Expat too (zero
    // first: big-endian). Expat would judge by the first byte alone when its first block
    // holds no more, and so read the same input as UTF-8 or UTF-16 by where blocks end.
    if (nUnitSize == 1 && head.size() >= 2 && (head[0] == '\0' || head[1] == '\0'))
    {
        strEncoding = QLatin1StringView(head[0] == '\0' ? "UTF-16BE" : "UTF-16LE");
        nUnitSize = 2;
    }
    if (nUnitSize == 1 && (strEncoding.isEmpty() || IsExpatEncoding(strEncoding)))
        return; // Expat reads the input as it stands
    auto pDecoder = std::make_unique<CTextDecoder>(qPrintable(strEncoding));
    if (!pDecoder->isValid())
        return; // Expat reports the encoding as unknown
    // Another spelling of one Expat knows ("utf8", "latin1"): Expat's own, by its name,
    // unless a byte order mark stands before it.
    if (nUnitSize == 1 && nBom == 0 && IsExpatEncoding(QLatin1StringView(pDecoder->name())))
    {
        m_strExpatEncoding = pDecoder->name();
        return;
    }
    m_pDecoder = std::move(pDecoder);
    m_strExpatEncoding = "UTF-8";
    m_nSkip = nBom;
    m_nUnitSize = nUnitSize;
}

const char* CXmlEncodingFrontEnd::ExpatEncoding() const
{
    return m_strExpatEncoding.isEmpty() ? nullptr : m_strExpatEncoding.constData();
}

QByteArray CXmlEncodingFrontEnd::Decode(QByteArrayView block, bool* pbBroken)
{
    const qsizetype nSkip = std::min(m_nSkip, block.size());
    m_nSkip -= nSkip;
    m_nBytes += block.size() - nSkip;
    QString str = m_pDecoder->decode(block.sliced(nSkip));
    *pbBroken = m_pDecoder->hasError();
    if (*pbBroken)
    {
        // Where a byte did not decode, the codec put U+FFFD, or U+001A (ICU's codepages).
        const auto it =
            std::find_if(str.cbegin(), str.cend(),
                         [](QChar ch) { return ch == QChar::ReplacementCharacter || ch == QChar(0x1A); });
        str.truncate(it - str.cbegin());
    }
    // Qt's UTF-16 and UTF-32 codecs pass on a surrogate without its other half (UTF-32
    // past U+10FFFF gives two low ones), which is no character.
    if (!m_chHeld.isNull())
        str.prepend(std::exchange(m_chHeld, QChar()));
    qsizetype i = 0;
    for (; i < str.size(); ++i)
    {
        if (str[i].isHighSurrogate() && i + 1 < str.size() && str[i + 1].isLowSurrogate())
            ++i; // a pair
        else if (str[i].isSurrogate())
            break;
    }
    if (i < str.size())
    {
        if (i == str.size() - 1 && str[i].isHighSurrogate() && !*pbBroken)
            m_chHeld = str[i]; // its pair may start the next block
        else
            *pbBroken = true;
        str.truncate(i);
    }
    return str.toUtf8();
}

bool CXmlEncodingFrontEnd::EndsInsideCharacter()
{
    // A line break completes no character: after the first bytes of one, it does not
    // decode. It is harmless in any shift state. Decoded for the error flag alone. A
    // UTF-16 or UTF-32 unit cut short is told by the count of bytes, as the line break
    // would complete it.
    const QString strProbe = m_pDecoder->decode(QByteArrayView("\n", 1));
    return m_pDecoder->hasError() || !m_chHeld.isNull() || m_nBytes % m_nUnitSize != 0;
}
