#pragma once

#include "store/Conversation.h"

#include <QWidget>

class DesktopView;
struct SkinPalette;
class QToolButton;
class Workspace;

// The marks of a conversation's live run in its row.
struct LiveRunMarks {
    // waiting: the run waits on a card (an approval or a login hand-off).
    enum class Run { none, running, paused, waiting, takingOver };
    Run run = Run::none;
    bool collaborating = false;  // shown only with a live run
    bool operator==(const LiveRunMarks&) const = default;

    static LiveRunMarks of(const Workspace& workspace, const QUuid& conversation);
};

// One conversation of the sidebar tree: the title that opens it, two quick
// actions under the pointer and the context menu of per-conversation commands.
class ConversationRow : public QWidget {
    Q_OBJECT

public:
    ConversationRow(DesktopView& view, const Conversation& conversation, int indent, QWidget* parent = nullptr);
    static constexpr int rowHeight = 33;
    // What a row keeps of its conversation: no messages.
    static Conversation listed(const Conversation& conversation);

    const QUuid& conversationID() const { return m_conversation.id; }
    bool isSelectedRow() const;
    // Shows whether the row's conversation is the selected one now.
    void showSelection();
    bool isHoveredRow() const;
    // The context menu entries in order, separators as empty texts.
    QStringList menuTitles() const;
    // Runs the context-menu entry with this title.
    bool trigger(const QString& title);
    QList<QToolButton*> quickActions() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Entry {
        QString title;
        std::function<void()> action;
        bool destructive = false;
    };
    QList<Entry> entries() const;
    // The selection or hover tint the row lays over the sidebar; invalid when none.
    QColor fill() const;
    void updateHover();
    void makeQuickActions();
    static QColor titleColour(const SkinPalette& ink, bool selected);
    bool m_actionsMade = false;
    bool m_shownSelected = false;

    DesktopView& m_view;
    Conversation m_conversation;
    int m_indent;
    QWidget* m_title = nullptr;
    QList<QToolButton*> m_actions;
};
