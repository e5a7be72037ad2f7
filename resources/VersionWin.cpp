#include "Version.h"

#include <windows.h>

#include <vector>

// The program's own version resource: its FileVersion in the Japanese Unicode string
// table, as Explorer shows it.
QString ProgramFileVersion()
{
    // Long paths are allowed past MAX_PATH; grown until the whole path fits.
    std::vector<wchar_t> arrPath(MAX_PATH);
    for (;;)
    {
        const DWORD nLength =
            ::GetModuleFileNameW(nullptr, arrPath.data(), static_cast<DWORD>(arrPath.size()));
        if (nLength == 0)
            return QString();
        if (nLength < arrPath.size())
            break;
        arrPath.resize(arrPath.size() * 2);
    }
    DWORD nHandle = 0;
    const DWORD nSize = ::GetFileVersionInfoSizeW(arrPath.data(), &nHandle);
    if (nSize == 0)
        return QString();
    std::vector<char> arrBlock(nSize, 0);
    if (!::GetFileVersionInfoW(arrPath.data(), 0, nSize, arrBlock.data()))
        return QString();
    void* pValue = nullptr;
    UINT nValue = 0;
    if (!::VerQueryValueW(arrBlock.data(), L"\\StringFileInfo\\041104B0\\FileVersion", &pValue, &nValue) ||
        !pValue || nValue == 0)
        return QString();
    // The length counts the terminating null when there is one.
    const auto* pszValue = static_cast<const wchar_t*>(pValue);
    qsizetype nChars = nValue;
    while (nChars > 0 && pszValue[nChars - 1] == 0)
        --nChars;
    return QString::fromWCharArray(pszValue, nChars);
}
