#include "MapiMail.h"
#include "MapiMessage.h"

#include <QFileInfo>

#include <mapi.h>
#include <objbase.h>

#include <atomic>
#include <string>

namespace
{
std::atomic<PFnMapiSendMailW> g_pfnSendMailForTest{nullptr};
std::atomic<const wchar_t*> g_szLibraryForTest{nullptr};

// A string of the message as MAPI takes it; MAPI does not write to it.
PWSTR Text(std::wstring& str)
{
    return str.empty() ? nullptr : str.data();
}
} // namespace

PFnMapiSendMailW LoadMapiSendMail(const wchar_t* szLibrary)
{
    // Only from the system folder, never from the current or the program's folder, where
    // a planted MAPI32.DLL could be. Kept loaded: a mail program's MAPI part may go on
    // with threads of its own after the call (loading it again only counts up).
    const HMODULE hMapi = ::LoadLibraryExW(szLibrary, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!hMapi)
        return nullptr;
    return reinterpret_cast<PFnMapiSendMailW>(
        reinterpret_cast<void*>(::GetProcAddress(hMapi, "MAPISendMailW")));
}

void SetMapiLibraryForTest(const wchar_t* szLibrary)
{
    g_szLibraryForTest = szLibrary;
}

void SetMapiSendMailForTest(PFnMapiSendMailW pfnSendMail)
{
    g_pfnSendMailForTest = pfnSendMail;
}

EMailHandOver HandOverThroughMapi(const SMapiMail& mail, quintptr hParentWindow)
{
    PFnMapiSendMailW pfnSendMail = g_pfnSendMailForTest.load();
    if (!pfnSendMail)
    {
        const wchar_t* szLibrary = g_szLibraryForTest.load();
        pfnSendMail = LoadMapiSendMail(szLibrary ? szLibrary : L"MAPI32.DLL");
    }
    if (!pfnSendMail)
        return EMailHandOver::Failed;

    std::wstring strSubject = mail.strSubject.toStdWString();
    std::wstring strPath =
        QFileInfo(mail.strAttachment).absoluteFilePath().replace(u'/', u'\\').toStdWString();
    std::wstring strName = QFileInfo(mail.strAttachment).fileName().toStdWString();
    std::wstring strTo = mail.strTo.toStdWString();
    std::wstring strToAddress = (QStringLiteral("SMTP:") + mail.strTo).toStdWString();

    SMapiFileDescW file = {};
    file.nPosition = static_cast<ULONG>(-1); // an attachment, not a place in the text
    file.lpszPathName = Text(strPath);
    file.lpszFileName = Text(strName);
    SMapiRecipDescW recipient = {};
    recipient.ulRecipClass = MAPI_TO;
    recipient.lpszName = Text(strTo);
    recipient.lpszAddress = Text(strToAddress);

    SMapiMessageW message = {};
    message.lpszSubject = Text(strSubject);
    message.nFileCount = 1;
    message.lpFiles = &file;
    if (!strTo.empty())
    {
        message.nRecipCount = 1;
        message.lpRecips = &recipient;
    }

    // Mail programs' MAPI parts use COM on the calling thread; a thread that has it already
    // keeps what it has.
    const HRESULT hrCom = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const ULONG nResult = pfnSendMail(0, hParentWindow, &message, MAPI_DIALOG | MAPI_LOGON_UI, 0);
    if (SUCCEEDED(hrCom))
        ::CoUninitialize();
    switch (nResult)
    {
    case SUCCESS_SUCCESS:
        return EMailHandOver::HandedOver;
    case MAPI_USER_ABORT:
        return EMailHandOver::Cancelled;
    default:
        return EMailHandOver::Failed;
    }
}
