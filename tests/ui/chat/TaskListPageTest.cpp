#include "ChatWindowFixture.h"

#include "ui/chat/TaskListPage.h"

#include <QLabel>
#include <QPushButton>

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
        history.runs = {waiting, done, stopped};
    }
    QStringList titles(TaskHistoryFilter filter)
    {
        view->setTaskFilter(filter);
        view->openArea(Area::tasks);
        refresh();
        auto* page = view->findChild<TaskListPage*>(QStringLiteral("TaskListPage"));
        if (!page)
            return {QStringLiteral("no page")};
        QStringList shown;
        shown.append(page->findChild<QLabel*>(QStringLiteral("TaskListHeading"))->text());
        for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("TaskTitle")))
            if (!label->parentWidget()->isHidden())
                shown.append(label->text());
        return shown;
    }
};

TEST_F(TaskListPageTest, TheFilterChoosesTheRunsInStoredOrder)
{
    EXPECT_EQ(titles(TaskHistoryFilter::all), (QStringList{"全部记录", "整理行程", "写周报", "查天气"}));
    EXPECT_EQ(titles(TaskHistoryFilter::active), (QStringList{"进行中", "整理行程"}));
    EXPECT_EQ(titles(TaskHistoryFilter::done), (QStringList{"已完成", "写周报"}));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/task-list-done.png"));

    titles(TaskHistoryFilter::active);
    auto* page = view->findChild<TaskListPage*>(QStringLiteral("TaskListPage"));
    ASSERT_TRUE(page);
    auto* open = page->findChild<QPushButton*>(QStringLiteral("TaskOpen"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("去批准"));
    workspace->setSelected(empty.id);
    open->click();
    refresh();
    EXPECT_EQ(workspace->selected(), chat.id);
    EXPECT_EQ(workspace->area(), Area::chat);
}

}  // namespace
