#pragma once

#include "ui/chat/ChatFollowScroll.h"
#include "ui/chat/ChatRowEnvironment.h"
#include "ui/chat/ChatRowInputs.h"

#include <QHash>
#include <QSet>
#include <QScrollArea>
#include <QUuid>

class QVBoxLayout;
class RunProgressBlock;
class Workspace;

// The scrolling list of one conversation's messages with the live run card
// after them. Each row is kept while its inputs stay equal, so a streaming
// reply redraws only the card; the view follows the bottom by the rules of
// ChatFollowScroll. A long conversation opens with only the rows near its end
// built; each run of older ones stands as one placeholder of their estimated
// heights, and they are built when they come near the visible area.
class ChatTranscript : public QScrollArea {
    Q_OBJECT

public:
    ChatTranscript(Workspace& workspace, const QUuid& conversation, ChatRowEnvironment environment,
                   QWidget* parent = nullptr);
    ~ChatTranscript() override;

    const QUuid& conversation() const { return m_conversation; }
    void setRowContext(const ChatRowContext& context);
    // The skin's colours for the rows built from now on; the rows take the
    // skin as an input, so the next refresh rebuilds them in it.
    void setSkin(const SkinPalette& skin);
    // Re-reads the history; rows whose inputs are unchanged are kept.
    void refreshRows();
    // Re-reads the live run; only the run card changes.
    void refreshLive();

    ChatFollowScroll& follow() { return m_follow; }
    RunProgressBlock* runCard() const { return m_live; }
    // The built row of a message; none while it is still a placeholder.
    QWidget* rowWidget(const QUuid& message) const;
    QList<QUuid> shownMessages() const { return m_order; }
    int rowsBuilt() const { return m_rowsBuilt; }
    QWidget* content() const { return m_content; }
    // Room kept free above the first row, in the content, for what the
    // window lays there; it scrolls with the rows.
    void setHeadRoom(int height);
    int headRoom() const { return m_headRoom; }
    // The rows' inset from the content's right edge.
    int rowsRightInset() const;
    bool atBottom() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        ChatRowInputs inputs;
        // None while a placeholder: the row is then part of the gap.
        QWidget* widget = nullptr;
        QWidget* gap = nullptr;
        bool placeholder = false;
        int estimate = 0;
    };
    QWidget* buildRow(const ChatRowInputs& inputs);
    // Draws a built reply from its next inputs in place, keeping its text; false when it must be built anew.
    bool refit(const Row& drawn, const ChatRowInputs& next);
    static Row placeholderRow(const ChatRowInputs& inputs);
    // Puts the rows in the layout in their order, each run of placeholders
    // as one gap widget as tall as their estimates.
    void layRows();
    // Calls visit(index, y, height, row) for each row taking room, in order,
    // placeholders at their places within their gap; stops when it returns false.
    template <typename Visit>
    void forEachRowSpan(Visit visit) const;
    // Where the rows built now start, and where those built right after the
    // next paint start.
    struct EagerRows {
        qsizetype beforePaint = 0;
        qsizetype afterPaint = 0;
    };
    EagerRows eagerFrom(const QList<ChatRowInputs>& inputs) const;
    // Builds the placeholders within a viewport's height of the visible area,
    // keeping the first visible row where it is.
    void buildRowsNearView();
    void applyContentLayout();
    // The first row in view and how far the view's top is into it.
    struct ViewAnchor {
        QUuid message;
        int offset = 0;
    };
    std::optional<ViewAnchor> viewAnchor() const;
    // Where a row starts in the content, built or within its gap.
    std::optional<int> rowTop(const QUuid& message) const;
    void styleScrollBar();
    void applyRowMargins();
    void scrollToBottomNow();
    void reportFrame();
    // Moves the view to value as the transcript's own move, not the user's.
    void scrollItselfTo(int value);
    bool keepsToTheEnd(bool wasAtBottom) const;
    bool chatRunning() const;

    static constexpr int edge = 1;

    Workspace& m_workspace;
    QUuid m_conversation;
    ChatRowEnvironment m_env;
    ChatRowContext m_context;
    ChatFollowScroll m_follow;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_anchor = nullptr;
    QWidget* m_edge = nullptr;
    QHash<QUuid, Row> m_built;
    QList<QWidget*> m_gaps;
    QList<QUuid> m_order;
    RunProgressBlock* m_live = nullptr;
    int m_rowsBuilt = 0;
    int m_headRoom = 0;
    bool m_shownOnce = false;
    bool m_buildingNearView = false;
    // Placeholders built once the content has painted, and whether that build is posted.
    QSet<QUuid> m_afterPaint;
    bool m_afterPaintPosted = false;
    // Set while the transcript moves its own scroll bar.
    bool m_movingItself = false;
    qsizetype m_messageCount = -1;
    qsizetype m_fileCount = -1;
    std::optional<QUuid> m_approvalID;
    std::optional<QUuid> m_currentRun;
};
