#pragma once

#include "store/Message.h"
#include "ui/reply/CopyFeedback.h"
#include "ui/reply/ReplySpeech.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QToolButton;
class QLabel;

// The controls under a reply: copy, like, read aloud, more (branch, export,
// the model) and the time it was written.
class ReplyActions : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    ReplyActions(Message message, ReplySpeech* speech, Action like, Action fork, Action exportConversation,
                 QWidget* parent = nullptr);

    // Shows the reply as stored now (its like, model and time) in place.
    void setMessage(const Message& message);
    const Message& message() const { return m_message; }
    // The copied text: the answer without inline reasoning and suggestion tags.
    static QString copiedText(const Message& message);
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* likeButton() const { return m_like; }
    QToolButton* speakButton() const { return m_speak; }
    QToolButton* moreButton() const { return m_more; }
    // None when the reply has no creation time.
    QLabel* timeLabel() const { return m_message.createdAt ? m_time : nullptr; }

private:
    void refresh();
    void fillMenu();
    void showTime();

    Message m_message;
    Action m_fork;
    Action m_export;
    ReplySpeech* m_speech;
    CopyFeedback m_copied;
    QToolButton* m_copy;
    QToolButton* m_like;
    QToolButton* m_speak;
    QToolButton* m_more;
    QLabel* m_time = nullptr;
};

// Wraps a reply row; the bar is visible and clickable only while the pointer
// is over the row or a screen reader runs, and keeps its place when hidden.
class HoverReply : public QWidget {
    Q_OBJECT

public:
    explicit HoverReply(QWidget* parent = nullptr);

    // The bar it shows on hover; none for a row without one.
    void setBar(QWidget* bar);
    bool barVisible() const { return m_hovering || m_screenReader; }
    void setHovering(bool hovering);
    void setScreenReader(bool running);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void apply();

    QPointer<QWidget> m_bar;
    bool m_hovering = false;
    bool m_screenReader = false;
};
