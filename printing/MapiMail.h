#pragma once

#include "ReportMail.h"

#include <QString>
#include <QtGlobal>

// One new mail for the user to finish in the default mail program.
struct SMapiMail
{
    QString strSubject;
    QString strAttachment; // full path; the mail shows the file's name
    QString strTo;         // empty: no recipient
};

// Hands the mail to MAPISendMailW of the system's MAPI32.DLL, with its dialog (the user
// sees and sends the message) and the mail program's logon when it needs one, its dialog
// owned by hParentWindow (an HWND, or 0). Failed when there is no MAPI32.DLL, it has no
// MAPISendMailW (no mail program), or MAPI answers anything but success or the user's
// cancel. Blocks until the mail program gives the call back: some return once the mail
// window is open, others once it is sent or closed.
EMailHandOver HandOverThroughMapi(const SMapiMail& mail, quintptr hParentWindow);
