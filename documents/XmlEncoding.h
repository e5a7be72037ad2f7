#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include "TextDecoder.h"

#include <memory>

// The encoding front end of the XML reader. Expat decodes UTF-8, ISO-8859-1 and US-ASCII
// itself; an input in any other encoding the Qt codecs know (Shift_JIS, CP932, EUC-JP,
// ISO-2022-JP, UTF-16, UTF-32, ...) is decoded here, block by block, into UTF-8 that
// Expat then reads, up to the first byte that does not decode. UTF-16 comes here too, as
// Expat takes any unit after a high surrogate for its pair.
class CXmlEncodingFrontEnd
{
public:
    // Chooses by the start of the input: its XML declaration (in ASCII, maybe after a
    // UTF-8 byte order mark) or a UTF-16 or UTF-32 byte order mark, first '<' or zero byte.
    void Choose(QByteArrayView head);

    // The encoding to create Expat with; null to let Expat find it itself.
    const char* ExpatEncoding() const;
    // Whether the input goes through Decode before Expat sees it.
    bool IsDecoding() const { return m_pDecoder != nullptr; }

    // The next block of the input as UTF-8, up to the first byte that does not decode (a
    // surrogate without its other half included); *pbBroken then becomes true and the
    // rest of the input is not for reading.
    QByteArray Decode(QByteArrayView block, bool* pbBroken);
    // At the end of the input: whether it ends inside a character, which then does not
    // decode either.
    bool EndsInsideCharacter();

private:
    std::unique_ptr<CTextDecoder> m_pDecoder;
    QByteArray m_strExpatEncoding;
    qsizetype m_nSkip = 0;     // a byte order mark still to drop from the input
    qsizetype m_nUnitSize = 1; // of UTF-16 and UTF-32, whose last unit may be cut short
    qint64 m_nBytes = 0;       // decoded so far
    QChar m_chHeld;            // a high surrogate at the end of a block, waiting for its pair
};

// The encoding named by an XML declaration at the very start of head, in ASCII; empty
// when there is none (UTF-16 text, or no declaration).
QString DeclaredXmlEncoding(QByteArrayView head);
