#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <memory>

// A decoder of a named encoding, block by block, keeping what a block cut short for the
// next one: Qt's own codecs, and on Windows, where Qt is built without ICU, the system's
// code pages for the Japanese encodings Qt then lacks (Shift_JIS, EUC-JP, ISO-2022-JP).
class CTextDecoder
{
public:
    explicit CTextDecoder(const char* pszName);
    ~CTextDecoder();
    CTextDecoder(const CTextDecoder&) = delete;
    CTextDecoder& operator=(const CTextDecoder&) = delete;

    bool isValid() const;
    // The encoding's own name ("Shift_JIS", "UTF-16LE").
    const char* name() const;
    // A byte that does not decode gives U+FFFD there and sets the error.
    QString decode(QByteArrayView block);
    bool hasError() const;

private:
    QStringDecoder m_decoder;
#ifdef _WIN32
    struct SCodePage;
    std::unique_ptr<SCodePage> m_pCodePage;
#endif
};

#ifndef _WIN32
inline CTextDecoder::CTextDecoder(const char* pszName) : m_decoder(pszName) {}
inline CTextDecoder::~CTextDecoder() = default;
inline bool CTextDecoder::isValid() const
{
    return m_decoder.isValid();
}
inline const char* CTextDecoder::name() const
{
    return m_decoder.name();
}
inline QString CTextDecoder::decode(QByteArrayView block)
{
    return m_decoder.decode(block);
}
inline bool CTextDecoder::hasError() const
{
    return m_decoder.hasError();
}
#endif
