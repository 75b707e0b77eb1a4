/*
 * Builds the bar above the chat from the workspace's current state. A redraw empties the row and
 * makes its widgets anew in reading order; only the integrity shield is carried over, and
 * placeShield decides whether it is kept, replaced or dropped before it goes back into the row.
 * Clicks are handed to DesktopView, the workspace or its ConversationActions, so apart from the
 * current menu and the shield the bar keeps little state. The details popover is built on demand
 * and reports to the view whether it is showing, which is how the button that opens it can also
 * close it.
 */
#include "ui/window/WorkspaceHeader.h"
#include "ui/kit/PlainText.h"

#include "provider/ModelSelection.h"
#include "base/Async.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "studio/StudioTestRuns.h"
#include "ui/integrity/IntegrityShieldButton.h"
#include "ui/roles/RoleAvatar.h"
#include "ui/roles/RoleNameLabel.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Icons.h"
#include "ui/window/TitleRow.h"
#include "ui/kit/ButtonText.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Changes copies of the widget's font and palette and sets them back, so attributes not named
// here, such as the family, stay as they were. It returns the same widget, which lets label and
// elided build and style in one expression.
QLabel* styled(QLabel* widget, int size, QFont::Weight weight, const QColor& colour)
{
    QFont font = widget->font();
    font.setPixelSize(size);
    font.setWeight(weight);
    widget->setFont(font);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
    return widget;
}

QLabel* label(const QString& text, int size, QFont::Weight weight, const QColor& colour, QWidget* parent)
{
    return styled(plaintext::label(text, parent), size, weight, colour);
}

// A name of the user's or a model's that gives way to the row's other parts,
// cut with an ellipsis.
QLabel* elided(const QString& text, int size, QFont::Weight weight, const QColor& colour, QWidget* parent)
{
    auto* widget = new ElidedLabel(text, Qt::ElideRight, parent);
    // Preferred lets the layout shrink the label below its full text width, and that is when the
    // ellipsis appears.
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return styled(widget, size, weight, colour);
}

// Gives "app" for /home/me/app. A path that ends in a slash has no file name and gives an empty
// string, which rebuild takes as no project to show.
QString lastComponent(const StoredUrl& url)
{
    return QFileInfo(url.localPath()).fileName();
}

}  // namespace

// titlerow::setUp must come before rebuild, which takes the widget's layout for granted and casts
// it to QHBoxLayout without a check.
WorkspaceHeader::WorkspaceHeader(DesktopView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("WorkspaceHeader"));
    titlerow::setUp(*this);
    rebuild();
}

// Reads everything afresh from the view and the workspace, so it can be called after any change.
// Pointers into the history, such as conversation, are used only during the call; handlers that
// run later capture ids, names and URLs by value.
void WorkspaceHeader::rebuild()
{
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // The shield leaves the layout before the row is cleared, so that clearing does not take it
    // along and an open panel of the same run survives the redraw.
    if (m_shield)
        layout->removeWidget(m_shield);
    titlerow::clear(*layout);
    DesktopView& view = m_view;
    Workspace& workspace = view.workspace();
    const SkinPalette ink = view.ink();
    const bool sidebar = view.state().sidebarVisible;
    // Without the sidebar the row begins further in: a margin of 6 and a spacer of 58 put 64
    // pixels before the toggle, against 10 with the sidebar shown.
    layout->setContentsMargins(sidebar ? 10 : 6, 0, 9, 0);
    if (!sidebar)
        layout->addSpacing(58);
    QToolButton* toggle = makeIconButton(QStringLiteral("sidebar.left"),
                                         sidebar ? QStringLiteral("收起侧栏") : QStringLiteral("展开侧栏"), ink.text, this);
    toggle->setObjectName(QStringLiteral("HeaderSidebarToggle"));
    connect(toggle, &QToolButton::clicked, this, [&view] { view.setSidebarVisible(!view.state().sidebarVisible); });
    layout->addWidget(toggle);

    // A selected id may have no conversation in the history. The pointer is then null and the
    // title falls back to that of a new chat, while the menu below still offers the entries that
    // need only the id.
    const std::optional<QUuid> selected = workspace.selected();
    const Conversation* conversation = selected ? workspace.history().conversation(*selected) : nullptr;
    if (conversation) {
        QString project;
        // The stored project's name comes first. The folder's last component stands in when there
        // is no project id, the project is not found or its name is empty; with neither, the slash
        // is left out as well.
        if (conversation->projectID) {
            if (const auto stored = ConversationActions::findProject(workspace, *conversation->projectID))
                project = stored->name;
        }
        if (project.isEmpty() && conversation->projectFolder)
            project = lastComponent(*conversation->projectFolder);
        if (!project.isEmpty()) {
            QLabel* name = elided(project, 13, QFont::Normal, ink.muted, this);
            // The title gives way first; the project keeps a few characters.
            name->setMinimumWidth(std::min(name->sizeHint().width(), 96));
            layout->addWidget(name);
            layout->addWidget(label(QStringLiteral("/"), 13, QFont::Normal, ink.muted, this));
        }
    }
    QLabel* title = elided(conversation ? conversation->title : QStringLiteral("新聊天"), 13, QFont::DemiBold,
                           ink.text, this);
    title->setObjectName(QStringLiteral("HeaderTitle"));
    layout->addWidget(title);
    if (const auto& branch = view.state().branch) {
        // A long branch name is cut in its middle, whole in the tooltip: the header stays within the window.
        QFont face(QStringLiteral("monospace"));
        // The text is measured in the family and pixel size the badge is drawn with. If this size,
        // the label's size or the style sheet's family changes alone, the cut at 220 pixels no
        // longer fits what is shown.
        face.setPixelSize(10);
        const QString shown = QFontMetrics(face).elidedText(*branch, Qt::ElideMiddle, 220);
        QLabel* badge = label(shown, 10, QFont::Normal, ink.muted, this);
        if (shown != *branch)
            badge->setToolTip(plaintext::toolTip(*branch));
        badge->setObjectName(QStringLiteral("BranchBadge"));
        badge->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:8px;padding:3px 6px;font-family:monospace;}")
                                 .arg(ink.selected.name()));
        // Fixed in both directions keeps the row from stretching or squeezing the badge, whose
        // text has already been cut to length.
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // An empty member list still shows the button, with a count of 0; only a conversation without
    // a list has none.
    if (conversation && conversation->groupMembers) {
        auto* members = new QPushButton(icons::icon(QStringLiteral("person.2"), 13, ink.text),
                                        QStringLiteral("群成员 · ") + QString::number(conversation->groupMembers->size()),
                                        this);
        members->setObjectName(QStringLiteral("GroupMembers"));
        members->setToolTip(QStringLiteral("查看成员，点名字即可 @ 派活"));
        members->setFlat(true);
        auto* menu = new QMenu(members);
        for (const GPTProfile& member : *conversation->groupMembers) {
            // The name is copied because the menu can be used long after this loop, when the
            // history may have changed. The draft gets this plain name, not the text prepared for
            // the menu entry.
            const QString name = member.name;
            connect(menu->addAction(buttontext::menuEntry(name)), &QAction::triggered, &view, [&workspace, name] {
                // Appends to the draft as it is at the moment of the click: "ask " becomes "ask
                // @Ada " for a member named Ada. The closing space lets typing go on directly.
                workspace.setDraft(workspace.draft() + QStringLiteral("@") + name + QStringLiteral(" "));
            });
        }
        members->setMenu(menu);
        layout->addWidget(members);
    }
    if (conversation && conversation->assistantProfile) {
        const QString name = conversation->assistantProfile->name;
        // The portrait is looked up at each redraw, so a changed one shows after the next rebuild.
        auto* role = new RoleNameLabel(
            name, RoleAvatar::portraitOf(*conversation->assistantProfile, workspace.history().rolePortraits), 16, this);
        role->setObjectName(QStringLiteral("HeaderRole"));
        QFont font = role->text()->font();
        font.setPixelSize(11);
        role->text()->setFont(font);
        QPalette palette = role->text()->palette();
        palette.setColor(QPalette::WindowText, ink.muted);
        role->text()->setPalette(palette);
        role->setToolTip(plaintext::toolTip(QStringLiteral("当前角色：") + name));
        // The role's tooltip, not the name's own, shows over the name.
        role->text()->setToolTip(QString());
        layout->addWidget(role, 0, Qt::AlignVCenter);
    }
    // The stretch takes the free width, which keeps the shield and the action buttons at the right
    // edge.
    layout->addStretch(1);
    // This may delete, replace or create m_shield, so the pointer is tested only afterwards. A
    // kept shield was taken out of the layout above and has to be added again just like a new one.
    placeShield();
    if (m_shield)
        layout->addWidget(m_shield, 0, Qt::AlignVCenter);
    // The button appears only when the folder the view names as testable is this conversation's
    // own project folder, so a result for another folder offers nothing here.
    if (conversation && conversation->projectFolder && conversation->projectFolder->isLocalFile() &&
        view.state().testableFolder == conversation->projectFolder->localPath()) {
        const QUrl folder = conversation->projectFolder->url();
        // Scopes name the folder as quickTest does.
        const QString path = folder.toLocalFile();
        auto* test = new QPushButton(icons::icon(QStringLiteral("play"), 11, ink.text), QStringLiteral("运行测试"), this);
        test->setObjectName(QStringLiteral("RunProjectTests"));
        test->setToolTip(QStringLiteral("运行项目测试"));
        test->setFixedHeight(25);
        test->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        test->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:0.75px solid %2;border-radius:12px;"
                                           "padding:0 8px;font-size:11.5px;font-weight:500;color:%3;}")
                                .arg(ink.isClassic() ? QStringLiteral("white") : ink.surface.name(), ink.line.name(),
                                     ink.text.name()));
        // A test of this folder and conversation that runs already disables it.
        bool running = false;
        // Both parts must match: a run in the same folder for another conversation leaves the
        // button enabled. The state is taken once per rebuild, so the bar has to be rebuilt when a
        // run starts or ends for the button to follow.
        for (const StudioTestScope& scope : StudioTestRuns::of(workspace).active())
            running = running || (scope.folder == path && scope.conversation == selected);
        test->setEnabled(!running);
        // Queued, so the work starts after the click has been fully handled, when a redraw may
        // replace the button. The view is the context object, which keeps the call independent of
        // the button's life, and folder is held by value.
        connect(test, &QPushButton::clicked, &view, [&view, folder] { view.quickTest(folder); }, Qt::QueuedConnection);
        layout->addWidget(test, 0, Qt::AlignVCenter);
    }

    QToolButton* more = makeIconButton(QStringLiteral("ellipsis"), QStringLiteral("更多操作"), ink.text, this);
    more->setObjectName(QStringLiteral("MoreActions"));
    // The menu belongs to the button and goes with it at the next redraw. m_more is pointed at the
    // new menu each time, and moreActionTitles reads from there.
    m_more = new QMenu(more);
    // The null id used when nothing is selected never reaches an action, as the entries that
    // capture id are added only under the selected check.
    const QUuid id = selected.value_or(QUuid());
    connect(m_more->addAction(QStringLiteral("新聊天")), &QAction::triggered, &view,
            [&workspace] { ConversationActions::of(workspace).newChat(); }, Qt::QueuedConnection);
    // These entries are bound to the conversation selected at this redraw through id, except the
    // terminal entry, which passes no id.
    if (selected) {
        connect(m_more->addAction(QStringLiteral("显示或隐藏终端")), &QAction::triggered, &view,
                [&workspace] { async::launch(ConversationActions::of(workspace).toggleChatTerminal(false)); },
                Qt::QueuedConnection);
        connect(m_more->addAction(QStringLiteral("重命名…")), &QAction::triggered, &view,
                [&view, id] { view.renameConversation(id); }, Qt::QueuedConnection);
        connect(m_more->addAction(QStringLiteral("创建聊天分支")), &QAction::triggered, &view,
                [&workspace, id] { ConversationActions::of(workspace).fork(id); }, Qt::QueuedConnection);
        connect(m_more->addAction(QStringLiteral("导出 Markdown…")), &QAction::triggered, &view,
                [&view, id] { view.exportConversation(id); }, Qt::QueuedConnection);
    }
    m_more->addSeparator();
    connect(m_more->addAction(QStringLiteral("模型与连接")), &QAction::triggered, &view,
            [&workspace] { workspace.setShowConnections(true); }, Qt::QueuedConnection);
    more->setMenu(m_more);
    more->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(more);
    // Sharing goes through the export: the desktop has no share menu.

    QToolButton* details = makeIconButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("会话详情"), ink.text, this);
    details->setObjectName(QStringLiteral("ChatDetails"));
    // The open popover is found by its object name among this widget's children, so the name and
    // the parent given in showDetails must stay in step with this lookup.
    connect(details, &QToolButton::clicked, this, [this, details] {
        // The button toggles: the press that closed the open popover is passed on to it and opens nothing.
        if (m_view.state().showingChatDetails) {
            if (auto* open = findChild<QFrame*>(QStringLiteral("ChatDetailsPopover")))
                open->close();
            return;
        }
        showDetails(details);
    });
    layout->addWidget(details);

    QToolButton* panel = makeIconButton(QStringLiteral("sidebar.right"), view.panelAction(), ink.text, this);
    panel->setObjectName(QStringLiteral("BrowserPanelToggle"));
    connect(panel, &QToolButton::clicked, &view, [&view] { view.toggleRightPane(); }, Qt::QueuedConnection);
    layout->addWidget(panel);
}

IntegrityShieldButton* WorkspaceHeader::shield() const
{
    return m_shield;
}

// Uses the run the workspace shows or, without one, the first run in history order that belongs to
// the selected conversation. The outcome is one of four: no shield, the old one with a fresh
// receipt, a new one in place of another run's, or a first one. It never touches the layout;
// rebuild adds the result.
void WorkspaceHeader::placeShield()
{
    Workspace& workspace = m_view.workspace();
    const std::optional<QUuid> selected = workspace.selected();
    const Run* run = workspace.visibleRun();
    if (!run && selected) {
        for (const Run& stored : workspace.history().runs) {
            if (stored.conversation == *selected) {
                run = &stored;
                break;
            }
        }
    }
    if (!selected || !run || !run->integrity()) {
        if (m_shield) {
            // deleteLater waits for the event loop, so the shield is hidden at once to keep it
            // from lingering in the bar.
            m_shield->hide();
            m_shield->deleteLater();
        }
        // The QPointer would stay set until the delayed deletion happens, and rebuild would put
        // the dying widget back into the row.
        m_shield = nullptr;
        return;
    }
    // Another run gets a badge of its own, with its panel closed.
    if (m_shield && m_shieldRun != run->id) {
        m_shield->hide();
        m_shield->deleteLater();
        m_shield = nullptr;
    }
    if (m_shield) {
        // For the same run only the receipt is replaced, so the widget and whatever panel it has
        // open stay.
        m_shield->setReceipt(*run->integrity());
        return;
    }
    m_shield = new IntegrityShieldButton(*run->integrity(), workspace.connections(), m_view.ink(), this);
    // Stored together with the widget: the next call compares this id to tell whether the shield
    // still belongs to the run.
    m_shieldRun = run->id;
}

// Lists the menu made by the last rebuild; each separator becomes an empty string, so positions
// match those in the menu.
QStringList WorkspaceHeader::moreActionTitles() const
{
    QStringList titles;
    if (m_more)
        for (QAction* action : m_more->actions())
            titles.append(action->isSeparator() ? QString() : action->text());
    return titles;
}

// Fills the popover once from the current state; it does not follow later changes while open. It
// closes like any Qt popup on a press outside and deletes itself then.
void WorkspaceHeader::showDetails(QToolButton* anchor)
{
    DesktopView& view = m_view;
    Workspace& workspace = view.workspace();
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("ChatDetailsPopover"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFixedWidth(280);
    popup->setStyleSheet(QStringLiteral("#ChatDetailsPopover{background:%1;border:1px solid %2;border-radius:10px;}")
                             .arg(view.ink().surface.name(), view.ink().line.name()));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    QLabel* heading = label(QStringLiteral("会话详情"), 14, QFont::DemiBold, view.ink().text, popup);
    layout->addWidget(heading);
    const std::optional<QUuid> selected = workspace.selected();
    const Conversation* conversation = selected ? workspace.history().conversation(*selected) : nullptr;
    // Adds one name and value line and returns the value label, so that a caller can give it an
    // object name. It captures by reference and is for use within this function only.
    auto row = [&](const QString& name, const QString& value) {
        auto* line = new QHBoxLayout;
        line->addWidget(label(name, 12, QFont::Normal, view.ink().muted, popup));
        line->addStretch(1);
        QLabel* shown = label(value, 12, QFont::Normal, view.ink().text, popup);
        shown->setWordWrap(true);
        line->addWidget(shown);
        layout->addLayout(line);
        return shown;
    };
    if (conversation && conversation->assistantProfile)
        row(QStringLiteral("角色"), conversation->assistantProfile->name);
    // The model this chat will use: the role's preferred model when it has one, else the chosen model.
    const std::optional<ModelChoice> model = workspace.models().effectiveModel();
    QLabel* modelValue = row(QStringLiteral("模型"), model ? model->model : QStringLiteral("未选择"));
    modelValue->setObjectName(QStringLiteral("ChatDetailsModel"));
    row(QStringLiteral("操作权限"), accessRawValue(workspace.access()));
    if (conversation && conversation->projectFolder)
        row(QStringLiteral("工作目录"), lastComponent(*conversation->projectFolder));
    // Counts all stored runs of the conversation: with five runs in the history and two of them of
    // this conversation, it shows 2. A selection without runs shows 0.
    if (selected) {
        qsizetype count = 0;
        for (const Run& run : workspace.history().runs)
            count += run.conversation == *selected ? 1 : 0;
        row(QStringLiteral("任务"), QString::number(count));
    }
    auto* divider = new QFrame(popup);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    auto* access = new QPushButton(QStringLiteral("操作权限…"), popup);
    // The popover is closed before the other panel is asked for, so the two are not open together.
    // The workspace is captured directly because the popover is on its way out.
    connect(access, &QPushButton::clicked, popup, [popup, &workspace] {
        popup->close();
        workspace.setShowAccess(true);
    });
    layout->addWidget(access);
    auto* connections = new QPushButton(QStringLiteral("模型与连接…"), popup);
    connect(connections, &QPushButton::clicked, popup, [popup, &workspace] {
        popup->close();
        workspace.setShowConnections(true);
    });
    layout->addWidget(connections);
    view.setShowingChatDetails(true);
    // The flag falls when the popover is destroyed, not when it closes. Deletion on close is
    // deferred, so a press that closes the popover and then reaches the details button still finds
    // the flag set and does not reopen it.
    connect(popup, &QObject::destroyed, &view, [&view] { view.setShowingChatDetails(false); });
    // The height must settle before the popover is shown. Its width is fixed at 280, so under a
    // button 28 wide the left edge is at 28 - 280 = -252 from the button's own, which lines up the
    // right edges, 4 pixels below.
    popup->adjustSize();
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() - popup->width(), anchor->height() + 4));
    popup->move(below);
    popup->show();
}
