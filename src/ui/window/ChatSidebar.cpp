/*
 * Lays out the sidebar's fixed widgets once, then lets rebuild() bring the changing ones in line
 * with the state of DesktopView. Buttons, the shortcut and the search field only report to the
 * view; what they alter shows here when rebuild() runs again. The account foot, the workspace menu
 * and the tree are each stored beside the values they were made from and replaced when these
 * differ. The search bar is made on first need, then shown or hidden. The constructor calls
 * rebuild() last, since that reads the navigation buttons, the heading row, the scroll area and
 * the layout.
 */
#include "ui/window/ChatSidebar.h"

#include "store/Workspace.h"
#include "ui/settings/AccountRailTrigger.h"
#include "ui/window/ConversationTree.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Icons.h"
#include "ui/kit/WindowTitleDragArea.h"
#include "ui/window/WorkspaceMenu.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

ChatSidebar::ChatSidebar(DesktopView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("ChatSidebar"));
    const SkinPalette ink = view.ink();
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // Back and forward over the window-drag strip.
    auto* navigation = new WindowTitleDragArea(this);
    navigation->setFixedHeight(45);
    auto* navLine = new QHBoxLayout(navigation);
    navLine->setContentsMargins(0, 0, 8, 0);
    navLine->setSpacing(4);
    navLine->addStretch(1);
    m_back = makeIconButton(QStringLiteral("chevron.left"), QStringLiteral("后退"), ink.muted, navigation, 12,
                            QSize(28, 28));
    m_back->setObjectName(QStringLiteral("NavigateBack"));
    m_forward = makeIconButton(QStringLiteral("chevron.right"), QStringLiteral("前进"), ink.muted, navigation, 12,
                               QSize(28, 28));
    m_forward->setObjectName(QStringLiteral("NavigateForward"));
    // The lambdas hold the view by reference, as m_view does, so the view has to outlive the
    // sidebar.
    connect(m_back, &QToolButton::clicked, this, [&view] { view.navigate(-1); });
    connect(m_forward, &QToolButton::clicked, this, [&view] { view.navigate(1); });
    navLine->addWidget(m_back);
    navLine->addWidget(m_forward);
    m_layout->addWidget(navigation);

    // Heading with the product name, the workspace menu and the search button.
    m_headingRow = new QWidget(this);
    m_headingRow->setFixedHeight(45);
    auto* heading = new QHBoxLayout(m_headingRow);
    heading->setContentsMargins(16, 0, 8, 0);
    heading->setSpacing(4);
    auto* name = new QLabel(QStringLiteral("Tamsel"), m_headingRow);
    QFont nameFont = name->font();
    nameFont.setPixelSize(19);
    nameFont.setBold(true);
    name->setFont(nameFont);
    QPalette namePalette = name->palette();
    namePalette.setColor(QPalette::WindowText, ink.text);
    name->setPalette(namePalette);
    heading->addWidget(name);
    heading->addStretch(1);
    QToolButton* search = makeIconButton(QStringLiteral("magnifyingglass"), QStringLiteral("搜索对话"), ink.muted,
                                         m_headingRow, 14, QSize(28, 28));
    search->setObjectName(QStringLiteral("SearchChats"));
    search->setToolTip(QStringLiteral("搜索对话（Ctrl+F）"));
    connect(search, &QToolButton::clicked, this, [&view] { view.setSearching(!view.state().searching); });
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
    // The shortcut answers wherever the focus is in the window, hence the check for the chat area
    // in its handler. The search button has no such check.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [&view] {
        if (view.workspace().area() == Area::chat)
            view.setSearching(!view.state().searching);
    });
    // The search button has to stay the last item of this row: syncWorkspaceMenu() finds its place
    // by counting back from the end.
    heading->addWidget(search);
    m_layout->addWidget(m_headingRow);

    // The new-chat line.
    auto* newChat = new QPushButton(icons::icon(QStringLiteral("square.and.pencil"), 14, ink.text),
                                    QStringLiteral("新聊天"), this);
    newChat->setObjectName(QStringLiteral("NewChat"));
    // Kept as a member because buildSearchBar() later hangs the tab order on it.
    m_newChat = newChat;
    newChat->setToolTip(QStringLiteral("新聊天（Ctrl+N）"));
    newChat->setFixedHeight(32);
    newChat->setCursor(Qt::PointingHandCursor);
    QFont lineFont = newChat->font();
    lineFont.setPixelSize(14);
    newChat->setFont(lineFont);
    // The hover colour is written as HexArgb so that the tint keeps its alpha; a plain name()
    // would drop it. The text colour goes in without alpha.
    newChat->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:9px;text-align:left;padding-left:8px;"
                                          "background:transparent;color:%1;}QPushButton:hover{background:%2;}")
                               .arg(ink.text.name(), ink.hoverTint().name(QColor::HexArgb)));
    connect(newChat, &QPushButton::clicked, this, [&view] { view.startRecentChat(); });
    auto* newChatBox = new QWidget(this);
    auto* newChatLine = new QHBoxLayout(newChatBox);
    newChatLine->setContentsMargins(8, 0, 8, 12);
    newChatLine->addWidget(newChat);
    m_layout->addWidget(newChatBox);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ConversationScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both bars hidden the vertical one still holds the scroll position, which rebuild()
    // reads and restores.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent without a style sheet: one over the area would be matched against every row.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Lets eventFilter() move the foot fade whenever the layout resizes or moves the area.
    m_scroll->installEventFilter(this);
    // The stretch of 1 gives the tree all spare height. The account foot is appended after it
    // later and so ends up at the bottom.
    m_layout->addWidget(m_scroll, 1);
    rebuild();
}

// The search field, made when the search first opens.
void ChatSidebar::buildSearchBar()
{
    // Runs while m_searchBar is still null; a second run would put another bar in the layout. The
    // bar takes the scroll area's own index: with navigation, heading and new-chat line at 0 to 2,
    // it goes in at 3 and the tree moves to 4.
    const SkinPalette ink = m_view.ink();
    DesktopView& view = m_view;
    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(QStringLiteral("SearchBar"));
    auto* searchOuter = new QHBoxLayout(m_searchBar);
    searchOuter->setContentsMargins(10, 0, 10, 4);
    auto* searchBox = new QWidget(m_searchBar);
    searchBox->setFixedHeight(29);
    searchBox->setObjectName(QStringLiteral("SearchBox"));
    // The #SearchBox selector keeps border and background to this one widget; without it the
    // label, field and button inside would match too.
    searchBox->setStyleSheet(QStringLiteral("#SearchBox{background:%1;border:0.5px solid %2;border-radius:6px;}")
                                 .arg(ink.isClassic() ? QStringLiteral("#FFFFFF") : ink.surface.name(),
                                      ink.line.name()));
    auto* searchLine = new QHBoxLayout(searchBox);
    searchLine->setContentsMargins(8, 0, 8, 0);
    searchLine->setSpacing(6);
    auto* glass = new QLabel(searchBox);
    glass->setPixmap(icons::pixmap(QStringLiteral("magnifyingglass"), 12, ink.muted, devicePixelRatioF()));
    searchLine->addWidget(glass);
    m_searchField = new QLineEdit(searchBox);
    m_searchField->setObjectName(QStringLiteral("SearchField"));
    m_searchField->setPlaceholderText(QStringLiteral("搜索对话"));
    m_searchField->setFrame(false);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;font-size:12px;}"));
    // Lets eventFilter() see Escape before the field does.
    m_searchField->installEventFilter(this);
    // Each edit goes to the view as the new query. The way back, from query to field, is in
    // rebuild() with signals blocked.
    connect(m_searchField, &QLineEdit::textChanged, this, [&view](const QString& text) { view.setQuery(text); });
    searchLine->addWidget(m_searchField, 1);
    QToolButton* close = makeIconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("关闭搜索"), ink.muted,
                                        searchBox, 12, QSize(18, 18));
    close->setObjectName(QStringLiteral("CloseSearch"));
    connect(close, &QToolButton::clicked, this, [&view] { view.setSearching(false); });
    searchLine->addWidget(close);
    searchOuter->addWidget(searchBox);
    // Above the conversation tree, and after the new-chat line in the tab order.
    m_layout->insertWidget(m_layout->indexOf(m_scroll), m_searchBar);
    QWidget::setTabOrder(m_newChat, m_searchField);
    QWidget::setTabOrder(m_searchField, close);
}

// The account button at the sidebar's foot in the daily layout, wide while the
// chat is shown; made again only when its look changes.
void ChatSidebar::syncFoot()
{
    const bool daily = m_view.interfaceLayout() == InterfaceLayout::daily;
    // The pair holds all that decides the foot's look: the skin, and whether the chat area is
    // shown, which makes the button wide.
    const std::pair<SkinPalette, bool> look{m_view.ink(), m_view.workspace().area() == Area::chat};
    if (m_account && daily && m_accountLook == look)
        return;
    // Outside the daily layout the check above never returns, so a foot left from the daily layout
    // is removed here. Deleting the widget also takes it out of the layout, and deleting null does
    // nothing.
    delete m_account;
    m_account = nullptr;
    m_accountLook.reset();
    // The fade is made again in the new look's colours.
    delete m_footFade;
    m_footFade = nullptr;
    // The foot is not in the layout yet, so the fade is placed by the tree's present geometry.
    // When the foot then takes height from the tree, the resize event places the fade again.
    syncFootFade(daily);
    if (!daily)
        return;
    auto* foot = new QWidget(this);
    foot->setObjectName(QStringLiteral("SidebarAccountFoot"));
    QWidget* button = m_view.makeAccountButton(look.second, foot);
    // Without a button the empty foot goes and m_account stays null, so the next rebuild() tries
    // again.
    if (!button) {
        delete foot;
        return;
    }
    // A divider, then the account button.
    auto* column = new QVBoxLayout(foot);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* divider = new QFrame(foot);
    divider->setObjectName(QStringLiteral("SidebarAccountDivider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, look.first.line);
    divider->setPalette(line);
    column->addWidget(divider);
    auto* padded = new QHBoxLayout;
    padded->setContentsMargins(12, 5, 12, 5);
    padded->addWidget(button);
    column->addLayout(padded);
    m_account = foot;
    m_accountLook = look;
    m_layout->addWidget(m_account);
}

namespace {

// Over the bottom of the conversation tree, the sidebar's ground coming in.
class FootFade : public QWidget {
public:
    FootFade(QColor ground, QWidget* parent) : QWidget(parent), m_ground(ground)
    {
        setObjectName(QStringLiteral("ConversationFootFade"));
        // Clicks and wheel turns pass through to the rows under the fade.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Its last line is the ground alone.
        QLinearGradient fade(0, 0, 0, height() - 1);
        // The upper end is the ground's own colour at alpha 0, so only the opacity changes down
        // the strip. At a height of 8 the gradient runs from y = 0 to y = 7.
        QColor clear = m_ground;
        clear.setAlpha(0);
        fade.setColorAt(0, clear);
        fade.setColorAt(1, m_ground);
        QPainter(this).fillRect(rect(), fade);
    }

private:
    // Fixed for the life of the widget, which is why syncFoot() makes a new fade for a new skin.
    QColor m_ground;
};

}  // namespace

// Over the foot's divider the tree's last pixels fade into the sidebar, so a
// row or heading cut a pixel or two below its top leaves no stray mark there.
void ChatSidebar::syncFootFade(bool shown)
{
    if (!shown)
        return;
    if (!m_footFade)
        m_footFade = new FootFade(m_view.ink().sidebar, this);
    // QRect::bottom() is the last row inside, hence the + 1. A tree at top 130 with height 400 has
    // bottom() 529, so the fade starts at 529 + 1 - 8 = 522 and covers 522 to 529.
    const QRect tree = m_scroll->geometry();
    m_footFade->setGeometry(tree.left(), tree.bottom() + 1 - footFadeHeight, tree.width(), footFadeHeight);
    // Siblings made later lie on top, so the fade is raised above the tree, and a child added to a
    // visible parent stays hidden until it is shown.
    m_footFade->raise();
    m_footFade->show();
}

// The workspace menu of the daily layout, made again only when the skin or its items change.
void ChatSidebar::syncWorkspaceMenu()
{
    const bool daily = m_view.interfaceLayout() == InterfaceLayout::daily;
    WorkspaceMenuItems items = daily ? workspaceMenuItems(m_view) : WorkspaceMenuItems{};
    const std::pair<SkinPalette, WorkspaceMenuItems> look{m_view.ink(), std::move(items)};
    // m_menuLook is empty before the first call and then equals no look, so that call goes on to
    // build.
    if (m_menuLook == look)
        return;
    delete m_workspaceMenu;
    m_workspaceMenu = nullptr;
    // Stored even if no button comes back, so an absent menu is not tried again until skin or
    // items change.
    m_menuLook = look;
    if (QToolButton* menu = makeWorkspaceMenu(m_view, look.second, m_headingRow)) {
        auto* heading = static_cast<QHBoxLayout*>(m_headingRow->layout());
        // Puts the menu just before the search button. With name, stretch and search the count is
        // 3, so it goes in at index 2; the old menu has left the layout by then.
        heading->insertWidget(heading->count() - 1, menu);
        m_workspaceMenu = menu;
    }
}

// The scroll area's events are only observed and go on as usual, while Escape in the search field
// is consumed. Before the search bar exists m_searchField is null and matches no object.
bool ChatSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (m_footFade && watched == m_scroll && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        syncFootFade(true);
    if (watched == m_searchField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_view.setSearching(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Can be called as often as the state changes: parts whose inputs are the same stay as they are.
void ChatSidebar::rebuild()
{
    const auto& state = m_view.state();
    m_back->setEnabled(m_view.canNavigate(-1));
    m_forward->setEnabled(m_view.canNavigate(1));

    syncFoot();
    syncWorkspaceMenu();

    if (!m_searchBar && (state.searching || !state.query.isEmpty()))
        buildSearchBar();
    // Read before setVisible() below, so that the focus moves only when the search opens, not at
    // each rebuild while it is open. isVisibleTo() gives the answer even while the sidebar itself
    // is hidden.
    const bool wasVisible = m_searchBar && m_searchBar->isVisibleTo(this);
    if (m_searchBar)
        m_searchBar->setVisible(state.searching);
    // Text that already matches is left alone, because setText() would move the cursor to the end
    // during typing. The blocker stops the change from going back to the view as a new query.
    if (m_searchField && m_searchField->text() != state.query) {
        const QSignalBlocker block(m_searchField);
        m_searchField->setText(state.query);
    }
    // The field exists here, since an active search has had the bar built above.
    if (state.searching && !wasVisible)
        m_searchField->setFocus(Qt::OtherFocusReason);

    ConversationTree::Inputs inputs = ConversationTree::inputsOf(m_view);
    if (m_treeInputs == inputs) {
        // The same list: only the selection may have moved.
        if (auto* shown = qobject_cast<ConversationTree*>(m_scroll->widget()))
            shown->showSelection();
        return;
    }
    m_treeInputs = std::move(inputs);
    // Read before the old tree is taken out, because the bar's range changes with the widget.
    const int scroll = m_scroll->verticalScrollBar()->value();
    auto* tree = new ConversationTree(m_view);
    // takeWidget() hands the old tree to the caller, who must delete it; on the first run it
    // returns null. The scroll area owns the new tree from setWidget() on.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(tree);
    // The area fills the widget it is given; the sidebar's tint shows through instead.
    tree->setAutoFillBackground(false);
    // A switch between the normal and the archived list starts at the top.
    m_scroll->verticalScrollBar()->setValue(m_lastArchive == state.showingArchive ? scroll : 0);
    m_lastArchive = state.showingArchive;
    // The rows in view are made now, not at the next layout pass.
    if (QLayout* layout = tree->layout())
        layout->activate();
    // Comes last, as which rows are in view depends on the scroll position and the layout set just
    // before.
    tree->fillVisible();
}
