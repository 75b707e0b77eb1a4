/*
 * Runs the task list page inside a whole chat window and reads back what it shows. The fixture
 * stores three runs in the history; titles() sets the filter, opens the task area, refreshes and
 * returns the heading and the card titles as one list to compare. The second test swaps in 3000
 * runs and checks how many cards exist, before and after scrolling and across refreshes.
 */
#include "ChatWindowFixture.h"

#include "ui/chat/TaskListPage.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

namespace {

class TaskListPageTest : public chattest::ChatWindowFixture {
protected:
    void SetUp() override
    {
        ChatWindowFixture::SetUp();
        // Live statuses are set after the load, which marks runs left live as interrupted.
        workspace->modifyHistory([&](History& history) { addRuns(history); });
    }
    void addRuns(History& history)
    {
        ::Run waiting = ::Run::make(chat.id, QStringLiteral("整理行程"), QStringLiteral("待批准"));
        waiting.steps = {QStringLiteral("读取文件"), QStringLiteral("等待批准写入 行程.md")};
        ::Run done = ::Run::make(empty.id, QStringLiteral("写周报"), QStringLiteral("已完成"));
        ::Run stopped = ::Run::make(chat.id, QStringLiteral("查天气"), QStringLiteral("已停止"));
        // The whole list is replaced, so this is the stored order, and the expected lists below
        // depend on it.
        history.runs = {waiting, done, stopped};
    }
    QStringList titles(TaskHistoryFilter filter)
    {
        view->setTaskFilter(filter);
        view->openArea(Area::tasks);
        refresh();
        auto* page = view->findChild<TaskListPage*>(QStringLiteral("TaskListPage"));
        // A missing page gives a list that no expectation matches, so the test fails with a
        // readable text instead of reading through null.
        if (!page)
            return {QStringLiteral("no page")};
        QStringList shown;
        shown.append(page->findChild<QLabel*>(QStringLiteral("TaskListHeading"))->text());
        // isHidden() tells of a card hidden by itself, not of one merely scrolled out of sight, so
        // built cards below the visible part count too.
        for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("TaskTitle")))
            if (!label->parentWidget()->isHidden())
                shown.append(label->text());
        return shown;
    }
};

TEST_F(TaskListPageTest, TheFilterChoosesTheRunsInStoredOrder)
{
    EXPECT_EQ(titles(TaskHistoryFilter::all), (QStringList{"全部记录", "整理行程", "写周报", "查天气"}));
    // The stopped run is neither active nor done, so it shows up under the full list alone.
    EXPECT_EQ(titles(TaskHistoryFilter::active), (QStringList{"进行中", "整理行程"}));
    EXPECT_EQ(titles(TaskHistoryFilter::done), (QStringList{"已完成", "写周报"}));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/task-list-done.png"));

    titles(TaskHistoryFilter::active);
    auto* page = view->findChild<TaskListPage*>(QStringLiteral("TaskListPage"));
    ASSERT_TRUE(page);
    auto* open = page->findChild<QPushButton*>(QStringLiteral("TaskOpen"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("去批准"));
    // Another conversation is selected first, so the check below passes only if the click selects
    // the run's own.
    workspace->setSelected(empty.id);
    open->click();
    refresh();
    EXPECT_EQ(workspace->selected(), chat.id);
    EXPECT_EQ(workspace->area(), Area::chat);
}

// A long record: the page builds the cards in sight, reaches the last one by
// scrolling, and is built again for a change of the runs, not for every
// refresh of the window.
TEST_F(TaskListPageTest, ThousandsOfRunsBuildTheCardsInSight)
{
    workspace->modifyHistory([&](History& history) {
        history.runs.clear();
        for (int i = 0; i < 3000; ++i)
            history.runs.append(::Run::make(chat.id, QStringLiteral("任务 %1").arg(i), QStringLiteral("已完成")));
    });
    const QStringList shown = titles(TaskHistoryFilter::all);
    auto* page = view->findChild<TaskListPage*>(QStringLiteral("TaskListPage"));
    ASSERT_TRUE(page);
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown.mid(0, 3), (QStringList{"全部记录", "任务 0", "任务 1"}));
    auto cards = [&] {
        int built = 0;
        for (QFrame* frame : page->findChildren<QFrame*>())
            if (frame->objectName().startsWith(QStringLiteral("TaskCard-")))
                ++built;
        return built;
    };
    EXPECT_LT(cards(), 100);

    // The maximum is read anew on each round, since cards built on arrival can move it.
    for (int i = 0; i < 200; ++i) {
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        refresh();
    }
    // A label scrolled out of view has an empty visible region, so this collects what can be seen,
    // not all that is built.
    QStringList last;
    for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("TaskTitle")))
        if (!label->visibleRegion().isEmpty())
            last.append(label->text());
    EXPECT_TRUE(last.contains(QStringLiteral("任务 2999"))) << last.join(u',').toStdString();
    EXPECT_LT(cards(), 100);

    // A refresh of the window for another reason leaves the cards as they are.
    const QPointer<QLabel> heading = page->findChild<QLabel*>(QStringLiteral("TaskListHeading"));
    view->setQuery(QStringLiteral("任务"));
    refresh();
    // Widgets handed to deleteLater() go away only when this event is delivered; without the flush
    // the pointer would still be set after a rebuild.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(heading);
    workspace->modifyHistory([&](History& history) {
        history.runs.prepend(::Run::make(chat.id, QStringLiteral("新任务"), QStringLiteral("已完成")));
    });
    refresh();
    // The page still stands at the end of the list, where the first cards need not be built.
    page->verticalScrollBar()->setValue(0);
    EXPECT_EQ(titles(TaskHistoryFilter::all).mid(0, 3), (QStringList{"全部记录", "新任务", "任务 0"}));
}

}  // namespace
