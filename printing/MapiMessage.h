#pragma once

// Simple MAPI as MapiMail.cpp calls it, for it and its tests; the rest of the program sees
// MapiMail.h only, which keeps windows.h out.

#include <windows.h>

#ifndef SUCCESS_SUCCESS
#define SUCCESS_SUCCESS 0
#endif

// Simple MAPI's Unicode message, as MAPISendMailW takes it (MinGW-w64's mapi.h has only
// the ANSI structures).
struct SMapiRecipDescW
{
    ULONG ulReserved;
    ULONG ulRecipClass;
    PWSTR lpszName;
    PWSTR lpszAddress;
    ULONG ulEIDSize;
    LPVOID lpEntryID;
};

struct SMapiFileDescW
{
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    PWSTR lpszPathName;
    PWSTR lpszFileName;
    LPVOID lpFileType;
};

struct SMapiMessageW
{
    ULONG ulReserved;
    PWSTR lpszSubject;
    PWSTR lpszNoteText;
    PWSTR lpszMessageType;
    PWSTR lpszDateReceived;
    PWSTR lpszConversationID;
    ULONG flFlags;
    SMapiRecipDescW* lpOriginator;
    ULONG nRecipCount;
    SMapiRecipDescW* lpRecips;
    ULONG nFileCount;
    SMapiFileDescW* lpFiles;
};

using PFnMapiSendMailW = ULONG(WINAPI*)(ULONG_PTR lhSession, ULONG_PTR ulUIParam, SMapiMessageW* lpMessage,
                                        ULONG flFlags, ULONG ulReserved);

// MAPISendMailW of the library in the system folder; null when there is no such library
// or it has no MAPISendMailW.
PFnMapiSendMailW LoadMapiSendMail(const wchar_t* szLibrary);

// The library HandOverThroughMapi loads in place of MAPI32.DLL; null goes back to it.
void SetMapiLibraryForTest(const wchar_t* szLibrary);

// The MAPISendMailW that HandOverThroughMapi calls in place of MAPI32.DLL's; null goes back
// to the system's.
void SetMapiSendMailForTest(PFnMapiSendMailW pfnSendMail);
