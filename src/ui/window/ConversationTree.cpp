/*
 * Builds the sidebar's conversation list once, in the constructor, as an archive, a search result
 * or a tree of sections. The builder for the chosen view appends headings and runs of rows to
 * m_layout; a run reserves its height but has no row widgets until fillVisible asks for them.
 * Placement of a run, a move of the tree and a resize of its parent all lead to fillVisible.
 * Clicks on headings and buttons go to DesktopView or the project editor rather than altering the
 * list here, and inputsOf takes a comparable snapshot that tells whether a built tree still fits
 * the state.
 */
#include "ui/window/ConversationTree.h"
#include "ui/kit/PlainText.h"

#include "base/Text.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "ui/projects/ProjectEditor.h"
#include "ui/window/ConversationRow.h"
#include "ui/window/ConversationRowRun.h"
#include "ui/window/DesktopModuleHost.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/ElidedToolButton.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Icons.h"
#include "ui/window/NamedAccessibleActions.h"
#include "ui/window/SidebarProjectFolder.h"
#include "ui/kit/ButtonText.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont pixelFont(const QFont& base, int size, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

// A heading or group line whose background follows the pointer.
class HoverLine : public QWidget {
public:
    // WA_Hover makes Qt repaint the line when the pointer enters or leaves.
    HoverLine(QColor tint, std::function<void(bool)> onHover, QWidget* parent)
        : QWidget(parent), m_tint(tint), m_onHover(std::move(onHover))
    {
        setAttribute(Qt::WA_Hover);
    }
    bool hovered = false;
    // Off by default: the section headings only report hovering, while the project lines also
    // paint the tint.
    bool tinted = false;
    std::function<void(QContextMenuEvent*)> onMenu;
    // The callback can be set late because it may need a button that is itself a child of this
    // line, as the projects heading does.
    void setOnHover(std::function<void(bool)> onHover) { m_onHover = std::move(onHover); }

protected:
    void enterEvent(QEnterEvent*) override { setHover(true); }
    void leaveEvent(QEvent*) override { setHover(false); }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (onMenu)
            onMenu(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!tinted || !hovered)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, m_tint);
    }

private:
    // hovered is set before the callback runs and the repaint is requested, so both see the new
    // value.
    void setHover(bool inside)
    {
        hovered = inside;
        if (m_onHover)
            m_onHover(inside);
        update();
    }
    QColor m_tint;
    std::function<void(bool)> m_onHover;
};

}  // namespace

ConversationTree::Inputs ConversationTree::inputsOf(const DesktopView& view)
{
    // The mode must be chosen by the same tests, in the same order, as in the constructor: the
    // archive wins over a query, and a query of nothing but white space still means the tree.
    const auto& state = view.state();
    Workspace& workspace = view.workspace();
    Inputs inputs;
    inputs.mode = state.showingArchive                        ? Mode::archive
                  : !text::trimmed(state.query).isEmpty() ? Mode::search
                                                          : Mode::tree;
    const QList<Conversation> chats = view.visibleChats();
    inputs.rows.reserve(chats.size());
    for (const Conversation& conversation : chats)
        inputs.rows.append({conversation.id, conversation.title, conversation.pinned.value_or(false),
                            conversation.isArchived(), conversation.projectID,
                            LiveRunMarks::of(workspace, conversation.id)});
    // A missing symbol is stored as an empty string, so a project without one compares equal to a
    // project with an empty one. projectGroup draws the same folder for both.
    for (const LocalProject& project : workspace.history().projects.value_or(QList<LocalProject>{}))
        inputs.projects.append({project.id, project.name, project.symbol.value_or(QString())});
    inputs.skinID = view.settings().skinID();
    inputs.pinnedExpanded = state.pinnedExpanded;
    inputs.projectsExpanded = state.projectsExpanded;
    inputs.recentExpanded = state.recentExpanded;
    inputs.collapsedProjects = state.collapsedProjects;
    return inputs;
}

ConversationTree::ConversationTree(DesktopView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("ConversationTree"));
    // m_layout is the place where the builders append. buildTree points it at inner layouts for a
    // while, so code that adds widgets must go through m_layout and not through layout().
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 0, 8, 12);
    m_layout->setSpacing(0);
    const auto& state = view.state();
    if (state.showingArchive) {
        m_mode = Mode::archive;
        buildArchive();
    } else if (!text::trimmed(state.query).isEmpty()) {
        m_mode = Mode::search;
        buildSearch();
    } else {
        m_mode = Mode::tree;
        buildTree();
    }
    // The stretch takes the spare height, so a list shorter than the viewport stays at the top.
    m_layout->addStretch(1);
}

void ConversationTree::addRows(const QList<Conversation>& conversations, int indent)
{
    // No run is added for an empty list, so callers can call this first and put their own empty
    // message in its place.
    if (conversations.isEmpty())
        return;
    QList<Conversation> listed;
    listed.reserve(conversations.size());
    for (const Conversation& conversation : conversations)
        listed.append(ConversationRow::listed(conversation));
    // The lambda binds to the DesktopView itself through this local reference, so it stays valid
    // after addRows has returned.
    DesktopView& view = m_view;
    // The owner is the widget of the current layout: the tree itself for the top sections, or a
    // group widget inside a project. The rows become its children, and the run's geometry is in
    // its coordinates.
    auto* run = new ConversationRowRun(
        std::move(listed), ConversationRow::rowHeight, m_layout->parentWidget(),
        [&view, indent](const Conversation& conversation, QWidget* parent) {
            return new ConversationRow(view, conversation, indent, parent);
        },
        [this] { fillVisible(); });
    // The layout takes ownership of the run here; m_runs keeps a plain pointer for fillVisible and
    // must not delete it.
    m_layout->addItem(run);
    m_runs.append(run);
}

void ConversationTree::fillVisible()
{
    // Making and showing rows can cause layout work that calls back into this method through a
    // run's placed callback. The flag turns such a nested call into a no-op, and the rollback
    // clears it on every way out.
    if (m_filling || m_runs.isEmpty())
        return;
    const QScopedValueRollback guard(m_filling, true);
    // The part of the tree its parent (the scroll area's viewport) shows.
    QRect window = rect();
    // The tree's position is negative once scrolled, so negating it gives the top of the visible
    // part. With the tree at y -500 in a viewport 600 high, the window starts at 500 and is 600
    // high.
    if (QWidget* parent = parentWidget())
        window = QRect(-pos(), parent->size());
    // One viewport height is added on both sides, so rows exist before they scroll into view. The
    // window above now starts at -100 and is 1800 high; fill clamps the part that lies outside a
    // run.
    window.adjust(0, -window.height(), 0, window.height());
    for (ConversationRowRun* run : m_runs) {
        QWidget* owner = run->owner();
        // A run inside a project group needs the window in the group's coordinates. For a group at
        // y 300 in the tree, a window top of 500 becomes 200.
        run->fill(owner == this ? window : window.translated(-owner->mapTo(this, QPoint(0, 0))));
    }
}

void ConversationTree::showSelection()
{
    // The search is recursive, so it also reaches rows inside project groups. Rows not made yet
    // are not found.
    for (ConversationRow* row : findChildren<ConversationRow*>())
        row->showSelection();
}

bool ConversationTree::event(QEvent* event)
{
    // A scroll area puts the widget under its viewport, which changes the parent. The filter moves
    // along with it, so that a former parent no longer triggers filling and the new one does.
    if (event->type() == QEvent::ParentChange) {
        if (m_watchedParent)
            m_watchedParent->removeEventFilter(this);
        m_watchedParent = parentWidget();
        if (m_watchedParent)
            m_watchedParent->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool ConversationTree::eventFilter(QObject* watched, QEvent* event)
{
    // A taller viewport uncovers more rows without having to move the tree, so moveEvent alone
    // would miss it.
    if (watched == m_watchedParent && event->type() == QEvent::Resize)
        fillVisible();
    return QWidget::eventFilter(watched, event);
}

// A scroll area scrolls by moving its widget, so this is where scrolling makes new rows.
void ConversationTree::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    fillVisible();
}

void ConversationTree::emptyLine(const QString& text)
{
    auto* label = plaintext::label(text, this);
    label->setObjectName(QStringLiteral("EmptyListMessage"));
    label->setContentsMargins(8, 8, 8, 8);
    label->setFont(pixelFont(font(), 11));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, m_view.ink().muted);
    label->setPalette(palette);
    m_layout->addWidget(label);
}

void ConversationTree::buildArchive()
{
    auto* row = new QWidget(this);
    row->setFixedHeight(31);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 0, 8, 0);
    auto* title = new QLabel(QStringLiteral("已归档"), row);
    title->setFont(pixelFont(font(), 14, QFont::Medium));
    line->addWidget(title);
    line->addStretch(1);
    auto* back = new QPushButton(QStringLiteral("返回"), row);
    back->setObjectName(QStringLiteral("ArchiveBack"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    DesktopView& view = m_view;
    connect(back, &QPushButton::clicked, this, [&view] { view.setShowingArchive(false); });
    line->addWidget(back);
    m_layout->addWidget(row);
    QList<Conversation> archived;
    // visibleChats may hold conversations that are not archived, so the list is narrowed here
    // before it becomes a run.
    for (const Conversation& conversation : m_view.visibleChats())
        if (conversation.isArchived())
            archived.append(conversation);
    addRows(archived, 0);
    if (archived.isEmpty())
        emptyLine(QStringLiteral("暂无归档对话"));
}

// No text is matched here: the method takes what visibleChats returns, in that order, and only
// drops archived conversations.
void ConversationTree::buildSearch()
{
    QList<Conversation> found;
    for (const Conversation& conversation : m_view.visibleChats())
        if (!conversation.isArchived())
            found.append(conversation);
    addRows(found, 0);
    if (found.isEmpty())
        emptyLine(QStringLiteral("未找到相关对话"));
}

// expanded is read once, when the button is built. A click only runs toggle; the three section
// flags are part of Inputs, so a changed flag makes the snapshots differ.
QWidget* ConversationTree::heading(const QString& title, bool expanded, std::function<void()> toggle)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("TreeHeading-") + title);
    button->setText(title);
    // The tooltip names what a click will do, not the present state: an expanded section offers
    // "收起".
    button->setToolTip(plaintext::toolTip((expanded ? QStringLiteral("收起") : QStringLiteral("展开")) + title));
    button->setAutoRaise(true);
    button->setFont(pixelFont(font(), 13, QFont::Medium));
    button->setFixedHeight(32);
    button->setCursor(Qt::PointingHandCursor);
    // Only a collapsed section has a chevron. The right-to-left direction places the icon after
    // the title instead of before it.
    if (!expanded) {
        button->setIcon(icons::icon(QStringLiteral("chevron.right"), 9, m_view.ink().muted));
        button->setIconSize(QSize(9, 9));
        button->setLayoutDirection(Qt::RightToLeft);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    button->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0 8px;color:%1;}")
                              .arg(m_view.ink().muted.name()));
    connect(button, &QToolButton::clicked, this, [toggle] { toggle(); });
    return button;
}

// Sorts the conversations that are not archived into sections that do not overlap. A pinned one is
// listed only under "置顶", even when it has a projectID; an unpinned one goes to its project's
// group, or to "最近" when it has no project.
void ConversationTree::buildTree()
{
    DesktopView& view = m_view;
    Workspace& workspace = view.workspace();
    const auto& state = view.state();
    const SkinPalette ink = view.ink();
    QList<Conversation> base;
    for (const Conversation& conversation : workspace.history().conversations)
        if (!conversation.isArchived())
            base.append(conversation);

    // With nothing pinned, the whole section is left out, heading included. The flag also sets the
    // gap above the projects heading: 18 pixels after a pinned section, 2 at the top of the tree.
    bool anyPinned = false;
    for (const Conversation& conversation : base)
        anyPinned = anyPinned || conversation.pinned.value_or(false);
    if (anyPinned) {
        m_layout->addWidget(heading(QStringLiteral("置顶"), state.pinnedExpanded,
                                    [&view] { view.toggleExpanded(&DesktopView::State::pinnedExpanded); }));
        if (state.pinnedExpanded) {
            QList<Conversation> pinned;
            for (const Conversation& conversation : base)
                if (conversation.pinned.value_or(false))
                    pinned.append(conversation);
            addRows(pinned, 0);
        }
    }

    // The projects heading with its create button.
    const QList<LocalProject> projects = workspace.history().projects.value_or(QList<LocalProject>{});
    auto* projectsRow = new HoverLine(ink.hoverTint(), {}, this);
    auto* projectsLine = new QHBoxLayout(projectsRow);
    projectsLine->setContentsMargins(0, anyPinned ? 18 : 2, 4, 0);
    projectsLine->setSpacing(0);
    projectsLine->addWidget(heading(QStringLiteral("项目"), state.projectsExpanded,
                                    [&view] { view.toggleExpanded(&DesktopView::State::projectsExpanded); }));
    projectsLine->addStretch(1);
    QToolButton* create = makeIconButton(QStringLiteral("plus"), QStringLiteral("创建项目"),
                                         SkinPalette::withAlpha(ink.muted, projects.isEmpty() ? 1.0 : 0.65),
                                         projectsRow, 13, QSize(24, 24));
    create->setObjectName(QStringLiteral("CreateProject"));
    connect(create, &QToolButton::clicked, this,
            [&view] { projecteditor::present(DesktopModuleHost::of(view), ProjectEditorMode::create()); });
    projectsLine->addWidget(create);
    // The button stands out under the pointer, and always while there is no project yet.
    projectsRow->setObjectName(QStringLiteral("ProjectsHeading"));
    projectsRow->setAttribute(Qt::WA_Hover);
    // muted and none are copied, as the locals are gone when the pointer arrives. none cannot go
    // stale unnoticed, because the project list is part of Inputs.
    projectsRow->setOnHover([create, muted = ink.muted, none = projects.isEmpty()](bool inside) {
        const double opacity = inside || none ? 1.0 : 0.65;
        create->setIcon(icons::icon(QStringLiteral("plus"), 13, SkinPalette::withAlpha(muted, opacity)));
    });
    m_layout->addWidget(projectsRow);

    if (state.projectsExpanded) {
        // The groups get a container of their own so that the 6 pixels of spacing fall between
        // projects only; the tree's own layout has no spacing.
        auto* groups = new QWidget(this);
        auto* groupsLayout = new QVBoxLayout(groups);
        groupsLayout->setContentsMargins(0, 0, 0, 0);
        groupsLayout->setSpacing(6);
        // projectGroup and addRows append to m_layout, so it is pointed at each group's layout in
        // turn. It must be restored after the loop, or the "最近" section would end up inside the
        // last project's group.
        QVBoxLayout* saved = m_layout;
        m_layout = groupsLayout;
        for (const LocalProject& project : projects) {
            auto* group = new QWidget(groups);
            auto* groupLayout = new QVBoxLayout(group);
            groupLayout->setContentsMargins(0, 0, 0, 0);
            groupLayout->setSpacing(0);
            m_layout = groupLayout;
            projectGroup(project);
            groupsLayout->addWidget(group);
        }
        m_layout = saved;
        m_layout->addWidget(groups);
    }

    // The recent heading with its new-chat button under the pointer.
    auto* recentRow = new HoverLine(ink.hoverTint(), {}, this);
    recentRow->setObjectName(QStringLiteral("RecentChatsHeading"));
    auto* recentLine = new QHBoxLayout(recentRow);
    recentLine->setContentsMargins(0, 22, 4, 0);
    recentLine->setSpacing(0);
    recentLine->addWidget(heading(QStringLiteral("最近"), state.recentExpanded,
                                  [&view] { view.toggleExpanded(&DesktopView::State::recentExpanded); }));
    recentLine->addStretch(1);
    QToolButton* recentNew = makeIconButton(QStringLiteral("square.and.pencil"), QStringLiteral("新聊天"), ink.muted,
                                            recentRow, 14, QSize(28, 28));
    recentNew->setObjectName(QStringLiteral("RecentNewChat"));
    // An explicit hide holds when the parent is shown later, so the button stays away until the
    // watcher sees the pointer enter.
    recentNew->setVisible(false);
    connect(recentNew, &QToolButton::clicked, this, [&view] { view.startRecentChat(); });
    recentLine->addWidget(recentNew);
    auto* hoverTarget = recentRow;
    hoverTarget->setAttribute(Qt::WA_Hover);
    // Shown only while the pointer is over the heading; the context menu is the second route.
    class Watcher : public QObject {
    public:
        Watcher(QWidget* button, QObject* parent) : QObject(parent), m_button(button) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Enter)
                m_button->setVisible(true);
            else if (event->type() == QEvent::Leave)
                m_button->setVisible(false);
            // Returning false lets the event go on to the line, whose own enter and leave handlers
            // still have to run.
            return false;
        }

    private:
        QWidget* m_button;
    };
    // The watcher is a child of the line and goes with it. Moving the pointer onto a child button
    // sends the line no Leave, so the button stays up to be clicked.
    recentRow->installEventFilter(new Watcher(recentNew, recentRow));
    // Gives assistive tools a way to the action that does not depend on the hidden button.
    NamedAccessibleActions::add(recentRow, QStringLiteral("新聊天"), [&view] { view.startRecentChat(); });
    recentRow->onMenu = [&view, recentRow](QContextMenuEvent* event) {
        auto* menu = new QMenu(recentRow);
        // popup returns at once, so the menu must outlive this handler; it deletes itself when
        // closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The queued connection runs the action from the event loop, after the menu has finished
        // handling the click. The action may then lead to a new tree without pulling the line and
        // its menu from under running menu code.
        QObject::connect(menu->addAction(QStringLiteral("新聊天")), &QAction::triggered, &view,
                         [&view] { view.startRecentChat(); }, Qt::QueuedConnection);
        menu->popup(event->globalPos());
    };
    m_layout->addWidget(recentRow);

    if (state.recentExpanded) {
        QList<Conversation> recent;
        for (const Conversation& conversation : base)
            if (!conversation.pinned.value_or(false) && !conversation.projectID)
                recent.append(conversation);
        addRows(recent, 0);
    }
}

// Expects m_layout to be the group's own layout, as buildTree sets it up. The heading line goes in
// first, then the project's rows, or a button in their place when there are none.
void ConversationTree::projectGroup(const LocalProject& project)
{
    DesktopView& view = m_view;
    Workspace& workspace = view.workspace();
    const SkinPalette ink = view.ink();
    const QUuid id = project.id;
    const QString name = project.name;
    const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
    const bool collapsed = view.state().collapsedProjects.contains(id);
    // A tree built while the pointer rests on this project starts with the tint and the buttons
    // showing, because the view remembers which project is hovered. Otherwise they would vanish
    // until the next Enter.
    const bool hovered = view.state().hoveredProject == id;

    auto* headingRow = new HoverLine(ink.hoverTint(), [&view, id](bool inside) { view.setHoveredProject(id, inside); },
                                     this);
    headingRow->tinted = true;
    headingRow->hovered = hovered;
    headingRow->setFixedHeight(34);
    auto* line = new QHBoxLayout(headingRow);
    line->setContentsMargins(0, 0, 4, 0);
    line->setSpacing(2);
    auto* toggle = new ElidedToolButton(headingRow);
    toggle->setObjectName(QStringLiteral("ProjectRow-") + idText);
    toggle->setAccessibleName((collapsed ? QStringLiteral("展开") : QStringLiteral("折叠")) + QStringLiteral("项目 ") +
                              name);
    toggle->setTitle(name);
    const QString symbol = project.symbol.value_or(QString());
    const QColor glyphColour = SkinPalette::withAlpha(ink.text, 0.82);
    // The generic "folder" symbol and names the icon set lacks fall through to the drawn folder,
    // so a project always has an icon.
    if (!symbol.isEmpty() && symbol != QStringLiteral("folder") && icons::exists(symbol)) {
        toggle->setIcon(icons::icon(symbol, 14, glyphColour));
        toggle->setIconSize(QSize(16, 14));
    } else {
        // The folder opens with its group.
        toggle->setIcon(SidebarProjectFolder::icon(!collapsed, glyphColour));
        toggle->setIconSize(QSize(16, 16));
    }
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setAutoRaise(true);
    toggle->setFont(pixelFont(font(), 14));
    // The title takes all the width left over, which keeps the two buttons at the right edge and
    // lets a long name be cut short.
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toggle->setFixedHeight(34);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding-left:8px;"
                                         "text-align:left;color:%1;}")
                              .arg(SkinPalette::withAlpha(ink.text, 0.82).name(QColor::HexArgb)));
    connect(toggle, &QToolButton::clicked, this, [&view, id] { view.toggleProjectCollapsed(id); });
    line->addWidget(toggle, 1);

    auto* menuButton = makeIconButton(QStringLiteral("ellipsis"), QStringLiteral("管理项目 ") + name, ink.muted,
                                      headingRow, 14, QSize(22, 28));
    auto* newChat = makeIconButton(QStringLiteral("square.and.pencil"), QStringLiteral("在") + name +
                                   QStringLiteral("中新建聊天"), ink.muted, headingRow, 14, QSize(28, 28));
    newChat->setObjectName(QStringLiteral("ProjectNewChat-") + idText);
    newChat->setToolTip(plaintext::toolTip(QStringLiteral("在「") + name + QStringLiteral("」中新建聊天")));
    menuButton->setVisible(hovered);
    newChat->setVisible(hovered);
    line->addWidget(menuButton);
    line->addWidget(newChat);
    // The project is captured by value: the parameter refers to an element of a list local to
    // buildTree, which is gone by the time of a click.
    connect(newChat, &QToolButton::clicked, this, [&view, project] { view.startProjectChat(project); });

    // Fills both the button's menu and the context menu, so the two offer the same actions. The
    // actions are queued on the view, so they run after the menu has finished with the click.
    auto fillMenu = [&view, &workspace, project](QMenu* menu) {
        QObject::connect(menu->addAction(QStringLiteral("在项目中开始新聊天")), &QAction::triggered, &view,
                         [&view, project] { view.startProjectChat(project); }, Qt::QueuedConnection);
        QObject::connect(menu->addAction(QStringLiteral("编辑项目…")), &QAction::triggered, &view,
                         [&view, project] {
                             projecteditor::present(DesktopModuleHost::of(view), ProjectEditorMode::edit(project));
                         },
                         Qt::QueuedConnection);
        QObject::connect(menu->addAction(QStringLiteral("打开项目工作区")), &QAction::triggered, &view,
                         [&view, &workspace, project] {
                             ConversationActions::of(workspace).openProject(project);
                             view.openArea(Area::projects);
                         }, Qt::QueuedConnection);
    };
    // This menu is filled once and lives as long as its button, unlike the context menu below,
    // which is made anew for each request and deletes itself.
    auto* menu = new QMenu(menuButton);
    fillMenu(menu);
    menuButton->setMenu(menu);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    headingRow->onMenu = [headingRow, fillMenu](QContextMenuEvent* event) {
        auto* popup = new QMenu(headingRow);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        fillMenu(popup);
        popup->popup(event->globalPos());
    };
    // The hover controls follow the pointer without rebuilding the tree.
    class Watcher : public QObject {
    public:
        Watcher(QList<QWidget*> shown, QObject* parent) : QObject(parent), m_shown(std::move(shown)) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Other events pass through untouched; Enter shows the listed buttons and Leave hides
            // them.
            if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
                for (QWidget* widget : m_shown)
                    widget->setVisible(event->type() == QEvent::Enter);
            return false;
        }

    private:
        QList<QWidget*> m_shown;
    };
    headingRow->installEventFilter(new Watcher({menuButton, newChat}, headingRow));
    NamedAccessibleActions::add(headingRow, QStringLiteral("在项目中新建聊天"),
                                [&view, project] { view.startProjectChat(project); });
    m_layout->addWidget(headingRow);

    // A collapsed project keeps its heading, and no run is made for its conversations.
    if (collapsed)
        return;
    QList<Conversation> rows;
    // projectID is optional, and an empty one never equals id, so conversations without a project
    // stay out. Pinned ones are skipped because they stand in the "置顶" section.
    for (const Conversation& conversation : workspace.history().conversations)
        if (!conversation.isArchived() && !conversation.pinned.value_or(false) && conversation.projectID == id)
            rows.append(conversation);
    if (rows.isEmpty()) {
        auto* empty = new QPushButton(QStringLiteral("暂无聊天"), this);
        empty->setObjectName(QStringLiteral("ProjectEmpty-") + idText);
        empty->setFlat(true);
        empty->setToolTip(QStringLiteral("在项目中开始新聊天"));
        empty->setFixedHeight(32);
        empty->setCursor(Qt::PointingHandCursor);
        empty->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;padding-left:32px;color:%1;}")
                                 .arg(ink.muted.name()));
        connect(empty, &QPushButton::clicked, this, [&view, project] { view.startProjectChat(project); });
        m_layout->addWidget(empty);
    }
    // Does nothing when rows is empty, so the button above then stands alone.
    addRows(rows, 24);
}
