/*
 * Drives the main window's view over a seeded history in a temporary home. The tests act through
 * clicks, sent events, the view's own methods or ConversationActions; the workspace, the settings
 * and the view's state take the change, and a refresh brings it to the widgets. Results are read
 * from widgets found by object name and from the state behind them. A refresh may rebuild widgets,
 * so look them up again after it unless a test is about their being kept.
 */
#include "../UiTestSupport.h"

#include "provider/ModelSelection.h"
#include "store/ComposerContext.h"
#include "store/ConversationActions.h"
#include "store/WorkspaceSessions.h"
#include "trace/Approval.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerState.h"
#include "ui/navigation/ModuleSidebarRow.h"
#include "ui/window/BrowserSplitHandle.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/ConversationRow.h"
#include "ui/window/ConversationTree.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/window/NavigationRail.h"
#include "ui/app/TamselApp.h"
#include "ui/window/WorkPanes.h"
#include "ui/kit/WindowTitleDragArea.h"
#include "ui/window/WorkspaceHeader.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using uitest::conversation;
using uitest::message;
using uitest::settle;

// Seeds five chats that each stand for one place in the sidebar: pinned, in a project, recent and
// selected, archived, and one whose project does not exist. Their order in the list matters, since
// it decides which chat is selected after a deletion.
class DesktopViewTest : public ::testing::Test {
protected:
    // Builds the folder, the history, the workspace, the settings and then the view, each resting
    // on the ones before. The window is 1220 by 800, and the widths expected in the tests follow
    // from that.
    void SetUp() override
    {
        TamselApp::applyAppFont();
        const QString folder = home.home.path() + QStringLiteral("/code/tamsel");
        // A HEAD file alone is enough of a repository here: the branch tests need no git command
        // and no commits.
        QDir().mkpath(folder + QStringLiteral("/.git"));
        QFile head(folder + QStringLiteral("/.git/HEAD"));
        ASSERT_TRUE(head.open(QIODevice::WriteOnly));
        head.write("ref: refs/heads/main\n");
        head.close();

        projectA = uitest::project(QStringLiteral("Tamsel 客户端"), folder);
        projectB = uitest::project(QStringLiteral("空项目"), home.home.path() + QStringLiteral("/empty"));
        pinned = conversation(QStringLiteral("周报整理"), {message(true, QStringLiteral("整理本周的周报"))});
        pinned.pinned = true;
        inProject = conversation(QStringLiteral("修复侧栏布局"), {message(true, QStringLiteral("侧栏太宽了")),
                                                                 message(false, QStringLiteral("我把宽度改成 268。"))});
        inProject.projectID = projectA.id;
        inProject.projectFolder = projectA.folders.first();
        travel = conversation(QStringLiteral("ABC 旅行计划"),
                              {message(true, QStringLiteral("帮我排一个三天的行程")),
                               message(false, QStringLiteral("第一天去西湖，第二天 xyzabcq 博物馆。"))});
        archived = conversation(QStringLiteral("旧的对话"));
        archived.archived = true;
        orphan = conversation(QStringLiteral("没有项目的项目对话"));
        // A fresh id that no project in the history has, so this chat belongs to a project that
        // cannot be found.
        orphan.projectID = QUuid::createUuid();
        History history = History::fallback();
        history.conversations = {pinned, inProject, travel, archived, orphan};
        history.projects = QList<LocalProject>{projectA, projectB};
        history.selected = travel.id;
        home.writeHistory(history);
        workspace = home.open();
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        view = std::make_unique<DesktopView>(*workspace, *settings);
        view->resize(1220, 800);
        view->show();
        // Brings the shown window to rest and refreshes it once, so each test starts from a
        // finished layout.
        settle();
        view->refreshNow();
    }

    // Dialogs a test left open are marked for deletion before the view goes, and the last settle
    // lets what was posted run while the workspace and the settings still exist.
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget))
                widget->deleteLater();
        view.reset();
        settle();
    }

    // Finds a child by object name, as a plain widget unless a type is given. The result is null
    // when the name is missing or the widget has another type.
    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return view->findChild<T*>(name);
    }
    // Builds the row's name from the chat's id, in upper case without braces. Null means that the
    // tree has no row for the chat.
    ConversationRow* row(const Conversation& c) const
    {
        return find<ConversationRow>(QStringLiteral("ConversationRow-") + c.id.toString(QUuid::WithoutBraces).toUpper());
    }
    // A widget counts as shown if it exists and neither it nor a parent below the view is hidden.
    // This tells a part that is built but hidden from a visible one, which find() alone does not.
    bool shown(const QString& name) const
    {
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(view.get());
    }
    // Leaves the chat for the task record.
    void openAreaAway()
    {
        view->openArea(Area::tasks);
        refresh();
    }
    // Settles on both sides of the refresh: first for what the test has just set off, then for
    // what the refresh itself sets off. Call it after a change and before reading widgets.
    void refresh()
    {
        settle();
        view->refreshNow();
        settle();
    }

    // Members are destroyed from last to first, so the view goes before the settings and the
    // workspace it refers to, and the home goes last.
    uitest::WorkspaceHome home;
    LocalProject projectA, projectB;
    Conversation pinned, inProject, travel, archived, orphan;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
};

// Checks the first picture of the window without any action: which rows stand in the tree, which
// are left out, and what the header and the chat column show for the selected chat.
TEST_F(DesktopViewTest, ShowsTheSeededHistoryInItsSections)
{
    const QImage image = view->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The grabbed picture is measured in device pixels; dividing by its ratio gives the window's
    // own size on a scaled screen too.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(1220, 800));
    EXPECT_TRUE(image.save(uitest::grabFolder() + QStringLiteral("/window-default.png")));

    ASSERT_TRUE(row(pinned));
    ASSERT_TRUE(row(inProject));
    ASSERT_TRUE(row(travel));
    EXPECT_FALSE(row(archived)) << "archived chats only show in the archive view";
    EXPECT_FALSE(row(orphan)) << "a chat of a vanished project shows in no section";
    EXPECT_TRUE(find(QStringLiteral("ProjectRow-") + projectA.id.toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_TRUE(find(QStringLiteral("ProjectEmpty-") + projectB.id.toString(QUuid::WithoutBraces).toUpper()))
        << "an expanded project without chats offers its new chat";
    EXPECT_TRUE(find(QStringLiteral("CreateProject")));
    EXPECT_TRUE(find(QStringLiteral("NewChat")));
    EXPECT_TRUE(row(travel)->isSelectedRow());
    EXPECT_EQ(find<QLabel>(QStringLiteral("HeaderTitle"))->text(), travel.title);
    EXPECT_TRUE(find<ChatColumn>(QStringLiteral("ChatColumn"))->shownText().contains(QStringLiteral("第一天去西湖")));
    EXPECT_EQ(find<QToolButton>(QStringLiteral("BrowserPanelToggle"))->toolTip(), QStringLiteral("展开工作台分栏"));
    EXPECT_FALSE(shown(QStringLiteral("NavigationRail"))) << "the daily layout has no rail";
}

// Follows the rail through its life: not built in the daily layout, made when the engineering
// layout is chosen, extended by a module registered later, and used to move between areas.
TEST_F(DesktopViewTest, RailShowsInTheEngineeringLayoutWithTheRegisteredModules)
{
    EXPECT_FALSE(find(QStringLiteral("NavigationRail"))) << "the daily layout does not build the rail";
    settings->setInterfaceLayout(InterfaceLayout::softwareEngineering);
    refresh();
    ASSERT_TRUE(shown(QStringLiteral("NavigationRail")));
    // Made on first use, it still stands left of the chat list.
    EXPECT_EQ(find(QStringLiteral("NavigationRail"))->geometry().x(), 0);
    // The rail is 52 wide and starts at 0, so the chat list may begin at 52 at the earliest. A
    // rail added behind the list in the row would fail here.
    EXPECT_GE(find(QStringLiteral("ChatSidebar"))->geometry().x(), 52);
    EXPECT_TRUE(find(QStringLiteral("Rail对话")));
    EXPECT_FALSE(find(QStringLiteral("Rail应用皮肤"))) << "modules that are not built have no rail entry";
    EXPECT_TRUE(find<RailButton>(QStringLiteral("Rail对话"))->isSelectedModule());
    EXPECT_EQ(find(QStringLiteral("NavigationRail"))->width(), 52);

    // Registers a page for the skins area. The rail had no entry for it a moment ago and must have
    // one after the next refresh, so it follows the registry at run time.
    view->modules().add(Area::skins, [](ModuleHost&, QWidget* parent) {
        auto* page = new QLabel(QStringLiteral("皮肤"), parent);
        page->setObjectName(QStringLiteral("SkinsPage"));
        return page;
    });
    refresh();
    auto* skins = find<RailButton>(QStringLiteral("Rail应用皮肤"));
    ASSERT_TRUE(skins);
    QTest::mouseClick(skins, Qt::LeftButton);
    refresh();
    EXPECT_EQ(workspace->area(), Area::skins);
    EXPECT_TRUE(shown(QStringLiteral("SkinsPage")));
    // A module page has its own title strip in place of the chat's header, so exactly one of the
    // two is shown.
    EXPECT_TRUE(shown(QStringLiteral("ModuleTitleStrip")));
    EXPECT_FALSE(shown(QStringLiteral("WorkspaceHeader")));
    EXPECT_EQ(find(QStringLiteral("Sidebar"))->width(), 66) << "the skins page leaves room for the rail alone";
    EXPECT_TRUE(find(QStringLiteral("SkinsBack"))->isEnabled());
    view->grab().save(uitest::grabFolder() + QStringLiteral("/window-rail-skins.png"));

    settings->setInterfaceLayout(InterfaceLayout::daily);
    refresh();
    EXPECT_FALSE(shown(QStringLiteral("Sidebar"))) << "in the daily layout the skins page has no sidebar";
    settings->setInterfaceLayout(InterfaceLayout::softwareEngineering);
    // Going back to the chat area through the rail must not change which chat is selected.
    QTest::mouseClick(find<RailButton>(QStringLiteral("Rail对话")), Qt::LeftButton);
    refresh();
    EXPECT_EQ(workspace->area(), Area::chat);
    EXPECT_EQ(workspace->selected(), travel.id);
}

// Goes through the three modes of the list, archive, tree and search, and back. It then checks
// that starting a chat in a project undoes whatever would hide the new row.
TEST_F(DesktopViewTest, SidebarModesArchiveSearchAndProjectGroups)
{
    // Finds the tree anew at each call, since a change of mode may put another one in its place.
    auto mode = [&] { return find<ConversationTree>(QStringLiteral("ConversationTree"))->mode(); };
    view->setShowingArchive(true);
    refresh();
    EXPECT_EQ(mode(), ConversationTree::Mode::archive);
    EXPECT_TRUE(row(archived));
    EXPECT_FALSE(row(travel));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("ArchiveBack")), Qt::LeftButton);
    refresh();
    EXPECT_EQ(mode(), ConversationTree::Mode::tree);

    QTest::mouseClick(find<QToolButton>(QStringLiteral("SearchChats")), Qt::LeftButton);
    refresh();
    ASSERT_TRUE(shown(QStringLiteral("SearchBar")));
    auto* field = find<QLineEdit>(QStringLiteral("SearchField"));
    field->setText(QStringLiteral("   "));
    refresh();
    EXPECT_EQ(mode(), ConversationTree::Mode::tree) << "a query of spaces shows the default tree";
    // The spaces around the query are ignored: "abc" matches the title that starts with "ABC" and
    // also the "xyzabcq" inside the reply.
    field->setText(QStringLiteral(" abc "));
    refresh();
    EXPECT_EQ(mode(), ConversationTree::Mode::search);
    EXPECT_TRUE(row(travel)) << "the title matches without regard to case and the reply holds the word";
    EXPECT_FALSE(row(pinned));
    field->setText(QStringLiteral("西湖"));
    refresh();
    EXPECT_TRUE(row(travel)) << "an assistant reply is searched too";
    field->setText(QStringLiteral("没有这个词"));
    refresh();
    // A search without a hit gives a message instead of an empty list.
    EXPECT_TRUE(find(QStringLiteral("EmptyListMessage")));
    // Escape in the field ends the search and empties the query, so the next search does not begin
    // with old text.
    QTest::keyClick(field, Qt::Key_Escape);
    refresh();
    EXPECT_FALSE(view->state().searching);
    EXPECT_TRUE(view->state().query.isEmpty());

    const QString group = QStringLiteral("ProjectRow-") + projectA.id.toString(QUuid::WithoutBraces).toUpper();
    QTest::mouseClick(find<QToolButton>(group), Qt::LeftButton);
    refresh();
    EXPECT_FALSE(row(inProject)) << "a collapsed project shows only its heading";
    // The heading's accessible name tells what a click would do next, so for a collapsed project
    // it offers to expand it.
    EXPECT_EQ(find<QToolButton>(group)->accessibleName(), QStringLiteral("展开项目 Tamsel 客户端"));

    // The view is in the archive and the project is still collapsed from above. The new chat would
    // be hidden by both, so startProjectChat has to leave the one and undo the other.
    view->setShowingArchive(true);
    view->startProjectChat(projectA);
    refresh();
    EXPECT_EQ(mode(), ConversationTree::Mode::tree);
    EXPECT_FALSE(view->state().collapsedProjects.contains(projectA.id));
    ASSERT_TRUE(workspace->selected());
    const Conversation* created = workspace->history().conversation(*workspace->selected());
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title, QStringLiteral("新对话"));
    EXPECT_EQ(created->projectID, projectA.id);
    EXPECT_TRUE(row(*created));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/window-project-chat.png"));
}

// Takes one chat through rename, pin and delete by the means a user has: the row's menu, its quick
// buttons and the dialogs they open.
TEST_F(DesktopViewTest, RowActionsRenamePinAndDeleteThroughTheWorkspace)
{
    ConversationRow* travelRow = row(travel);
    ASSERT_TRUE(travelRow);
    // The empty strings stand for the separators, so their places are checked along with the
    // entries.
    EXPECT_EQ(travelRow->menuTitles(),
              (QStringList{"重命名…", "从这里创建分支", "导出对话…", "", "置顶对话", "归档对话", "", "删除对话"}));

    ASSERT_TRUE(travelRow->trigger(QStringLiteral("重命名…")));
    // The trigger has returned although the dialog is open: it does not block, and the test can
    // fill it in and accept it.
    auto* dialog = view->findChild<QDialog*>(QStringLiteral("RenameDialog"));
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("RenameField"));
    EXPECT_EQ(field->text(), travel.title);
    field->setText(QStringLiteral("  杭州三日游  "));
    dialog->accept();
    refresh();
    EXPECT_EQ(workspace->history().conversation(travel.id)->title, QStringLiteral("杭州三日游"));

    // The quick actions appear under the pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The pointer is not really moved; the enter event is sent to the row. The row is looked up
    // again for it, as the rename has refreshed the tree.
    QApplication::sendEvent(row(travel), &enter);
    ASSERT_EQ(row(travel)->quickActions().size(), 2);
    EXPECT_TRUE(row(travel)->quickActions().first()->isVisibleTo(row(travel)));
    EXPECT_EQ(row(travel)->quickActions().first()->toolTip(), QStringLiteral("置顶对话"));
    QTest::mouseClick(row(travel)->quickActions().first(), Qt::LeftButton);
    refresh();
    EXPECT_EQ(workspace->history().conversation(travel.id)->pinned, true);
    // The tooltip has turned to unpinning, which shows that the button follows the chat's new
    // state.
    EXPECT_EQ(row(travel)->quickActions().first()->toolTip(), QStringLiteral("取消置顶"))
        << "the hovered row keeps its hover after the rebuild";

    ASSERT_TRUE(row(travel)->trigger(QStringLiteral("删除对话")));
    auto* confirm = view->findChild<QMessageBox*>(QStringLiteral("DeleteConfirmation"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), QStringLiteral("删除「杭州三日游」？"));
    EXPECT_TRUE(workspace->history().conversation(travel.id)) << "nothing is deleted before the confirmation";
    QPushButton* remove = nullptr;
    // The confirming button is picked by its label, since the order of a message box's buttons
    // depends on the platform.
    for (QAbstractButton* button : confirm->buttons())
        if (button->text() == QStringLiteral("删除"))
            remove = qobject_cast<QPushButton*>(button);
    ASSERT_TRUE(remove);
    remove->click();
    refresh();
    EXPECT_FALSE(workspace->history().conversation(travel.id));
    EXPECT_FALSE(row(travel));
    // Travel stood at index 2. Index 3 is the archived chat and is passed over, so index 4, the
    // orphan, is next, although the tree has no row for it.
    EXPECT_EQ(workspace->selected(), orphan.id) << "the next conversation that is not archived is selected";
    // Waits for the write and then decodes the file itself, so the deletion is proved on disk and
    // not just in memory.
    async::runBlocking(workspace->persist());
    const History stored = historydocument::decode([&] {
        QFile file(home.historyPath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }());
    EXPECT_FALSE(stored.conversation(travel.id));
}

// Compares pointers, not contents: while the shown rows have not changed, the same tree and row
// objects must still be there. Rebuilding them for each piece of a streamed reply would be wasted
// work.
TEST_F(DesktopViewTest, TreeIsKeptWhileNothingItShowsChanges)
{
    auto tree = [&] { return find<ConversationTree>(QStringLiteral("ConversationTree")); };
    ConversationTree* before = tree();
    ConversationRow* travelRow = row(travel);
    ASSERT_TRUE(before && travelRow);

    // A new message (as a streaming reply brings) leaves the sidebar as it is.
    workspace->appendOutsideRun(message(false, QStringLiteral("第三天去灵隐寺。")), travel.id);
    refresh();
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(row(travel), travelRow);

    // A new title is shown at once.
    ConversationActions::of(*workspace).rename(travel.id, QStringLiteral("杭州三日游"));
    refresh();
    ASSERT_TRUE(row(travel));
    // The title is looked for among the accessible names of the row's children, so the test does
    // not depend on which child carries it.
    QStringList names;
    for (const QWidget* child : row(travel)->findChildren<QWidget*>())
        names.append(child->accessibleName());
    EXPECT_TRUE(names.contains(QStringLiteral("杭州三日游"))) << names.join(u',').toStdString();

    // Search results follow the messages: a later message that matches brings its chat in.
    view->setSearching(true);
    // The message added above holds "灵隐寺" but not the whole phrase, so the search is empty at
    // first. This shows that the full query has to match.
    view->setQuery(QStringLiteral("灵隐寺之后"));
    refresh();
    EXPECT_EQ(tree()->mode(), ConversationTree::Mode::search);
    EXPECT_FALSE(row(travel));
    EXPECT_TRUE(find(QStringLiteral("EmptyListMessage")));
    // The query stays the same here and only the messages change, so a tree kept for an unchanged
    // query would miss the new hit.
    workspace->appendOutsideRun(message(false, QStringLiteral("灵隐寺之后去龙井村。")), travel.id);
    refresh();
    EXPECT_TRUE(row(travel));
    EXPECT_FALSE(find(QStringLiteral("EmptyListMessage")));
}

// Visits are kept as a list with a current position. The start on travel, the click on pinned and
// the selection of inProject make three; stepping moves the position, and a new place cuts the
// list after it.
TEST_F(DesktopViewTest, BackAndForwardStepThroughVisitedPlaces)
{
    EXPECT_FALSE(find(QStringLiteral("NavigateBack"))->isEnabled()) << "one visit: no step back";
    // The click goes to the row's first child, as a pointer would meet it there, and it has to
    // select the row's chat.
    QTest::mouseClick(row(pinned)->findChildren<QWidget*>().first(), Qt::LeftButton);
    refresh();
    EXPECT_EQ(workspace->selected(), pinned.id);
    ConversationActions::of(*workspace).select(inProject.id);
    refresh();
    EXPECT_EQ(view->state().navigation.visits.size(), 3);
    EXPECT_TRUE(find(QStringLiteral("NavigateBack"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("NavigateForward"))->isEnabled());

    QTest::mouseClick(find<QToolButton>(QStringLiteral("NavigateBack")), Qt::LeftButton);
    refresh();
    EXPECT_EQ(workspace->selected(), pinned.id);
    EXPECT_TRUE(find(QStringLiteral("NavigateForward"))->isEnabled());
    EXPECT_EQ(view->state().navigation.visits.size(), 3) << "a step keeps the later visits";

    // A visit whose chat was archived meanwhile is skipped.
    ConversationActions::of(*workspace).setArchived(travel.id, true);
    settle();
    view->navigate(-1);
    refresh();
    EXPECT_EQ(workspace->selected(), pinned.id) << "the only earlier visit is archived now";

    view->navigate(1);
    refresh();
    EXPECT_EQ(workspace->selected(), inProject.id);
    // Steps back to pinned first, so that there is a forward visit for the new chat to drop.
    view->navigate(-1);
    refresh();
    view->startRecentChat();
    refresh();
    EXPECT_FALSE(find(QStringLiteral("NavigateForward"))->isEnabled()) << "a new place drops the forward visits";
}

// Follows the right pane from opening through a drag to the compact layout and closing. The work
// area and the pane share 951 points in this window, and the numbers below come from that.
TEST_F(DesktopViewTest, RightPaneSitsBesideTheChatOrOverItWhenNarrow)
{
    ConversationActions::of(*workspace).select(inProject.id);
    refresh();
    // The branch is read in the background, so the test polls for it, at most 50 times 5 ms.
    for (int i = 0; i < 50 && !view->state().branch; ++i) {
        QTest::qWait(5);
        settle();
    }
    EXPECT_EQ(view->state().branch, QStringLiteral("main"));
    EXPECT_TRUE(find(QStringLiteral("BranchBadge")));

    QTest::mouseClick(find<QToolButton>(QStringLiteral("BrowserPanelToggle")), Qt::LeftButton);
    refresh();
    ASSERT_TRUE(view->state().inspectorOpen) << "a chat with a project folder opens the workbench";
    auto* panes = find<WorkPanes>(QStringLiteral("WorkPanes"));
    WorkspacePaneLayout layout = view->paneLayout();
    EXPECT_TRUE(layout.sideBySide);
    // The default share of 0.46 taken of 951 gives 437.46 for the pane, which leaves 513.54 for
    // the chat.
    EXPECT_NEAR(layout.paneWidth, 437.46, 1e-9);
    auto* handle = find<BrowserSplitHandle>(QStringLiteral("BrowserSplitDivider"));
    ASSERT_TRUE(handle->isVisibleTo(view.get()));
    // The handle is 9 wide and centred on the border: 513.54 rounds to 514, so it starts at 510
    // and reaches four points to either side of 514.
    EXPECT_EQ(handle->geometry().x(), int(std::round(layout.workWidth)) - 4);
    EXPECT_EQ(handle->width(), 9);
    EXPECT_EQ(find<QToolButton>(QStringLiteral("BrowserPanelToggle"))->toolTip(), QStringLiteral("收起工作台分栏"));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/window-side-by-side.png"));

    // Dragging far to the left stops where the chat keeps 300 points; the release stores it.
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // The move is built by hand, so that it carries the held left button and a point far outside
    // the window.
    QMouseEvent move(QEvent::MouseMove, QPointF(-2000, start.y()), handle->mapToGlobal(QPointF(-2000, start.y())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    EXPECT_NEAR(view->paneLayout().workWidth, 300, 1e-9);
    EXPECT_NEAR(settings->browserSplitFraction(), 0.46, 1e-12) << "nothing is stored during the drag";
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-2000, start.y()));
    // The chat stops at 300, which leaves 651 of the 951 for the pane, a share of about 0.68. It
    // is compared in the settings object and in the stored defaults, where value_or(0) makes a
    // missing entry fail.
    EXPECT_NEAR(settings->browserSplitFraction(), 651.0 / 951, 1e-9);
    EXPECT_NEAR(home.home.defaults().number(InterfaceSettings::splitFractionKey).value_or(0), 651.0 / 951, 1e-9);

    view->resize(700, 600);
    refresh();
    // The layout is a copy taken at the time of the call, so it has to be read again after the
    // window changes.
    layout = view->paneLayout();
    EXPECT_TRUE(layout.compact);
    // At 700 wide there is no room for both, so one side is shown at a time. The picker switches
    // between them and the handle has nothing to divide.
    EXPECT_TRUE(panes->compactPicker()->isVisibleTo(view.get()));
    EXPECT_FALSE(handle->isVisibleTo(view.get()));
    EXPECT_FALSE(panes->workArea()->isVisibleTo(view.get())) << "compact mode starts on the pane just opened";
    view->setCompactShowsBrowser(false);
    refresh();
    EXPECT_TRUE(panes->workArea()->isVisibleTo(view.get()));
    EXPECT_FALSE(panes->rightPane()->isVisibleTo(view.get()));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/window-compact.png"));

    view->resize(1220, 800);
    // The window is wide again, so toggling closes the open pane and the handle goes with it.
    view->toggleRightPane();
    refresh();
    EXPECT_FALSE(view->paneOpen());
    EXPECT_FALSE(handle->isVisibleTo(view.get()));
}

// The header's menu depends on there being a chat: the entries that act on one are gone when none
// is selected.
TEST_F(DesktopViewTest, HeaderActionsFollowTheSelection)
{
    auto* header = find<WorkspaceHeader>(QStringLiteral("WorkspaceHeader"));
    EXPECT_EQ(header->moreActionTitles(),
              (QStringList{"新聊天", "显示或隐藏终端", "重命名…", "创建聊天分支", "导出 Markdown…", "", "模型与连接"}));
    QTest::mouseClick(find<QToolButton>(QStringLiteral("HeaderSidebarToggle")), Qt::LeftButton);
    refresh();
    EXPECT_FALSE(shown(QStringLiteral("Sidebar")));
    // Without the sidebar the work column takes the window's whole width.
    EXPECT_EQ(view->paneLayout().columnWidth, 1220);
    EXPECT_EQ(find<QToolButton>(QStringLiteral("HeaderSidebarToggle"))->toolTip(), QStringLiteral("展开侧栏"));

    // Removes every chat but the archived one. The selection moves on with each deletion until no
    // chat is left that it may go to.
    ConversationActions::of(*workspace).deleteConversation(pinned.id);
    ConversationActions::of(*workspace).deleteConversation(inProject.id);
    ConversationActions::of(*workspace).deleteConversation(travel.id);
    ConversationActions::of(*workspace).deleteConversation(orphan.id);
    refresh();
    EXPECT_FALSE(workspace->selected()) << "only an archived chat is left";
    header = find<WorkspaceHeader>(QStringLiteral("WorkspaceHeader"));
    EXPECT_EQ(header->moreActionTitles(), (QStringList{"新聊天", "", "模型与连接"}));
    EXPECT_EQ(find<QLabel>(QStringLiteral("HeaderTitle"))->text(), QStringLiteral("新聊天"));
}

// Each case puts the travel chat into a state, reads the marks in its row and takes the state away
// again, so the cases do not build on one another. A waiting card replaces the arc, while a pause
// wins over both.
TEST_F(DesktopViewTest, RowsMarkTheirLiveRuns)
{
    struct Case {
        const char* name;
        bool session;
        bool paused;
        bool collaborating;
        QStringList marks;
        const char* card = "";  // "approval" or "login": the run waits on that card
        const char* status = "";  // the waiting mark's name
    };
    const Case cases[] = {
        {"no session, no mark", false, false, true, {}},
        {"a running session turns the arc", true, false, false, {"RunningMark"}},
        {"a paused session shows the pause mark instead", true, true, false, {"PausedMark"}},
        {"a collaboration stands before the arc", true, false, true, {"CollaborationMark", "RunningMark"}},
        {"a collaboration stands before the pause mark", true, true, true, {"CollaborationMark", "PausedMark"}},
        {"a run waiting on a card shows the waiting mark, not the arc", true, false, false, {"WaitingMark"}, "approval",
         "待批准"},
        {"a login hand-off waits for the user to take over", true, false, true, {"CollaborationMark", "WaitingMark"},
         "login", "等你接管"},
        {"a paused run waiting on a card shows the pause", true, true, false, {"PausedMark"}, "approval"},
    };
    const QStringList all{"CollaborationMark", "PausedMark", "RunningMark", "WaitingMark"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty in the case without a session. The cases that pause the run or give it a
        // card also open a session, so the optional is filled when it is dereferenced.
        std::optional<RunContext> run;
        if (c.session)
            run = workspace->sessions().open(travel.id, QUuid::createUuid(), false, true);
        if (c.paused)
            workspace->sessions().of(*run).setPausedAt(Timestamp::now());
        // The first character of the card's name decides: an empty string gives the terminator,
        // which is zero, and no card is set.
        if (*c.card) {
            Approval card;
            card.id = QUuid::createUuid();
            card.action = QStringLiteral("运行命令");
            // The two kinds of card differ in this flag alone; it changes the waiting mark's name,
            // not the mark.
            card.loginHandoff = QByteArray(c.card) == "login";
            workspace->sessions().of(*run).setApproval(card);
        }
        // Collaboration is set apart from the session. The first case sets it without one and
        // expects no mark, so it shows just beside a session's own mark.
        workspace->composer().setCollaboratingChats(c.collaborating ? QSet<QUuid>{travel.id} : QSet<QUuid>{});
        refresh();
        ConversationRow* travelRow = row(travel);
        ASSERT_TRUE(travelRow);
        // Gathers the marks by object name among the row's children; the order in which they are
        // found says nothing about where they stand.
        QStringList marks;
        for (QWidget* child : travelRow->findChildren<QWidget*>())
            if (all.contains(child->objectName()))
                marks.append(child->objectName());
        // In the order they stand in the row.
        std::sort(marks.begin(), marks.end(), [&](const QString& a, const QString& b) {
            return travelRow->findChild<QWidget*>(a)->x() < travelRow->findChild<QWidget*>(b)->x();
        });
        EXPECT_EQ(marks, c.marks);
        // The name is checked only where the case gives one. The paused case has a card too, but
        // no waiting mark to ask.
        if (*c.status)
            EXPECT_EQ(travelRow->findChild<QWidget*>(QStringLiteral("WaitingMark"))->accessibleName(),
                      QString::fromUtf8(c.status));
        EXPECT_TRUE(row(inProject)->findChildren<QWidget*>(QStringLiteral("RunningMark")).isEmpty())
            << "another chat without a session has no mark";
        // Closing the session and clearing the collaboration must take the marks away with the
        // next refresh, which also leaves a clean row for the next case.
        if (run)
            workspace->sessions().close(*run, true);
        workspace->composer().setCollaboratingChats({});
        refresh();
        for (const QString& mark : all)
            EXPECT_FALSE(row(travel)->findChild<QWidget*>(mark)) << "the marks go with the session";
    }
}

// The running mark paints the row's own colours under its arc: the
// selection, the hover tint or the bare sidebar, as the row beside it.
TEST_F(DesktopViewTest, TheRunningMarkLiesOnItsRowsColours)
{
    struct Case {
        const char* name;
        bool selected;
        bool hovered;
    };
    const Case cases[] = {
        {"the selected row", true, false},
        {"a hovered row", false, true},
        {"a row neither selected nor hovered", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selecting pinned is the way to have travel not selected, as one chat has to be.
        ConversationActions::of(*workspace).select(c.selected ? travel.id : pinned.id);
        const RunContext run = workspace->sessions().open(travel.id, QUuid::createUuid(), false, true);
        view->setHoveredConversation(travel.id, c.hovered);
        refresh();
        ConversationRow* travelRow = row(travel);
        ASSERT_TRUE(travelRow);
        // These fail at once if the row is not in the state the case names; the colours would then
        // be compared on the wrong ground.
        ASSERT_EQ(travelRow->isSelectedRow(), c.selected);
        ASSERT_EQ(travelRow->isHoveredRow(), c.hovered);
        QWidget* mark = travelRow->findChild<QWidget*>(QStringLiteral("RunningMark"));
        ASSERT_TRUE(mark);
        const QImage shot = view->grab().toImage();
        // The mark's corner lies outside its arc; just before the mark lies the bare row.
        const QColor corner = shot.pixelColor(mark->mapTo(view.get(), QPoint(0, 0)));
        // The two pixels are compared with each other, not with fixed colours, so the test holds
        // under another theme or palette.
        const QColor beside = shot.pixelColor(mark->mapTo(view.get(), QPoint(-3, 0)));
        EXPECT_EQ(corner.name(QColor::HexArgb), beside.name(QColor::HexArgb));
        workspace->sessions().close(run, true);
        // The hover is taken back explicitly, since no pointer is there to leave the row.
        view->setHoveredConversation(travel.id, false);
        refresh();
    }
}

// Each case opens one of the composer's pop-ups and then makes a change that must close it. The
// pairs are independent, apart from the selection, which stays on the pinned chat after the first
// case.
TEST_F(DesktopViewTest, ComposerPopUpsCloseWhenTheUsersContextChanges)
{
    // Fetched through the chat column each time, so a rebuilt column cannot leave the test with an
    // old state.
    auto composer = [&]() -> ComposerState& {
        return find<ChatColumn>(QStringLiteral("ChatColumn"))->composerState();
    };
    auto anyOpen = [&] {
        return composer().choosingModel() || composer().choosingEffort() || composer().choosingAccess();
    };
    // A second window to take the activation away from the view.
    QWidget other;
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another conversation is selected", [&] { composer().toggleAccess(); },
         [&] { ConversationActions::of(*workspace).select(pinned.id); }},
        {"the window becomes inactive", [&] { composer().toggleModel(); },
         [&] {
             // The activation change is also sent by hand, so the case does not hang on whether
             // the test platform reports one.
             other.show();
             QApplication::setActiveWindow(&other);
             QEvent change(QEvent::ActivationChange);
             QApplication::sendEvent(view.get(), &change);
         }},
        {"the composer takes the focus", [&] { composer().toggleModel(); },
         [&] { composer().setComposerFocused(true); }},
        {"another model is chosen", [&] { composer().toggleEffort(); },
         [&] {
             // A connection with nothing but an id is enough, as choosing a model sends no
             // request.
             APIConnection connection;
             connection.id = QUuid::createUuid();
             workspace->models().use(ModelChoice{connection, QStringLiteral("model-b")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One case gives the composer the focus; taking it back first makes sure that each pop-up
        // opens from the same state.
        composer().setComposerFocused(false);
        refresh();
        c.open();
        ASSERT_TRUE(anyOpen());
        c.change();
        settle();
        EXPECT_FALSE(anyOpen());
    }
}

// In the compact layout the browser can cover the chat. A card that waits for an answer is in the
// chat, so it has to bring the chat forward and keep it there until it is dealt with.
TEST_F(DesktopViewTest, AnApprovalDuringTheRunBringsTheChatBackInTheCompactLayout)
{
    view->resize(700, 600);
    view->setBrowserDocked(true);
    refresh();
    ASSERT_TRUE(view->paneLayout().compact);
    EXPECT_TRUE(view->state().compactShowsBrowser) << "the docked browser comes to the front";

    // Opens a session without a card first, which separates the effect of the run from that of the
    // approval.
    RunContext run = workspace->sessions().open(travel.id, QUuid::createUuid(), false, true);
    refresh();
    EXPECT_TRUE(view->state().compactShowsBrowser) << "a run alone changes nothing";
    workspace->sessions().of(run).setApproval(Approval{QUuid::createUuid(), QStringLiteral("运行命令"),
                                               QStringLiteral("ls"), QStringLiteral("terminal")});
    refresh();
    EXPECT_FALSE(view->state().compactShowsBrowser) << "the card is in the chat";

    // Docking again while the card waits keeps the chat in front.
    view->setBrowserDocked(false);
    view->setBrowserDocked(true);
    refresh();
    EXPECT_FALSE(view->state().compactShowsBrowser);
    workspace->sessions().close(run, true);
    refresh();
}

TEST_F(DesktopViewTest, DetailsShowTheModelTheChatWillUse)
{
    // Opens the details, reads the model's name and closes them again. Without a popover it
    // returns an empty text, which fails the comparison rather than crashing. The settle after
    // closing makes the next click count as a new one.
    auto modelShown = [&] {
        find<QToolButton>(QStringLiteral("ChatDetails"))->click();
        settle();
        auto* popover = view->findChild<QFrame*>(QStringLiteral("ChatDetailsPopover"));
        const QString text = popover ? popover->findChild<QLabel*>(QStringLiteral("ChatDetailsModel"))->text() : "";
        if (popover)
            popover->close();
        settle();
        return text;
    };
    EXPECT_EQ(modelShown(), QStringLiteral("未选择"));
    APIConnection connection;
    connection.id = QUuid::createUuid();
    // The choice is made in the workspace's model selection, and the details have to show it when
    // they are opened the next time.
    workspace->models().use(ModelChoice{connection, QStringLiteral("deepseek-chat")});
    refresh();
    EXPECT_EQ(modelShown(), QStringLiteral("deepseek-chat"));
}

// Nothing tells the view that HEAD has changed, so it reads the file again around a run. Both ways
// out are covered: another branch, and a head that names none.
TEST_F(DesktopViewTest, TheBranchIsReadAgainWhenARunStartsAndEnds)
{
    // Polls for up to 400 times 5 ms and returns what the view has at the end, so a failure prints
    // the actual branch beside the expected one.
    auto waitForBranch = [&](const std::optional<QString>& expected) {
        for (int i = 0; i < 400 && view->state().branch != expected; ++i) {
            QTest::qWait(5);
            settle();
        }
        return view->state().branch;
    };
    ConversationActions::of(*workspace).select(inProject.id);
    refresh();
    EXPECT_EQ(waitForBranch(QStringLiteral("main")), QStringLiteral("main"));

    // The model's tools check out another branch during a run.
    const auto writeHead = [&](const QByteArray& text) {
        QFile head(home.home.path() + QStringLiteral("/code/tamsel/.git/HEAD"));
        ASSERT_TRUE(head.open(QIODevice::WriteOnly | QIODevice::Truncate));
        head.write(text);
    };
    RunContext run = workspace->sessions().open(inProject.id, QUuid::createUuid(), false, true);
    refresh();
    // Written while the session is open, after the refresh for its start. The new branch can then
    // be seen only through the read at the run's end.
    writeHead("ref: refs/heads/feature\n");
    workspace->sessions().close(run, true);
    refresh();
    EXPECT_EQ(waitForBranch(QStringLiteral("feature")), QStringLiteral("feature"));

    run = workspace->sessions().open(inProject.id, QUuid::createUuid(), false, true);
    refresh();
    // Forty hex digits without "ref:" are a commit, not a branch, so the state's branch becomes
    // empty.
    writeHead("0123456789abcdef0123456789abcdef01234567\n");
    workspace->sessions().close(run, true);
    refresh();
    EXPECT_EQ(waitForBranch(std::nullopt), std::nullopt) << "a detached head shows no badge";
    EXPECT_FALSE(find(QStringLiteral("BranchBadge")));
}

// Notices share one alert: a new text goes into the open box instead of stacking a second one, and
// a box that is just closing must not swallow the notice after it.
TEST_F(DesktopViewTest, EachNoticeGetsItsAlertOneAtATime)
{
    // Looks for a visible box, because a dismissed one may still be a child of the view for a
    // while and would be found by name.
    auto alert = [&]() -> QMessageBox* {
        for (QMessageBox* box : view->findChildren<QMessageBox*>(QStringLiteral("NoticeAlert")))
            if (box->isVisible())
                return box;
        return nullptr;
    };
    workspace->setNotice(QStringLiteral("导出失败。"));
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text(), QStringLiteral("导出失败。"));
    EXPECT_EQ(alert()->windowTitle(), QStringLiteral("Tamsel"));
    // A notice set while the alert is open is the one it shows.
    workspace->setNotice(QStringLiteral("没有找到默认浏览器。"));
    settle();
    EXPECT_EQ(view->findChildren<QMessageBox*>(QStringLiteral("NoticeAlert")).size(), 1);
    EXPECT_EQ(alert()->text(), QStringLiteral("没有找到默认浏览器。"));
    // The click is not followed by a settle, so the next notice is set while the closed box may
    // still exist, which is the case the test is after.
    alert()->buttons().first()->click();
    EXPECT_FALSE(workspace->notice()) << "dismissing clears the notice";
    // The next notice comes before the closed alert is gone.
    workspace->setNotice(QStringLiteral("本地网页地址无效。"));
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text(), QStringLiteral("本地网页地址无效。"));
    alert()->buttons().first()->click();
    settle();
}

TEST_F(DesktopViewTest, AnExpandedProjectShowsAnOpenFolder)
{
    const QString group = QStringLiteral("ProjectRow-") + projectA.id.toString(QUuid::WithoutBraces).toUpper();
    // Draws the icon to a picture, since two icons cannot be compared by what they show.
    auto glyph = [&] { return find<QToolButton>(group)->icon().pixmap(16, 16).toImage(); };
    const QImage open = glyph();
    EXPECT_FALSE(open.isNull());
    view->toggleProjectCollapsed(projectA.id);
    refresh();
    const QImage closed = glyph();
    EXPECT_FALSE(closed.isNull());
    EXPECT_NE(open, closed) << "the folder closes with its group";
}

// Starts as far away as it can: in another area, with a search on. openArchive has to undo both,
// or the archived row would stay out of sight.
TEST_F(DesktopViewTest, TheSettingsArchiveOpensTheChatInTheArchivedList)
{
    openAreaAway();
    view->setSearching(true);
    view->setQuery(QStringLiteral("旅行"));
    view->openArchive(archived.id);
    refresh();
    EXPECT_EQ(workspace->area(), Area::chat);
    EXPECT_EQ(workspace->selected(), archived.id);
    EXPECT_TRUE(view->state().query.isEmpty());
    EXPECT_EQ(find<ConversationTree>(QStringLiteral("ConversationTree"))->mode(), ConversationTree::Mode::archive);
    ASSERT_TRUE(row(archived));
    EXPECT_TRUE(row(archived)->isSelectedRow());
}

TEST_F(DesktopViewTest, TheDetailsButtonTogglesItsPopover)
{
    // Returns the popover while it is visible; one that is closed but not yet deleted counts as
    // none.
    auto popover = [&]() -> QFrame* {
        auto* frame = view->findChild<QFrame*>(QStringLiteral("ChatDetailsPopover"));
        return frame && frame->isVisible() ? frame : nullptr;
    };
    find<QToolButton>(QStringLiteral("ChatDetails"))->click();
    settle();
    ASSERT_TRUE(popover());
    EXPECT_TRUE(view->state().showingChatDetails);

    // A press on the button outside the popover closes it and reaches the button too.
    popover()->close();
    find<QToolButton>(QStringLiteral("ChatDetails"))->click();
    settle();
    EXPECT_FALSE(popover()) << "the same press does not open it again";
    // The state has to agree with the screen: a flag left on would make the next click close
    // instead of open.
    EXPECT_FALSE(view->state().showingChatDetails);

    find<QToolButton>(QStringLiteral("ChatDetails"))->click();
    settle();
    EXPECT_TRUE(popover()) << "the next press opens it";
    popover()->close();
    settle();
}

// The task and project sidebars are each shared by two areas, so the rows, the heading and the
// selected row have to follow the area and the filter.
TEST_F(DesktopViewTest, ModuleSidebarsOfferTheirRowsAndSelectTheCurrentOne)
{
    struct Case {
        const char* name;
        Area area;
        TaskHistoryFilter filter;
        QString sidebar;
        QString heading;
        QStringList rows;
        QStringList selected;
    };
    // The same four rows are expected for the task record and the scheduled jobs; the cases differ
    // in what is selected.
    const QStringList taskRows{"定时任务", "全部记录", "进行中", "已完成"};
    const Case cases[] = {
        {"task record on all", Area::tasks, TaskHistoryFilter::all, "TaskSidebar", "任务", taskRows, {"全部记录"}},
        {"task record on done", Area::tasks, TaskHistoryFilter::done, "TaskSidebar", "任务", taskRows, {"已完成"}},
        {"scheduled jobs select only their row", Area::schedules, TaskHistoryFilter::done, "TaskSidebar", "任务",
         taskRows, {"定时任务"}},
        {"projects without the folder row", Area::projects, TaskHistoryFilter::all, "ProjectSidebar", "项目",
         {"创建项目", projectA.name, projectB.name}, {}},
        {"code review with the folder row", Area::review, TaskHistoryFilter::all, "ProjectSidebar", "代码审查",
         {"创建项目", "打开文件夹", projectA.name, projectB.name}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter is set for each case, even where it should not matter: the scheduled jobs get
        // the filter for done tasks and must still select only their own row.
        view->setTaskFilter(c.filter);
        view->openArea(c.area);
        refresh();
        QWidget* sidebar = nullptr;
        // More than one sidebar may bear the same name while areas change, so the visible one is
        // taken.
        for (QWidget* candidate : find(QStringLiteral("Sidebar"))->findChildren<QWidget*>(c.sidebar))
            if (candidate->isVisibleTo(view.get()))
                sidebar = candidate;
        ASSERT_TRUE(sidebar);
        QStringList labels;
        for (const QLabel* label : sidebar->findChildren<QLabel*>())
            labels.append(label->text());
        EXPECT_TRUE(labels.contains(c.heading)) << labels.join(u',').toStdString();
        QStringList rows;
        QStringList selected;
        for (const ModuleSidebarRow* row : sidebar->findChildren<ModuleSidebarRow*>()) {
            rows.append(row->text());
            if (row->isSelectedRow())
                selected.append(row->text());
        }
        // Lists are compared as they are, so the order of the rows is part of the check, with the
        // projects after the fixed entries.
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(selected, c.selected);
    }
}

// Whether the strip has to leave room for the window's buttons depends on what stands to its left.
// A sidebar or the rail takes that corner; without either the strip begins there itself.
TEST_F(DesktopViewTest, ModuleTitleStripFollowsLayoutSidebarAndArea)
{
    view->modules().add(Area::skins, [](ModuleHost&, QWidget* parent) { return new QWidget(parent); });
    struct Case {
        const char* name;
        InterfaceLayout layout;
        bool sidebar;
        Area area;
        bool clearOfWindowButtons;
        bool backToChat;
        bool skinsBack;
    };
    const Case cases[] = {
        {"daily with the sidebar", InterfaceLayout::daily, true, Area::tasks, false, true, false},
        {"daily without the sidebar", InterfaceLayout::daily, false, Area::tasks, true, true, false},
        {"daily skins: the sidebar takes no room", InterfaceLayout::daily, true, Area::skins, true, true, true},
        {"engineering with the sidebar", InterfaceLayout::softwareEngineering, true, Area::tasks, false, false, false},
        {"engineering skins", InterfaceLayout::softwareEngineering, true, Area::skins, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setInterfaceLayout(c.layout);
        view->setSidebarVisible(c.sidebar);
        view->openArea(c.area);
        refresh();
        auto* strip = find(QStringLiteral("ModuleTitleStrip"));
        ASSERT_TRUE(strip->isVisibleTo(view.get()));
        auto* toggle = strip->findChild<QToolButton*>(QStringLiteral("ModuleSidebarToggle"));
        ASSERT_TRUE(toggle);
        // The toggle's place is a sum: 10 with a sidebar, and 58 more when the window's buttons
        // need room. That gives 10 for daily with the sidebar, 58 without it, and 68 for the daily
        // skins page, where the sidebar is on but takes no room.
        const int padding = c.sidebar ? 10 : 0;
        EXPECT_EQ(toggle->x(), padding + (c.clearOfWindowButtons ? 58 : 0));
        EXPECT_EQ(toggle->toolTip(), c.sidebar ? QStringLiteral("收起侧栏") : QStringLiteral("展开侧栏"));
        // Comparing presence with the flag covers both directions: the button must exist where it
        // is wanted and be absent where it is not.
        EXPECT_EQ(strip->findChild<QWidget*>(QStringLiteral("BackToChat")) != nullptr, c.backToChat);
        EXPECT_EQ(strip->findChild<QWidget*>(QStringLiteral("WorkspaceMenu")) != nullptr, c.backToChat)
            << "the workspace menu stands beside the way back to the chat";
        EXPECT_EQ(strip->findChild<QWidget*>(QStringLiteral("SkinsBack")) != nullptr, c.skinsBack);
        // Goes back to the chat between cases, so each one enters its area anew with the layout
        // already set.
        view->openArea(Area::chat);
        refresh();
    }
}

// A drag has a share of its own that stands in for the stored one while it lasts. If the window
// turns compact before the release, that share has to be dropped, not saved.
TEST_F(DesktopViewTest, LeavingSideBySideAbandonsAnUnfinishedDrag)
{
    view->setBrowserDocked(true);
    refresh();
    ASSERT_TRUE(view->paneLayout().sideBySide);
    // Sets the share as a drag would, without a release: 0.6 of 951 makes the pane 570.6 wide.
    view->setResizingBrowser(0.6);
    EXPECT_NEAR(view->paneLayout().paneWidth, 0.6 * 951, 1e-9) << "the drag re-lays the panes at once";
    EXPECT_NEAR(settings->browserSplitFraction(), 0.46, 1e-12);

    view->resize(700, 600);
    refresh();
    EXPECT_TRUE(view->paneLayout().compact);
    EXPECT_FALSE(view->state().resizingBrowser);
    view->resize(1220, 800);
    refresh();
    EXPECT_NEAR(view->paneLayout().paneWidth, 437.46, 1e-9) << "the stored share is back, unchanged";
    // The number is absent, not just equal to the default, which proves that nothing was written.
    EXPECT_FALSE(home.home.defaults().number(InterfaceSettings::splitFractionKey)) << "nothing was stored";
}

// The view keeps a single hovered chat and a single hovered project. A late leave from the old row
// may clear the hover only if it is still that row's, or the new row would lose its buttons.
TEST_F(DesktopViewTest, HoverFollowsThePointerFromRowToRow)
{
    auto enter = [&](QWidget* widget) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(widget, &event);
    };
    auto leave = [&](QWidget* widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    };
    // The next row is entered before the last one hears the pointer leave.
    enter(row(pinned));
    enter(row(travel));
    leave(row(pinned));
    EXPECT_EQ(view->state().hoveredConversation, travel.id) << "the newer row keeps its hover";
    EXPECT_FALSE(row(pinned)->isHoveredRow());
    EXPECT_TRUE(row(travel)->isHoveredRow());
    ASSERT_EQ(row(travel)->quickActions().size(), 2);
    EXPECT_TRUE(row(travel)->quickActions().first()->isVisibleTo(row(travel)));
    leave(row(travel));
    EXPECT_FALSE(view->state().hoveredConversation);
    EXPECT_FALSE(row(travel)->quickActions().first()->isVisibleTo(row(travel)));

    // Project headings follow the same rule.
    const QString headingA = QStringLiteral("ProjectRow-") + projectA.id.toString(QUuid::WithoutBraces).toUpper();
    const QString headingB = QStringLiteral("ProjectRow-") + projectB.id.toString(QUuid::WithoutBraces).toUpper();
    // The hover belongs to the line around the button, so the events go to the button's parent.
    QWidget* lineA = find(headingA)->parentWidget();
    QWidget* lineB = find(headingB)->parentWidget();
    enter(lineA);
    enter(lineB);
    leave(lineA);
    EXPECT_EQ(view->state().hoveredProject, projectB.id);
    leave(lineB);
    EXPECT_FALSE(view->state().hoveredProject);
}

// The point near the corner of the drag area is an arbitrary one inside it. The second double
// click has to bring the window back, so the zoom is a toggle.
TEST_F(DesktopViewTest, ADoubleClickOnTheTitleAreaZoomsAndRestoresTheWindow)
{
    auto* drag = find(QStringLiteral("WorkspaceHeader"))->findChild<WindowTitleDragArea*>();
    ASSERT_TRUE(drag);
    QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(2, 2));
    settle();
    EXPECT_TRUE(view->isMaximized());
    QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(2, 2));
    settle();
    EXPECT_FALSE(view->isMaximized());
}

// A press on a title strip moves the window only once it is dragged beyond
// the drag distance, so the second click of a double click still comes and
// zooms the window: in every area, on every strip it shows, and on the empty
// middle of the title row above its work area, as the pointer finds it.
TEST_F(DesktopViewTest, ATitleStripMovesTheWindowOnlyWhenDragged)
{
    // Sends one mouse event with its position on the screen. A move names no button as its cause
    // but carries the held ones; a press and a release name the left button.
    const auto send = [](QWidget* strip, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(strip->mapToGlobal(local)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(strip, &event);
    };
    // Runs a click, two double clicks and a drag on one strip and compares the count of moves it
    // started. The window ends at its first size again, so the next strip is tested under the same
    // conditions.
    const auto check = [&](WindowTitleDragArea* strip, QPoint at) {
        const int before = strip->movesStarted();
        send(strip, QEvent::MouseButtonPress, at, Qt::LeftButton);
        // One point is a trembling hand and not a drag. If this started a move, the window system
        // would take the pointer and the second click would be lost.
        send(strip, QEvent::MouseMove, at + QPoint(1, 0), Qt::LeftButton);
        send(strip, QEvent::MouseButtonRelease, at + QPoint(1, 0), Qt::NoButton);
        EXPECT_EQ(strip->movesStarted(), before) << "a click moves nothing";
        QTest::mouseDClick(strip, Qt::LeftButton, {}, at);
        settle();
        EXPECT_TRUE(view->isMaximized()) << "the double click arrives and zooms";
        QTest::mouseDClick(strip, Qt::LeftButton, {}, at);
        settle();
        EXPECT_FALSE(view->isMaximized());
        send(strip, QEvent::MouseButtonPress, at, Qt::LeftButton);
        // Two points beyond the drag distance start the move; the next one, still with the button
        // held, must not start another.
        send(strip, QEvent::MouseMove, at + QPoint(QApplication::startDragDistance() + 2, 0), Qt::LeftButton);
        EXPECT_EQ(strip->movesStarted(), before + 1) << "a drag moves the window";
        send(strip, QEvent::MouseMove, at + QPoint(QApplication::startDragDistance() + 9, 0), Qt::LeftButton);
        send(strip, QEvent::MouseButtonRelease, at, Qt::NoButton);
        EXPECT_EQ(strip->movesStarted(), before + 1) << "one move a drag";
    };
    for (const Area area : {Area::chat, Area::projects, Area::files, Area::customize, Area::roles}) {
        SCOPED_TRACE(areaRawValue(area).toStdString());
        view->openArea(area);
        settle();
        // The title row's empty middle is the strip's.
        QWidget* row = nullptr;
        // Both kinds of title row may exist at once, so the visible one is searched for among all
        // children.
        for (QWidget* candidate : view->findChildren<QWidget*>()) {
            const QString name = candidate->objectName();
            if ((name == QStringLiteral("WorkspaceHeader") || name == QStringLiteral("ModuleTitleStrip"))
                && candidate->isVisible())
                row = candidate;
        }
        ASSERT_TRUE(row);
        // A point three fifths along the row and 6 above its bottom edge; in a row 950 wide that
        // is 570 from its left.
        const QPoint middle = row->mapTo(view.get(), QPoint(row->width() * 3 / 5, row->height() - 6));
        // Asks the view which widget lies on top at that point. A strip that exists but is covered
        // by another widget would be missed by a search by type, yet the pointer would never reach
        // it.
        auto* hit = qobject_cast<WindowTitleDragArea*>(view->childAt(middle));
        ASSERT_TRUE(hit && row->isAncestorOf(hit)) << "the pointer over the row's empty middle finds its strip, not "
                                                   << (view->childAt(middle) ? view->childAt(middle)->metaObject()->className() : "nothing");
        check(hit, hit->mapFrom(view.get(), middle));
        int checked = 0;
        for (WindowTitleDragArea* strip : view->findChildren<WindowTitleDragArea*>()) {
            // The click goes to (2, 2), so a strip smaller than four points either way is passed
            // over.
            if (!strip->isVisible() || strip->width() < 4 || strip->height() < 4)
                continue;
            SCOPED_TRACE(strip->parentWidget() ? strip->parentWidget()->objectName().toStdString() : std::string());
            ++checked;
            check(strip, QPoint(2, 2));
        }
        EXPECT_GE(checked, 1) << "the title row's at least";
    }
}

// The button for a new chat appears on a heading under the pointer, which a screen reader or
// keyboard user does not have. The same command has to be offered as an accessible action.
TEST_F(DesktopViewTest, HeadingsOfferTheirHoverOnlyNewChatAsANamedAction)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> heading;
        QString action;
        std::optional<QUuid> project;
    };
    const QString groupA = QStringLiteral("ProjectRow-") + projectA.id.toString(QUuid::WithoutBraces).toUpper();
    const Case cases[] = {
        {"recent heading", [&] { return find(QStringLiteral("RecentChatsHeading")); }, QStringLiteral("新聊天"),
         std::nullopt},
        {"project heading", [&] { return find(groupA)->parentWidget(); }, QStringLiteral("在项目中新建聊天"),
         projectA.id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* heading = c.heading();
        ASSERT_TRUE(heading);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(heading);
        ASSERT_TRUE(accessible && accessible->actionInterface());
        EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(c.action));
        const qsizetype before = workspace->history().conversations.size();
        // Runs the action by its name without an enter event before it, so it cannot depend on the
        // hover.
        accessible->actionInterface()->doAction(c.action);
        refresh();
        ASSERT_EQ(workspace->history().conversations.size(), before + 1) << "runs without the pointer over it";
        // New chats are put at the front, so the first one is the one just made. Its project is
        // empty for the recent heading and the project's own id for the other.
        const Conversation& created = workspace->history().conversations.first();
        EXPECT_EQ(workspace->selected(), created.id);
        EXPECT_EQ(created.projectID, c.project);
    }
}

// Being pinned, archived or in a project can overlap, and each chat must still have at most one
// row. The archive comes before the pin, and the pin before the project.
TEST_F(DesktopViewTest, EachConversationStandsInOneSectionOfTheTree)
{
    // A pinned chat of a project, and an archived pinned one.
    Conversation archivedPinned = conversation(QStringLiteral("归档的置顶"));
    archivedPinned.pinned = true;
    archivedPinned.archived = true;
    // The changes are made to the workspace's history; the fixture's own copies stay as they were
    // and serve here just for their ids.
    workspace->modifyHistory([&](History& history) {
        history.conversation(pinned.id)->projectID = projectA.id;
        history.conversations.append(archivedPinned);
    });
    refresh();
    auto rowsOf = [&](const Conversation& c) {
        // Collects every row with the name, where find() would stop at the first, so a chat listed
        // twice is noticed.
        return find<ConversationTree>(QStringLiteral("ConversationTree"))
            ->findChildren<ConversationRow*>(QStringLiteral("ConversationRow-") +
                                             c.id.toString(QUuid::WithoutBraces).toUpper());
    };
    auto inProjectGroup = [&](ConversationRow* row) {
        // Rows outside a group are direct children of the tree, while those of a project sit in a
        // widget of their own.
        return row->parentWidget() != find(QStringLiteral("ConversationTree"));
    };
    struct Case {
        const char* name;
        const Conversation* chat;
        int rows;
        bool inGroup;
    };
    const Case cases[] = {
        {"pinned chat of a project: under 置顶 only", &pinned, 1, false},
        {"chat of a project: in its group", &inProject, 1, true},
        {"recent chat", &travel, 1, false},
        {"archived pinned chat: archive view only", &archivedPinned, 0, false},
        {"chat of a vanished project: nowhere", &orphan, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = rowsOf(*c.chat);
        ASSERT_EQ(rows.size(), c.rows);
        // The cases without a row have no place to compare.
        if (!rows.isEmpty()) {
            EXPECT_EQ(inProjectGroup(rows.first()), c.inGroup);
        }
    }
}

// The copy of an archived chat is not archived itself. The archive list would not show it, so the
// view has to go back to the tree for the new row to be seen.
TEST_F(DesktopViewTest, ABranchFromTheArchiveLeavesItAndIsSelectedFirst)
{
    view->setShowingArchive(true);
    refresh();
    ASSERT_TRUE(row(archived));
    ASSERT_TRUE(row(archived)->trigger(QStringLiteral("从这里创建分支")));
    refresh();
    EXPECT_FALSE(view->state().showingArchive);
    const Conversation& branch = workspace->history().conversations.first();
    EXPECT_EQ(workspace->selected(), branch.id);
    EXPECT_TRUE(branch.title.endsWith(QStringLiteral(" · 分支")));
    ASSERT_TRUE(row(branch));
    EXPECT_TRUE(row(branch)->isSelectedRow());
}

// One command both opens and closes the search, and closing drops the query.
TEST_F(DesktopViewTest, TheSearchCommandOpensAnEmptyFieldAndClosesAndClearsIt)
{
    QShortcut* search = nullptr;
    // Finds the shortcut by its keys among those of the sidebar and sets it off through its
    // signal, so no window needs the keyboard focus.
    for (QShortcut* shortcut : find(QStringLiteral("ChatSidebar"))->findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(QStringLiteral("Ctrl+F")))
            search = shortcut;
    ASSERT_TRUE(search);
    emit search->activated();
    refresh();
    EXPECT_TRUE(view->state().searching);
    EXPECT_TRUE(shown(QStringLiteral("SearchBar")));
    view->setQuery(QStringLiteral("西湖"));
    refresh();
    emit search->activated();
    refresh();
    EXPECT_FALSE(view->state().searching);
    EXPECT_TRUE(view->state().query.isEmpty());
    EXPECT_FALSE(shown(QStringLiteral("SearchBar")));
    emit search->activated();
    refresh();
    // The text set before the closing would still be here if just the state had been cleared and
    // not the field.
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("SearchField"))->text().isEmpty()) << "it opens empty";
}

// Reads the header from left to right for three kinds of chat. The first part comes from the
// project, or from the folder's last name when the project is gone; a chat with neither shows its
// title alone.
TEST_F(DesktopViewTest, HeaderShowsWhereTheUserIs)
{
    // The vanished project's chat still names its folder; a group chat without members counts none.
    workspace->modifyHistory([&](History& history) {
        history.conversation(orphan.id)->projectFolder = StoredUrl::fromLocalPath(home.home.path() + "/旧项目", true);
        // An empty list of members is not the same as none: it still makes the chat a group, and
        // the button counts 0.
        history.conversation(travel.id)->groupMembers = QList<GPTProfile>{};
    });
    struct Case {
        const char* name;
        QUuid chat;
        QStringList leading;
        QString members;
    };
    const Case cases[] = {
        {"a chat of a project", inProject.id, {"Tamsel 客户端", "/", "修复侧栏布局"}, {}},
        {"a deleted project's folder", orphan.id, {"旧项目", "/", "没有项目的项目对话"}, {}},
        {"a group chat without members", travel.id, {"ABC 旅行计划"}, "群成员 · 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationActions::of(*workspace).select(c.chat);
        refresh();
        auto* header = find<WorkspaceHeader>(QStringLiteral("WorkspaceHeader"));
        QList<QLabel*> labels = header->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        // The order of the children is the order they were made in, so they are sorted by position
        // to be read as the user sees them.
        std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        QStringList leading;
        // The branch badge is left out, because the branch is read in the background and its label
        // may or may not be there yet.
        for (QLabel* label : labels)
            if (label->isVisibleTo(header) && label->objectName() != QStringLiteral("BranchBadge"))
                leading.append(label->text());
        EXPECT_EQ(leading, c.leading);
        auto* members = header->findChild<QPushButton*>(QStringLiteral("GroupMembers"));
        // A header without the button gives an empty text, which is what the two chats that are no
        // groups expect.
        EXPECT_EQ(members ? members->text() : QString(), c.members);
    }
}

// Choosing a member puts "@", the name and a space at the end of the draft. Text already there is
// kept as it is, so "请" becomes "请@设计师 " without a space before the "@".
TEST_F(DesktopViewTest, ChoosingAGroupMemberCallsThemInTheDraft)
{
    workspace->modifyHistory([&](History& history) {
        history.conversation(travel.id)->groupMembers =
            QList<GPTProfile>{GPTProfile{QUuid::createUuid(), QStringLiteral("小王"), {}, {}, {}},
                              GPTProfile{QUuid::createUuid(), QStringLiteral("设计师"), {}, {}, {}}};
    });
    refresh();
    const struct {
        const char* name;
        QString draft;
        QString member;
        QString result;
    } cases[] = {
        {"empty draft", "", QStringLiteral("小王"), QStringLiteral("@小王 ")},
        {"nothing put before the @", QStringLiteral("请"), QStringLiteral("设计师"), QStringLiteral("请@设计师 ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workspace->setDraft(c.draft);
        refresh();
        // The button is found again for each case, as setting the draft and refreshing may have
        // rebuilt the header.
        auto* members = find<QPushButton>(QStringLiteral("GroupMembers"));
        ASSERT_TRUE(members && members->menu());
        EXPECT_EQ(members->text(), QStringLiteral("群成员 · 2"));
        QAction* chosen = nullptr;
        for (QAction* action : members->menu()->actions())
            if (action->text() == c.member)
                chosen = action;
        ASSERT_TRUE(chosen);
        chosen->trigger();
        settle();
        EXPECT_EQ(workspace->draft(), c.result);
    }
}

TEST_F(DesktopViewTest, TheCreateProjectButtonStandsOutUnderThePointerOrWithoutProjects)
{
    // Draws the button's icon to a picture; its strength shows in the pixels, so the faces can be
    // compared.
    auto face = [&] {
        return find<QToolButton>(QStringLiteral("CreateProject"))->icon().pixmap(13, 13).toImage();
    };
    // The pointer is sent to the heading, not to the button: the whole line counts as being under
    // it.
    auto hover = [&](bool inside) {
        QWidget* heading = find(QStringLiteral("ProjectsHeading"));
        if (inside) {
            QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(heading, &event);
        } else {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(heading, &event);
        }
    };
    const QImage resting = face();
    hover(true);
    const QImage hovered = face();
    EXPECT_NE(hovered, resting) << "full strength under the pointer";
    hover(false);
    EXPECT_EQ(face(), resting);

    // With no project left the button is the way to the first one, so it may not stay faint. The
    // hovered picture from above serves as the measure of full strength.
    workspace->modifyHistory([](History& history) { history.projects = QList<LocalProject>{}; });
    refresh();
    EXPECT_EQ(face(), hovered) << "without projects it is always at full strength";
    hover(true);
    EXPECT_EQ(face(), hovered);
}

// What a window shows at its first paint is what it settles on: the row and the
// composer's toolbar are laid out for the window's size as it is shown, not a
// posted turn later.
TEST_F(DesktopViewTest, AWindowIsLaidOutForItsSizeAsItIsShown)
{
    struct Case {
        const char* name;
        QSize size;
    };
    const Case cases[] = {
        {"the default window", {1220, 800}},
        {"a wide window clamps the sidebar", {1500, 900}},
        {"a narrow window", {760, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view on the same workspace and settings, since the fixture's has been settled
        // already.
        DesktopView fresh(*workspace, *settings);
        fresh.resize(c.size);
        fresh.show();
        auto* sidebar = fresh.findChild<QWidget*>(QStringLiteral("Sidebar"));
        auto* column = fresh.findChild<QWidget*>(QStringLiteral("WorkColumn"));
        auto* composer = fresh.findChild<ComposerCard*>(QStringLiteral("ComposerCard"));
        ASSERT_TRUE(sidebar && column && composer);
        // Both are copied before events get a chance to run; anything that is laid out a turn
        // later shows up as a difference below.
        const QRect shownColumn = column->geometry();
        const ComposerToolbarLayout shownToolbar = composer->toolbarLayout();
        settle();
        EXPECT_EQ(shownColumn, column->geometry());
        // The work column begins where the sidebar ends and takes the rest of the window. This
        // also catches a layout that is steady from the start but made for another size.
        EXPECT_EQ(shownColumn.x(), sidebar->width());
        EXPECT_EQ(shownColumn.width(), c.size.width() - sidebar->width());
        EXPECT_TRUE(shownToolbar == composer->toolbarLayout()) << "twoRows as shown " << shownToolbar.twoRows;
    }
}

}  // namespace
