/*
 * Decodes Japanese text through the Windows code pages when Qt's own decoder does not know the
 * encoding. The constructor chooses once, and a set m_pCodePage then sends the other calls there
 * instead of to m_decoder. ISO-2022-JP is first rewritten as EUC-JP and then shares the
 * double-byte path. Characters and escapes cut short stay in SCodePage between calls, so one
 * object serves one stream, its blocks given in order.
 */
#include "TextDecoder.h"

#include <QByteArray>

#include <windows.h>

namespace
{
struct SJapaneseCodePage
{
    const char* pszName;
    UINT nCodePage;
};

// The names an XML declaration gives them, by the IANA registry and common use.
constexpr SJapaneseCodePage kCodePages[] = {
    {"Shift_JIS", 932},     {"shift-jis", 932},     {"sjis", 932},        {"x-sjis", 932},
    {"ms_kanji", 932},      {"csShiftJIS", 932},    {"windows-31j", 932}, {"cp932", 932},
    {"ms932", 932},         {"EUC-JP", 20932},      {"eucjp", 20932},     {"x-euc-jp", 20932},
    {"ISO-2022-JP", 50220}, {"csISO2022JP", 50220},
};

// Gives one name for all aliases of a page: "x-sjis" is 932 and reports "Shift_JIS". The default
// stands for 50220, the only other page in the table.
const char* CanonicalName(UINT nCodePage)
{
    switch (nCodePage)
    {
    case 932:
        return "Shift_JIS";
    case 20932:
        return "EUC-JP";
    default:
        return "ISO-2022-JP";
    }
}

// Converts in two calls, the first only to count the UTF-16 units. With MB_ERR_INVALID_CHARS a bad
// byte makes that count 0, which clears *pbOk. Empty input is answered beforehand, since the
// system call fails on a length of 0.
QString Convert(UINT nCodePage, DWORD nFlags, const char* pData, int nBytes, bool* pbOk)
{
    *pbOk = true;
    if (nBytes == 0)
        return QString();
    const int nChars = ::MultiByteToWideChar(nCodePage, nFlags, pData, nBytes, nullptr, 0);
    if (nChars <= 0)
    {
        *pbOk = false;
        return QString();
    }
    QString str(nChars, Qt::Uninitialized);
    ::MultiByteToWideChar(nCodePage, nFlags, pData, nBytes, reinterpret_cast<wchar_t*>(str.data()), nChars);
    return str;
}

} // namespace

struct CTextDecoder::SCodePage
{
    UINT nCodePage = 0;
    QByteArray carry; // bytes of a character that the last block cut short
    bool bError = false;
    // ISO-2022-JP: the character set its escapes chose, and an escape cut short.
    enum class EMode
    {
        Ascii,
        Kana,
        Jis0208,
    } eMode = EMode::Ascii;
    QByteArray escape;

    QString DecodeDoubleByte(UINT nPage, QByteArrayView block);
    QString DecodeIso2022(QByteArrayView block);
};

QString CTextDecoder::SCodePage::DecodeDoubleByte(UINT nPage, QByteArrayView block)
{
    QByteArray data = carry + block.toByteArray();
    carry.clear();
    // Whole characters only; a lead byte at the end waits for its other half.
    qsizetype nEnd = 0;
    while (nEnd < data.size())
    {
        // In Shift_JIS a block ending in 0x83 leaves that lead byte in carry; if the next block
        // begins with 0x41, the pair 83 41 is decoded as one character.
        const qsizetype nUnit = ::IsDBCSLeadByteEx(nPage, static_cast<BYTE>(data[nEnd])) ? 2 : 1;
        if (nEnd + nUnit > data.size())
            break;
        nEnd += nUnit;
    }
    carry = data.mid(nEnd);
    bool bOk = false;
    // The whole run is tried at once; only when that fails does the loop below go character by
    // character to find the place.
    QString str = Convert(nPage, MB_ERR_INVALID_CHARS, data.constData(), static_cast<int>(nEnd), &bOk);
    if (bOk)
        return str;
    // Up to the first character that does not decode, then the mark of the error.
    bError = true;
    carry.clear();
    str.clear();
    // nEnd lies on a boundary found by the same lead-byte test, so a two-byte unit cannot run past
    // it.
    for (qsizetype i = 0; i < nEnd;)
    {
        const int nUnit = ::IsDBCSLeadByteEx(nPage, static_cast<BYTE>(data[i])) ? 2 : 1;
        const QString strChar = Convert(nPage, MB_ERR_INVALID_CHARS, data.constData() + i, nUnit, &bOk);
        if (!bOk)
            break;
        str += strChar;
        i += nUnit;
    }
    return str + QChar(QChar::ReplacementCharacter);
}

// ISO-2022-JP is JIS X 0208 in seven bits: with the eighth bit set it is EUC-JP, which the
// system decodes (Wine lacks the ISO-2022 code pages themselves).
QString CTextDecoder::SCodePage::DecodeIso2022(QByteArrayView block)
{
    QByteArray euc;
    euc.reserve(block.size() * 2);
    bool bBroken = false;
    for (const char ch : block)
    {
        const auto b = static_cast<unsigned char>(ch);
        if (!escape.isEmpty() || b == 0x1B)
        {
            escape += ch;
            static const struct
            {
                const char* pszEscape;
                EMode eMode;
            } kEscapes[] = {{"\x1b(B", EMode::Ascii},
                            {"\x1b(J", EMode::Ascii},
                            {"\x1b(I", EMode::Kana},
                            {"\x1b$@", EMode::Jis0208},
                            {"\x1b$B", EMode::Jis0208}};
            // After ESC $ two entries still fit, so the bytes wait for more, in the next block if
            // need be; a B then completes the last entry and switches to Jis0208. A sequence that
            // begins no entry is an error.
            bool bPrefix = false;
            for (const auto& known : kEscapes)
            {
                if (escape == known.pszEscape)
                {
                    eMode = known.eMode;
                    escape.clear();
                    bPrefix = true;
                    break;
                }
                bPrefix = bPrefix || QByteArrayView(known.pszEscape).startsWith(escape);
            }
            if (!bPrefix)
            {
                bBroken = true;
                break;
            }
            continue;
        }
        if (b >= 0x80)
        {
            bBroken = true;
            break;
        }
        // Half-width kana takes the EUC lead byte 0x8E: 0x31 becomes 8E B1. A JIS X 0208 pair only
        // gains its high bits: 24 22 becomes A4 A2.
        if (eMode == EMode::Kana && b >= 0x21 && b <= 0x5F)
            euc += "\x8E" + QByteArray(1, static_cast<char>(b | 0x80));
        else if (eMode == EMode::Jis0208 && b >= 0x21 && b <= 0x7E)
            euc += static_cast<char>(b | 0x80);
        else
            euc += ch; // controls and ASCII; after half a character the decoder refuses them
    }
    QString str = DecodeDoubleByte(20932, euc);
    // A set bError means a mark was already given, in this block or an earlier one, so none is
    // added here.
    if (bBroken && !bError)
    {
        bError = true;
        str += QChar(QChar::ReplacementCharacter);
    }
    return str;
}

CTextDecoder::CTextDecoder(const char* pszName) : m_decoder(pszName)
{
    if (m_decoder.isValid())
        return;
    for (const SJapaneseCodePage& page : kCodePages)
    {
        // ISO-2022-JP goes through EUC-JP's code page.
        const UINT nSystemPage = page.nCodePage == 50220 ? 20932 : page.nCodePage;
        if (qstricmp(page.pszName, pszName) == 0 && ::IsValidCodePage(nSystemPage))
        {
            m_pCodePage = std::make_unique<SCodePage>();
            // Keeps 50220 rather than the page just tested, because decode() and name() tell
            // ISO-2022-JP by it.
            m_pCodePage->nCodePage = page.nCodePage;
            return;
        }
    }
}

// Defined here, where SCodePage is complete, as unique_ptr needs that to delete it.
CTextDecoder::~CTextDecoder() = default;

bool CTextDecoder::isValid() const
{
    return m_pCodePage || m_decoder.isValid();
}

const char* CTextDecoder::name() const
{
    return m_pCodePage ? CanonicalName(m_pCodePage->nCodePage) : m_decoder.name();
}

QString CTextDecoder::decode(QByteArrayView block)
{
    if (!m_pCodePage)
        return m_decoder.decode(block);
    if (m_pCodePage->nCodePage == 50220)
        return m_pCodePage->DecodeIso2022(block);
    return m_pCodePage->DecodeDoubleByte(m_pCodePage->nCodePage, block);
}

// bError is never cleared, so one bad character marks the rest of the stream too.
bool CTextDecoder::hasError() const
{
    return m_pCodePage ? m_pCodePage->bError : m_decoder.hasError();
}
