#pragma once

#include "MessageSink.h"

#include <QString>

class QWidget;

// The program's title: its executable's name without extension. Message boxes carry it.
QString ApplicationTitle();

// Shows a message from the string table in the application's message box: the program's
// title as caption, a warning icon and one OK button, modal over pParent.
class CMessageBoxSink : public CMessageSink
{
public:
    explicit CMessageBoxSink(QWidget* pParent) : m_pParent(pParent) {}
    void ShowMessage(int nStringId) override;
    void ShowFileMessage(int nWhichId, int nStringId) override;
    // The same box with はい and いいえ; いいえ is the default, and Escape answers it.
    bool Ask(int nStringId) override;
    // The same box with OK and キャンセル; Escape and the close box cancel.
    bool ConfirmText(int nStringId, const QString& strText) override;

private:
    void ShowText(const QString& strText);

    QWidget* m_pParent;
};
