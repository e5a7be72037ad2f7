#pragma once

#include "MessageSink.h"

#include <QList>

// Records the messages a command would show, in order.
class CRecordingMessageSink : public CMessageSink
{
public:
    void ShowMessage(int nStringId) override
    {
        m_arrMessages.append(nStringId);
        m_arrWhich.append(0);
    }
    void ShowFileMessage(int nWhichId, int nStringId) override
    {
        m_arrMessages.append(nStringId);
        m_arrWhich.append(nWhichId);
    }
    QList<int> m_arrMessages;
    QList<int> m_arrWhich; // the file a message is about (StringId::MsgBeforeFile...), else 0
};
