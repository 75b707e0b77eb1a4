/*
 * Checks the lookups of ProjectToolCalls, then runs perform against a project folder that the test
 * writes itself. One Call and one set of Hooks serve the whole test: each step changes the call's
 * name, mode or directory, and the hooks record approvals, steps and commands into local lists.
 * Those lists are never cleared, so later expectations also cover what earlier calls left behind,
 * and the order of the calls matters.
 */
#include "ProjectFixtures.h"

#include "projects/ProjectToolCalls.h"

#include <QJsonObject>

using namespace projecttest;

namespace {

struct Cards {
    QList<bool> explicitChoices;
    // A coroutine copies its parameters into its own frame, so the pointer stays usable while the
    // task runs. A capturing lambda written as a coroutine would read its captures through the
    // closure object, which may be gone by then.
    static QCoro::Task<> answer(Cards* self, QString, QString, QString, bool explicitChoice)
    {
        self->explicitChoices.append(explicitChoice);
        co_return;
    }
};

TEST(ProjectToolCalls, WireTheFamilyToTheTurn)
{
    EXPECT_EQ(ProjectToolCalls::definitions().size(), 7);
    EXPECT_TRUE(ProjectToolCalls::handles(QStringLiteral("inspect_project")));
    EXPECT_TRUE(ProjectToolCalls::handles(QStringLiteral("deploy_project")));
    EXPECT_FALSE(ProjectToolCalls::handles(QStringLiteral("run_command")));
    EXPECT_FALSE(ProjectToolCalls::overridePath(QJsonObject{{QStringLiteral("path"), 3}}).has_value());
    EXPECT_EQ(ProjectToolCalls::successStep(QStringLiteral("test_project")), QStringLiteral("运行测试"));
    EXPECT_FALSE(ProjectToolCalls::successStep(QStringLiteral("inspect_project")).has_value());

    Cards cards;
    QStringList steps;
    QList<std::pair<QString, QString>> commands;
    ProjectToolCalls::Hooks hooks;
    hooks.approveAction = [&cards](QString a, QString t, QString i, bool e) {
        return Cards::answer(&cards, std::move(a), std::move(t), std::move(i), e);
    };
    hooks.onStep = [&steps](const QString& step) { steps.append(step); };
    hooks.onCommand = [&commands](const QString& command, const QString& title) { commands.append({command, title}); };

    ProjectToolCalls::Call call;
    call.name = QStringLiteral("git_status");
    call.mode = Access::full;
    // No directory is set yet, so the call stops with a message before any approval is asked.
    EXPECT_EQ(messageOf(ProjectToolCalls::perform(call, hooks)), QStringLiteral("请先选择项目工作目录。"));
    EXPECT_TRUE(cards.explicitChoices.isEmpty());

    Folder package;
    package.write(QStringLiteral("package.json"),
                  R"({"scripts":{"build":"node -e 0","deploy":"node -e 0"}})");
    call.directory = package.path();
    call.name = QStringLiteral("deploy_project");
    async::runBlocking(ProjectToolCalls::perform(call, hooks));
    // Deploying asks even under Access::full, and passes true as the explicit choice.
    EXPECT_EQ(cards.explicitChoices, QList<bool>{true});
    call.name = QStringLiteral("build_project");
    call.mode = Access::ask;
    async::runBlocking(ProjectToolCalls::perform(call, hooks));
    EXPECT_EQ(cards.explicitChoices, (QList<bool>{true, false}));
    // Two calls have run, yet only the build reached onCommand; the deploy reported its step
    // alone.
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.at(0), std::make_pair(QStringLiteral("/usr/bin/env npm run build"), QStringLiteral("构建项目")));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("执行项目部署脚本"), QStringLiteral("构建项目")}));

    call.name = QStringLiteral("git_status");
    call.mode = Access::full;
    async::runBlocking(ProjectToolCalls::perform(call, hooks));  // not a repository: still a success
    EXPECT_EQ(steps.last(), QStringLiteral("Git 状态"));
}

}  // namespace
