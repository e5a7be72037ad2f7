#pragma once

#include <QString>

// Where commands send the messages they show the user, by string-table number. The
// dialogs answer with the application's message box (warning icon, one OK button, the
// program's name as caption); tests answer with a recorder.
class CMessageSink
{
public:
    virtual ~CMessageSink() = default;
    virtual void ShowMessage(int nStringId) = 0;
    // A message about one of two files: string nWhichId ("修理前の", "修理後の") put before
    // message nStringId, as the command line says it. Sinks that only note which message
    // it was may leave it to ShowMessage.
    virtual void ShowFileMessage(int nWhichId, int nStringId)
    {
        (void)nWhichId;
        ShowMessage(nStringId);
    }
    // A question with はい and いいえ, いいえ the default; true for はい. A sink that cannot
    // ask notes the message and answers いいえ, which leaves things as they are.
    virtual bool Ask(int nStringId)
    {
        ShowMessage(nStringId);
        return false;
    }
    // A message the user may stop the command at (OK, キャンセル): message nStringId as
    // strText words it. True to go on. Sinks that only note which message it was go on.
    virtual bool ConfirmText(int nStringId, const QString& strText)
    {
        (void)strText;
        ShowMessage(nStringId);
        return true;
    }
};
