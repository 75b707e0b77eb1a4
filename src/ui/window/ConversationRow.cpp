/*
 * Draws one conversation as a line of the sidebar and turns clicks on it into commands. The row
 * keeps a slim copy of its conversation, but asks the view and the workspace for hover and
 * selection each time it needs them. The marks of a live run, in contrast, are read once in the
 * constructor, so a change in them shows only in a new row. The fill lies under the title, and the
 * running mark's opaque ground paints the same fill again for itself. Quick actions, context menu
 * and trigger() all hand their work to ConversationActions or the view.
 */
#include "ui/window/ConversationRow.h"
#include "base/Text.h"
#include "ui/kit/PlainText.h"

#include "store/ComposerContext.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/ConversationSession.h"
#include "ui/live/ThinkingStepRow.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Icons.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The title as a flat clickable line, elided on the right.
class RowTitle : public QWidget {
public:
    RowTitle(const QString& title, int indent, bool selected, QColor colour, std::function<void()> action,
             QWidget* parent)
        : QWidget(parent), m_title(title), m_indent(indent), m_selected(selected), m_colour(colour),
          m_action(std::move(action))
    {
        // Qt shows a tool tip that looks like markup as rich text, so the title goes through the
        // plaintext helper first.
        setToolTip(plaintext::toolTip(title));
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Set while the quick actions stand to the right of the title. Setting it repaints nothing by
    // itself; updateHover() calls update() on the row afterwards.
    bool trailingTight = false;
    void setSelected(bool selected, QColor colour)
    {
        // Same state and colour mean no repaint, so a caller may pass the current values freely.
        if (selected == m_selected && colour == m_colour)
            return;
        m_selected = selected;
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(m_selected ? QFont::Medium : QFont::Normal);
        painter.setFont(font);
        painter.setPen(m_colour);
        // With a width of 240 and an indent of 16 the text starts at 24 and has 240 - 24 - 8 = 208
        // pixels, or 214 when the right gap is tight.
        const int left = m_indent + 8;
        const QRect box(left, 0, width() - left - (trailingTight ? 2 : 8), height());
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(text::measurable(m_title, Qt::ElideRight), Qt::ElideRight,
                                                          box.width()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The click counts on release and only inside the title, so dragging off it before letting
        // go cancels. The action may lead to a rebuild of the list, so nothing follows it here.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }

private:
    QString m_title;
    int m_indent;
    bool m_selected;
    QColor m_colour;
    std::function<void()> m_action;
};

// Two overlapping rings: a multi-model collaboration is working in the chat.
class CollaborationGlyph : public QWidget {
public:
    CollaborationGlyph(QColor first, QWidget* parent) : QWidget(parent), m_first(first)
    {
        // Two rings of 9 pixels, the second shifted by 6, need 6 + 9 = 15 in width.
        setFixedSize(15, 9);
        setAccessibleName(QStringLiteral("多模型协作中"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half the pen width of 1.3, so that the stroke stays inside the widget. The ellipse
        // itself is then 9 - 1.3 = 7.7 across.
        const double inset = 0.65;
        const QRectF ring(inset, inset, 9 - 2 * inset, 9 - 2 * inset);
        painter.setPen(QPen(m_first, 1.3));
        painter.drawEllipse(ring);
        painter.setPen(QPen(QColor(0x30, 0xB0, 0xC7), 1.3));
        painter.drawEllipse(ring.translated(6, 0));
    }

private:
    QColor m_first;
};

// Holds the running mark and paints what lies under it, the sidebar and the
// row's fill, so each turn of the mark repaints these two and no more.
class MarkGround : public QWidget {
public:
    MarkGround(std::function<void(QPainter&, const QRect&)> ground, QWidget* parent)
        : QWidget(parent), m_ground(std::move(ground))
    {
        // Tells Qt that this widget covers its whole area, so the row beneath need not be painted
        // for it. The ground function must therefore fill every pixel of the rectangle it gets.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_ground(painter, rect());
    }

private:
    // A function rather than a colour, so that selection and hover are read afresh at each paint.
    std::function<void(QPainter&, const QRect&)> m_ground;
};

}  // namespace

// Without a session the result is the default, no run and no collaboration, even if the chat is in
// the collaborating set.
LiveRunMarks LiveRunMarks::of(const Workspace& workspace, const QUuid& conversation)
{
    const WorkspaceSessions& sessions = workspace.sessions();
    const ConversationSession* session = sessions.router().find(conversation);
    if (!session)
        return {};
    Run run = Run::running;
    // Paused is asked first and hides a pending approval. An approval with loginHandoff gives
    // takingOver, any other gives waiting, and a session with neither stays at running.
    if (sessions.isConversationPaused(conversation))
        run = Run::paused;
    else if (session->approval)
        run = session->approval->loginHandoff ? Run::takingOver : Run::waiting;
    return {run, workspace.composer().collaboratingChats().contains(conversation)};
}

// Title, id and the listed fields are copied, so the conversation passed in need not outlive the
// call. The view is kept by reference and must outlive the row.
ConversationRow::ConversationRow(DesktopView& view, const Conversation& conversation, int indent, QWidget* parent)
    : QWidget(parent), m_view(view), m_conversation(listed(conversation)), m_indent(indent)
{
    setObjectName(QStringLiteral("ConversationRow-") + conversation.id.toString(QUuid::WithoutBraces).toUpper());
    setAttribute(Qt::WA_Hover);
    const SkinPalette ink = view.ink();
    const bool selected = isSelectedRow();
    m_shownSelected = selected;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    const QUuid id = conversation.id;
    Workspace& workspace = view.workspace();
    // The action holds the workspace and the id, not the row.
    auto* title = new RowTitle(conversation.title, indent, selected, titleColour(ink, selected),
                               [&workspace, id] { ConversationActions::of(workspace).select(id); }, this);
    m_title = title;
    layout->addWidget(title, 1);

    // The marks of a live run: the collaboration rings, then paused or running.
    const LiveRunMarks marks = LiveRunMarks::of(workspace, id);
    // The rings are independent of the run state and may stand beside any one of the marks below,
    // which exclude each other.
    if (marks.collaborating) {
        auto* glyph = new CollaborationGlyph(ink.muted, this);
        glyph->setObjectName(QStringLiteral("CollaborationMark"));
        layout->addWidget(glyph);
    }
    if (marks.run == LiveRunMarks::Run::paused) {
        auto* paused = new QLabel(this);
        paused->setObjectName(QStringLiteral("PausedMark"));
        paused->setAccessibleName(QStringLiteral("已暂停"));
        paused->setPixmap(icons::pixmap(QStringLiteral("pause.fill"), 10, ink.muted, devicePixelRatioF()));
        layout->addWidget(paused);
    } else if (marks.run == LiveRunMarks::Run::waiting || marks.run == LiveRunMarks::Run::takingOver) {
        // A run that waits on a card is not working: it shows what it waits for.
        auto* waiting = new QLabel(this);
        waiting->setObjectName(QStringLiteral("WaitingMark"));
        const QString status =
            marks.run == LiveRunMarks::Run::waiting ? QStringLiteral("待批准") : QStringLiteral("等你接管");
        waiting->setAccessibleName(status);
        waiting->setToolTip(status);
        waiting->setPixmap(icons::pixmap(QStringLiteral("hand.raised"), 11, ink.accent, devicePixelRatioF()));
        layout->addWidget(waiting);
        layout->addSpacing(3);
    } else if (marks.run == LiveRunMarks::Run::running) {
        // The mark lies on the straight middle of the row, clear of its rounded corners.
        auto* ground = new MarkGround(
            [this](QPainter& painter, const QRect& area) {
                // The sidebar colour goes first because the tint may be translucent and needs an
                // opaque base. Capturing the row is sound since the ground is its child and dies
                // with it.
                painter.fillRect(area, m_view.ink().sidebar);
                if (const QColor under = fill(); under.isValid())
                    painter.fillRect(area, under);
            },
            this);
        ground->setObjectName(QStringLiteral("RunningMark"));
        ground->setAccessibleName(QStringLiteral("正在运行"));
        ground->setFixedSize(11, 11);
        new ActivityArc(ThinkingInk{ReplyAppearance{ink}}, 11, false, ground);
        layout->addWidget(ground);
        layout->addSpacing(4);
    }

    // One pixel more than the title's 32; paintEvent() leaves it as half a pixel above and below
    // the fill.
    setFixedHeight(rowHeight);
    // Hover is kept in the view, so a row rebuilt under a resting pointer shows its quick actions
    // at once, without waiting for an enter event.
    updateHover();
}

// The row's other methods see only what is copied here. A field they come to need must be added,
// or it reads as its default. The copy is also what confirmDeletion() gets.
Conversation ConversationRow::listed(const Conversation& conversation)
{
    Conversation kept;
    kept.id = conversation.id;
    kept.title = conversation.title;
    kept.pinned = conversation.pinned;
    kept.archived = conversation.archived;
    kept.projectID = conversation.projectID;
    return kept;
}

void ConversationRow::makeQuickActions()
{
    // The buttons are made once per row. Their icons and titles follow the stored copy, so a
    // changed pin or archive state needs a new row.
    if (m_actionsMade)
        return;
    m_actionsMade = true;
    Workspace& workspace = m_view.workspace();
    const QUuid id = m_conversation.id;
    const Conversation& conversation = m_conversation;
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    const QColor secondary = m_view.ink().muted;
    auto addAction = [&](const QString& symbol, const QString& actionTitle, std::function<void()> action) {
        QToolButton* button = makeIconButton(symbol, actionTitle, secondary, this, 11, QSize(23, 28));
        connect(button, &QToolButton::clicked, this, [action] { action(); });
        // quickActions() can make the buttons for a row that is not hovered; they must then start
        // hidden.
        button->setVisible(isHoveredRow());
        layout->addWidget(button);
        m_actions.append(button);
    };
    // An archived chat gets a single button to restore it, any other gets two: pin or unpin, and
    // archive.
    if (conversation.isArchived()) {
        addAction(QStringLiteral("arrow.uturn.backward"), QStringLiteral("恢复对话"),
                  [&workspace, id] { ConversationActions::of(workspace).setArchived(id, false); });
    } else {
        const bool pinned = conversation.pinned.value_or(false);
        addAction(pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"),
                  pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶对话"),
                  [&workspace, id] { ConversationActions::of(workspace).togglePin(id); });
        addAction(QStringLiteral("archivebox"), QStringLiteral("归档对话"),
                  [&workspace, id] { ConversationActions::of(workspace).setArchived(id, true); });
    }
}

QColor ConversationRow::titleColour(const SkinPalette& ink, bool selected)
{
    // Titles that are not selected are drawn at 82 percent opacity to stand back from the selected
    // one.
    return selected ? ink.text : SkinPalette::withAlpha(ink.text, 0.82);
}

void ConversationRow::showSelection()
{
    const bool selected = isSelectedRow();
    // The tree calls this after each selection change, but just the rows whose state flipped
    // repaint.
    if (selected == m_shownSelected)
        return;
    m_shownSelected = selected;
    static_cast<RowTitle*>(m_title)->setSelected(selected, titleColour(m_view.ink(), selected));
    // The row's fill, and the running mark's ground that repeats it.
    update();
    // Null unless the row was built with a running mark.
    if (QWidget* ground = findChild<QWidget*>(QStringLiteral("RunningMark")))
        ground->update();
}

bool ConversationRow::isSelectedRow() const
{
    // The workspace may keep its selected chat while another area is open; no row counts as
    // selected then.
    return m_view.workspace().area() == Area::chat && m_view.workspace().selected() == m_conversation.id;
}

bool ConversationRow::isHoveredRow() const
{
    return m_view.state().hoveredConversation == m_conversation.id;
}

QList<QToolButton*> ConversationRow::quickActions() const
{
    // Makes the buttons on demand, so the list is complete even if the pointer never came by. The
    // cast is needed because filling them in changes the row.
    const_cast<ConversationRow*>(this)->makeQuickActions();
    return m_actions;
}

void ConversationRow::updateHover()
{
    const bool hovered = isHoveredRow();
    // The quick actions are made the first time the pointer comes by.
    if (hovered)
        makeQuickActions();
    for (QToolButton* button : m_actions)
        button->setVisible(hovered);
    // The title gives up 6 pixels on its right while the buttons show, and the row gains a margin
    // of 4 after them.
    static_cast<RowTitle*>(m_title)->trailingTight = hovered;
    layout()->setContentsMargins(0, 0, hovered ? 4 : 0, 0);
    update();
}

void ConversationRow::enterEvent(QEnterEvent*)
{
    // The view has to learn of the hover first, because updateHover() reads it back from there.
    // leaveEvent() keeps the same order.
    m_view.setHoveredConversation(m_conversation.id, true);
    updateHover();
}

void ConversationRow::leaveEvent(QEvent*)
{
    m_view.setHoveredConversation(m_conversation.id, false);
    updateHover();
}

QColor ConversationRow::fill() const
{
    // Selection wins over hover, so a selected row does not change its fill under the pointer. An
    // invalid colour means that there is nothing to paint.
    if (isSelectedRow())
        return m_view.ink().selected;
    if (isHoveredRow())
        return m_view.ink().hoverTint();
    return {};
}

void ConversationRow::paintEvent(QPaintEvent*)
{
    const QColor colour = fill();
    if (!colour.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // In a row 33 high the fill runs from 0.5 to 32.5, which leaves a gap of one pixel between the
    // fills of two adjoining rows.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0.5, 0, -0.5), 9, 9);
    painter.fillPath(path, colour);
}

// The list is made anew at each call from the stored copy: eight entries with separators, or seven
// for an archived chat, which has no pin entry. The actions hold the view, the workspace, the id
// or a copy, never the row, so they can run after it is gone.
QList<ConversationRow::Entry> ConversationRow::entries() const
{
    Workspace& workspace = m_view.workspace();
    DesktopView& view = m_view;
    const QUuid id = m_conversation.id;
    const Conversation conversation = m_conversation;
    QList<Entry> list;
    list.append({QStringLiteral("重命名…"), [&view, id] { view.renameConversation(id); }});
    list.append({QStringLiteral("从这里创建分支"), [&view, &workspace, id] {
                     // Leaves the archived list before the branch is made, so that the normal list
                     // is the one on show.
                     view.setShowingArchive(false);
                     ConversationActions::of(workspace).fork(id);
                 }});
    list.append({QStringLiteral("导出对话…"), [&view, id] { view.exportConversation(id); }});
    list.append({QString(), {}});
    if (!conversation.isArchived())
        list.append({conversation.pinned.value_or(false) ? QStringLiteral("取消置顶") : QStringLiteral("置顶对话"),
                     [&workspace, id] { ConversationActions::of(workspace).togglePin(id); }});
    // Fixed when the list is made, so the command sets the state its title names instead of
    // toggling whatever holds later.
    const bool archived = conversation.isArchived();
    list.append({archived ? QStringLiteral("恢复对话") : QStringLiteral("归档对话"),
                 [&workspace, id, archived] { ConversationActions::of(workspace).setArchived(id, !archived); }});
    list.append({QString(), {}});
    list.append({QStringLiteral("删除对话"), [&view, conversation] { view.confirmDeletion(conversation); }, true});
    return list;
}

QStringList ConversationRow::menuTitles() const
{
    QStringList titles;
    for (const Entry& entry : entries())
        titles.append(entry.title);
    return titles;
}

// Finds the entry by the title it has now, so the unpin title matches only a pinned chat. Empty
// titles are refused because a separator has no action to call.
bool ConversationRow::trigger(const QString& title)
{
    for (const Entry& entry : entries())
        if (!title.isEmpty() && entry.title == title) {
            // The action may cause the row to be replaced, so the method returns at once and
            // touches no member after it.
            entry.action();
            return true;
        }
    return false;
}

void ConversationRow::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Entry& entry : entries()) {
        if (entry.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        // Copied out because the entries are gone when this handler returns. The connection below
        // has the view as its context, so the queued call still arrives if the row and its menu
        // are deleted first.
        const auto run = entry.action;
        // The row may be rebuilt by the command; run it after the menu has closed.
        connect(action, &QAction::triggered, &m_view, [run] { run(); }, Qt::QueuedConnection);
    }
    // popup() returns at once, which is why the menu lives on the heap and deletes itself on
    // closing.
    menu->popup(event->globalPos());
}
