/*
 * Tests a conversation list that makes row widgets only near the visible part but keeps the height
 * of the full list. The fixture writes a long history, opens a workspace on it and shows a view;
 * the tests then scroll, rename or select, and find rows by object name. A changed list must give
 * a new tree, while a changed selection must reuse the tree and its rows. Pointers to rows are
 * therefore good only until the next rebuild.
 */
#include "../UiTestSupport.h"

#include "store/ConversationActions.h"
#include "ui/window/ConversationRow.h"
#include "ui/window/ConversationTree.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

namespace {

using uitest::conversation;
using uitest::settle;

// A long history: pinned chats, a project group and many recent chats, more
// than the sidebar shows at once.
class SidebarRowsTest : public ::testing::Test {
protected:
    static constexpr int recentCount = 150;

    // The order matters: the history is written before the workspace is opened on it, and the view
    // needs both workspace and settings. The forced refresh lets the tests begin with an
    // up-to-date tree.
    void SetUp() override
    {
        project = uitest::project(QStringLiteral("长项目"), home.home.path() + QStringLiteral("/long"));
        History history = History::fallback();
        for (int i = 0; i < 3; ++i) {
            Conversation c = conversation(QStringLiteral("置顶 %1").arg(i));
            c.pinned = true;
            history.conversations.append(c);
        }
        for (int i = 0; i < 5; ++i) {
            Conversation c = conversation(QStringLiteral("项目对话 %1").arg(i));
            c.projectID = project.id;
            history.conversations.append(c);
        }
        // recents keeps copies so that tests can name a chat by its place in the group. Recent
        // chat i is entry 8 + i of the history, after 3 pinned and 5 project chats.
        for (int i = 0; i < recentCount; ++i) {
            recents.append(conversation(QStringLiteral("最近对话 %1").arg(i)));
            history.conversations.append(recents.last());
        }
        history.projects = QList<LocalProject>{project};
        // Entries 0 to 2 are pinned and 3 to 7 belong to the project, so entry 5 is the project's
        // third chat.
        history.selected = history.conversations.at(5).id;
        home.writeHistory(history);
        workspace = home.open();
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        view = std::make_unique<DesktopView>(*workspace, *settings);
        view->resize(1220, 800);
        view->show();
        settle();
        view->refreshNow();
        settle();
    }

    void TearDown() override
    {
        // The view goes first because it was built on the workspace and settings; the wait lets
        // events still pending run while both exist.
        view.reset();
        settle();
    }

    ConversationTree* tree() const { return view->findChild<ConversationTree*>(QStringLiteral("ConversationTree")); }
    QScrollArea* scroll() const { return view->findChild<QScrollArea*>(QStringLiteral("ConversationScroll")); }
    // Gives null for a chat whose row has not been made. The object name holds the id in upper
    // case without braces.
    ConversationRow* row(const Conversation& c) const
    {
        return view->findChild<ConversationRow*>(QStringLiteral("ConversationRow-") +
                                                 c.id.toString(QUuid::WithoutBraces).toUpper());
    }
    const Conversation& recent(int i) const { return recents.at(i); }
    // The row's top in the tree's coordinates.
    int topOf(const QWidget* row) const { return row->mapTo(tree(), QPoint(0, 0)).y(); }
    void scrollTo(int value)
    {
        scroll()->verticalScrollBar()->setValue(value);
        settle();
    }

    uitest::WorkspaceHome home;
    LocalProject project;
    QList<Conversation> recents;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
};

TEST_F(SidebarRowsTest, RowsAreMadeNearTheViewportAndStandWhereTheFullListPutsThem)
{
    ASSERT_TRUE(tree() && scroll());
    ASSERT_TRUE(row(recent(0)));
    const int shownHeight = scroll()->viewport()->height();
    const qsizetype made = tree()->findChildren<ConversationRow*>().size();
    // If the viewport were 600 high and a row 30, the quotient would be 20, so more than 20 rows
    // would have to exist.
    EXPECT_GT(made, shownHeight / ConversationRow::rowHeight) << "the viewport is full";
    EXPECT_LT(made, 8 + recentCount) << "rows far below are not made yet";
    EXPECT_FALSE(row(recent(recentCount - 1)));

    // The tree has the full list's height, so the scroll range covers every row.
    const int top = topOf(row(recent(0)));
    // Measured from the first recent row, so the headings and rows above it stay out of the sum.
    EXPECT_EQ(tree()->height() - top, recentCount * ConversationRow::rowHeight + 12)
        << "the recent rows, then the tree's bottom margin";

    // Scrolled to the end: the last rows are made, each in its own slot.
    scrollTo(scroll()->verticalScrollBar()->maximum());
    for (int i : {recentCount - 1, recentCount - 2, recentCount - 20}) {
        SCOPED_TRACE(i);
        ConversationRow* last = row(recent(i));
        ASSERT_TRUE(last);
        EXPECT_TRUE(last->isVisibleTo(view.get()));
        // Both places are in tree coordinates, so top still holds after the scroll. Row 149 must
        // start 149 row heights below row 0, whether or not the rows between them were made.
        EXPECT_EQ(topOf(last), top + i * ConversationRow::rowHeight);
        // The first recent row is looked up again from the end of the list, so a row once made
        // must survive being scrolled away.
        EXPECT_EQ(last->width(), row(recent(0))->width());
    }
    const QRect shown(QPoint(0, 0), scroll()->viewport()->size());
    EXPECT_TRUE(shown.contains(QRect(row(recent(recentCount - 1))->mapTo(scroll()->viewport(), QPoint(0, 0)),
                                     row(recent(recentCount - 1))->size())))
        << "the last row is in view";
}

TEST_F(SidebarRowsTest, MadeRowsKeepTheVisualOrderForTheAccessibilityTree)
{
    // Jump to the end, then to the middle: rows are made out of order.
    scrollTo(scroll()->verticalScrollBar()->maximum());
    scrollTo(scroll()->verticalScrollBar()->maximum() / 2);
    QList<QWidget*> children;
    // Qt appends a new child at the end of children(), so rows made after a jump would stand out
    // of order here unless the tree puts them in their place.
    for (QObject* child : tree()->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isHidden())
            children.append(widget);
    ASSERT_GT(children.size(), 20);
    // Equal tops pass, since widgets may stand side by side.
    for (qsizetype i = 1; i < children.size(); ++i)
        EXPECT_LE(children.at(i - 1)->y(), children.at(i)->y())
            << children.at(i - 1)->objectName().toStdString() << " before " << children.at(i)->objectName().toStdString();

    // What a screen reader lists follows the same order.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tree());
    ASSERT_TRUE(accessible);
    // The lowest int lets the first child pass whatever its top, which can be negative for a row
    // scrolled far above the screen.
    int lastTop = std::numeric_limits<int>::min();
    for (int i = 0; i < accessible->childCount(); ++i) {
        const int childTop = accessible->child(i)->rect().top();
        EXPECT_GE(childTop, lastTop) << i;
        lastTop = childTop;
    }
}

TEST_F(SidebarRowsTest, ARebuildKeepsTheScrollPositionAndMakesTheRowsInView)
{
    scrollTo(scroll()->verticalScrollBar()->maximum() / 2);
    // Read back from the bar, so the later comparison uses the value it really took.
    const int value = scroll()->verticalScrollBar()->value();
    ConversationTree* before = tree();
    // A rename changes what the tree shows: a new tree is built.
    const Conversation& middle = recent(recentCount / 2);
    ConversationActions::of(*workspace).rename(middle.id, QStringLiteral("改名之后"));
    settle();
    view->refreshNow();
    settle();
    ASSERT_NE(tree(), before);
    EXPECT_EQ(scroll()->verticalScrollBar()->value(), value);
    // Chat 75 of 150 lies near the middle of the scroll range, so its row must exist without
    // further scrolling.
    ConversationRow* renamed = row(middle);
    ASSERT_TRUE(renamed) << "the row in view is made at once";
    EXPECT_TRUE(renamed->isVisibleTo(view.get()));
    QStringList names;
    for (const QWidget* child : renamed->findChildren<QWidget*>())
        names.append(child->accessibleName());
    EXPECT_TRUE(names.contains(QStringLiteral("改名之后")));

    // A click on a row far down, reached by scrolling, opens its chat.
    scrollTo(scroll()->verticalScrollBar()->maximum());
    const Conversation& last = recent(recentCount - 1);
    ASSERT_TRUE(row(last));
    QTest::mouseClick(row(last)->findChildren<QWidget*>().first(), Qt::LeftButton);
    settle();
    EXPECT_EQ(workspace->selected(), last.id);
}

}  // namespace

namespace {

// What a row shows, as painted.
QImage shownOf(QWidget* row)
{
    return row->grab().toImage();
}

TEST_F(SidebarRowsTest, ASelectionMovesTheMarkInTheRowsMadeAndAListChangeBuildsAnew)
{
    // This chat and recent(1) both stand near the top of the list, so their rows are made without
    // scrolling.
    const Conversation& first = workspace->history().conversations.at(5);
    const Conversation& next = recent(1);
    ASSERT_EQ(workspace->selected(), first.id);
    ConversationTree* before = tree();
    ConversationRow* firstRow = row(first);
    ConversationRow* nextRow = row(next);
    ASSERT_TRUE(before && firstRow && nextRow);
    const QImage firstSelected = shownOf(firstRow);
    const QImage nextPlain = shownOf(nextRow);
    const qsizetype made = before->findChildren<ConversationRow*>().size();

    ConversationActions::of(*workspace).select(next.id);
    settle();
    view->refreshNow();
    settle();
    ASSERT_EQ(workspace->selected(), next.id);
    EXPECT_EQ(tree(), before) << "the same list keeps its tree";
    // The same pointers and an unchanged row count show that the mark moved in place, with no row
    // replaced.
    EXPECT_EQ(row(first), firstRow);
    EXPECT_EQ(row(next), nextRow);
    EXPECT_EQ(tree()->findChildren<ConversationRow*>().size(), made);
    EXPECT_TRUE(nextRow->isSelectedRow());
    EXPECT_FALSE(firstRow->isSelectedRow());
    const QImage firstNow = shownOf(firstRow);
    const QImage nextNow = shownOf(nextRow);
    EXPECT_NE(firstNow, firstSelected) << "the mark left the row";
    EXPECT_NE(nextNow, nextPlain) << "the mark came to the row";

    // A rename elsewhere changes the list: a new tree, which shows the rows as the moved mark left them.
    ConversationActions::of(*workspace).rename(recent(recentCount / 2).id, QStringLiteral("改名之后"));
    settle();
    view->refreshNow();
    settle();
    ASSERT_NE(tree(), before);
    ASSERT_TRUE(row(first) && row(next));
    // The new rows must match the old ones pixel for pixel, so moving the mark in place and
    // building a row anew have to paint alike.
    EXPECT_EQ(shownOf(row(first)), firstNow);
    EXPECT_EQ(shownOf(row(next)), nextNow);
    EXPECT_TRUE(row(next)->isSelectedRow());
}

}  // namespace
