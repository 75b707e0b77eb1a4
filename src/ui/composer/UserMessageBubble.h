#pragma once

#include "store/Message.h"
#include "ui/composer/BubbleTextLabel.h"
#include "trace/ChatImageReference.h"
#include "ui/reply/CopyFeedback.h"
#include "ui/kit/LongTextEdit.h"
#include "ui/kit/SkinPalette.h"

#include <QWidget>
#include <functional>
#include <optional>

class ComposerButton;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QGraphicsOpacityEffect;

// The row of one message the user sent: its images, attached document names
// and text in a bubble at the trailing edge. On hover an action row shows the
// version switcher, the send time, copy and edit; edit turns the bubble into
// a revision editor whose "发送" re-sends the text as a new version.
class UserMessageBubble : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(qint64 version)> chooseVersion;
        std::function<QString(const ChatImageReference&)> imageURL;  // a local path
        std::function<bool(const QString& text)> resend;
    };

    UserMessageBubble(Message message, std::optional<double> bubbleWidth, qint64 versionCount, Actions actions,
                      SkinPalette ink, QWidget* parent = nullptr);

    const Message& message() const { return m_message; }
    bool editing() const { return m_editing; }
    bool hovering() const { return m_hovering; }
    bool copied() const { return m_copy.copied(); }
    void setHovering(bool hovering);
    // A new column width: only the limit changes, the row keeps its state.
    void setBubbleWidth(std::optional<double> width);
    void beginEditing();
    void cancelEditing();
    // The editor's "发送": true when the resend was accepted (editing ends).
    bool sendRevision();
    bool copyMessage();
    // The most of the display text the bubble lays out: past it the bubble
    // shows the start and "…"; copying and editing take the whole.
    static constexpr qsizetype longestShown = 16'384;

    // The text shown in the bubble: editableText when document names are attached.
    static QString displayText(const Message& message);
    // The display text as laid out: at most longestShown units and "…" (after
    // a whole line when one ends near the bound), no character longer than a
    // shaper takes in stride.
    static QString shownText(const Message& message);
    // "HH:mm" in local time.
    static QString sendTime(const Message& message);
    static bool maySendRevision(const Message& message, const QString& revision);

    QLabel* bubble() const { return m_bubble; }
    QWidget* actionRow() const { return m_actionRow; }
    LongTextEdit* revisionEditor() const { return m_revision; }
    QPushButton* revisionSendButton() const { return m_sendRevision; }
    ComposerButton* previousVersionButton() const { return m_previous; }
    ComposerButton* nextVersionButton() const { return m_next; }
    QLabel* versionLabel() const { return m_versionLabel; }
    ComposerButton* copyButton() const { return m_copyButton; }
    ComposerButton* editButton() const { return m_editButton; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void rebuild();
    void refreshActions();
    void refreshRevisionButton();
    void fitLines();

    Message m_message;
    std::optional<double> m_bubbleWidth;
    qint64 m_versionCount;
    Actions m_actions;
    SkinPalette m_ink;
    bool m_editing = false;
    bool m_hovering = false;
    CopyFeedback m_copy;
    QVBoxLayout* m_column;
    BubbleTextLabel* m_bubble = nullptr;
    QWidget* m_actionRow = nullptr;
    QGraphicsOpacityEffect* m_actionOpacity = nullptr;
    LongTextEdit* m_revision = nullptr;
    QPushButton* m_sendRevision = nullptr;
    ComposerButton* m_previous = nullptr;
    ComposerButton* m_next = nullptr;
    QLabel* m_versionLabel = nullptr;
    ComposerButton* m_copyButton = nullptr;
    ComposerButton* m_editButton = nullptr;
};
