#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <memory>

// The encoding front end of the XML reader. Expat decodes UTF-8, UTF-16, ISO-8859-1 and
// US-ASCII itself; an input that declares any other encoding the Qt codecs know
// (Shift_JIS, CP932, EUC-JP, ISO-2022-JP, UTF-32, ...) is decoded here, block by block,
// into UTF-8 that Expat then reads, up to the first byte that does not decode.
class CXmlEncodingFrontEnd
{
public:
    // Chooses by the start of the input: its XML declaration (in ASCII, maybe after a
    // UTF-8 byte order mark) or a UTF-32 byte order mark or first '<'.
    void Choose(QByteArrayView head);

    // The encoding to create Expat with; null to let Expat find it itself.
    const char* ExpatEncoding() const;
    // Whether the input goes through Decode before Expat sees it.
    bool IsDecoding() const { return m_pDecoder != nullptr; }

    // The next block of the input as UTF-8, up to the first byte that does not decode;
    // *pbBroken then becomes true and the rest of the input is not for reading.
    QByteArray Decode(QByteArrayView block, bool* pbBroken);
    // At the end of the input: whether it ends inside a character, which then does not
    // decode either. The bytes of a UTF-32 unit cut short are not seen.
    bool EndsInsideCharacter();

private:
    std::unique_ptr<QStringDecoder> m_pDecoder;
    QByteArray m_strExpatEncoding;
    qsizetype m_nSkip = 0; // a byte order mark still to drop from the input
};

// The encoding named by an XML declaration at the very start of head, in ASCII; empty
// when there is none (UTF-16 text, or no declaration).
QString DeclaredXmlEncoding(QByteArrayView head);
