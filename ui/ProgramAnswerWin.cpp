/*
 * Tries three places for the text in turn: a redirected standard output, the parent process's
 * console, a message box. WriteToHandle tells whether the text was written, and false moves
 * ShowProgramAnswer on to the next place.
 */
#include "ProgramAnswer.h"

#include <windows.h>

namespace
{
bool WriteToHandle(HANDLE h, const QString& strText)
{
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return false;
    // A console takes UTF-16 through WriteConsoleW; a file or pipe gets UTF-8 bytes, and a partial
    // write counts as failed.
    if (::GetFileType(h) == FILE_TYPE_CHAR)
    {
        DWORD nWritten = 0;
        return ::WriteConsoleW(h, strText.utf16(), static_cast<DWORD>(strText.size()), &nWritten, nullptr);
    }
    const QByteArray utf8 = strText.toUtf8();
    DWORD nWritten = 0;
    return ::WriteFile(h, utf8.constData(), static_cast<DWORD>(utf8.size()), &nWritten, nullptr) &&
           nWritten == static_cast<DWORD>(utf8.size());
}
} // namespace

void ShowProgramAnswer(const QString& strText)
{
    // Redirected to a file or a pipe: the handle was inherited.
    const HANDLE hOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (hOut && hOut != INVALID_HANDLE_VALUE && ::GetFileType(hOut) != FILE_TYPE_UNKNOWN &&
        ::GetFileType(hOut) != FILE_TYPE_CHAR && WriteToHandle(hOut, strText))
        return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS))
    {
        // CONOUT$ opens the console just attached, whatever the standard output handle holds. If
        // the open fails, WriteToHandle refuses the handle and the message box follows.
        const HANDLE hConsole =
            ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool bWritten = WriteToHandle(hConsole, strText);
        if (hConsole != INVALID_HANDLE_VALUE)
            ::CloseHandle(hConsole);
        ::FreeConsole();
        if (bWritten)
            return;
    }
    QString strShown = strText.trimmed();
    ::MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(strShown.utf16()), L"Karvello",
                  MB_OK | MB_ICONINFORMATION);
}
