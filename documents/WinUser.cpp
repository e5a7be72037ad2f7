/*
 * Asks Windows for the current user's name; a failed call gives an empty string.
 */
#include "WinUser.h"

#include <windows.h>

QString WindowsLoginName()
{
    // UNLEN (256) plus the terminating null.
    wchar_t szUser[257] = {};
    DWORD nUser = 257;
    if (!::GetUserNameW(szUser, &nUser))
        return QString();
    return QString::fromWCharArray(szUser);
}
