#pragma once

#include "ui/chat/ChatRowEnvironment.h"
#include "ui/chat/ChatRowInputs.h"

#include <QWidget>

class HoverReply;
class ResponseText;
class ReplyActions;

// The block of one assistant reply: the finished trace, the speaker, the
// reply text, suggestion chips, the changed-files card, the delivered files,
// the resume button, the delivery-issue notice, the created group or role,
// and the action bar shown on hover.
class AssistantReplyRow : public QWidget {
    Q_OBJECT

public:
    AssistantReplyRow(const ChatRowInputs& inputs, const QUuid& chatID, const ChatRowEnvironment& environment,
                      QWidget* parent = nullptr);

    // Whether a row is drawn at all: an interrupted empty reply of an
    // unfinished run draws nothing.
    static bool hidden(const ChatRowInputs& inputs);
    // The row's operations: those whose speaker is the message's.
    static QList<ChatOperation> rowOperations(const ChatRowInputs& inputs);

    ResponseText* replyText() const { return m_text; }
    ReplyActions* actionBar() const { return m_actions; }
    HoverReply* hover() const { return m_hover; }
    QList<QWidget*> fileRows() const { return m_fileRows; }

private:
    QWidget* fileRow(const OutputFile& file, const ChatRowEnvironment& environment);

    ResponseText* m_text = nullptr;
    ReplyActions* m_actions = nullptr;
    HoverReply* m_hover = nullptr;
    QList<QWidget*> m_fileRows;
};
