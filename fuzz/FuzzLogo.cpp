// libFuzzer entry point for the logo as the company file's loader reads it: raw PNG bytes
// (the fuzzer would hardly ever get a valid one through the file's base64).
#include "PngCheck.h"
#include "XmlDocCompanyInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const QByteArray png(reinterpret_cast<const char*>(pData), qsizetype(nSize));
    CXmlDocCompanyInfo doc;
    const bool bKept = doc.SetLogoPng(png);
    // What is kept is what the check said, with the size it gave.
    const std::optional<QSize> size = CheckPng(png);
    if (bKept != size.has_value() || (bKept && doc.LogoSize() != *size) || (bKept && size->isEmpty()))
        __builtin_trap();
    return 0;
}
