#pragma once

// Where commands send the messages they show the user, by string-table number. The
// dialogs answer with the application's message box (warning icon, one OK button, the
// program's name as caption); tests answer with a recorder.
class CMessageSink
{
public:
    virtual ~CMessageSink() = default;
    virtual void ShowMessage(int nStringId) = 0;
};
