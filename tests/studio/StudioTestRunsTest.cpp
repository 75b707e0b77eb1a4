#include "studio/StudioTestRuns.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "projects/ProjectTerminals.h"
#include "support/EventPump.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using State = ChatOperation::State;

StudioTestRuns::Services shell(QList<QStringList> lines)
{
    StudioTestRuns::Services services = StudioTestRuns::Services::system();
    services.commands = [lines](const QString&) { return projectaction::CommandLines{QStringLiteral("/bin/sh"), lines}; };
    return services;
}

QStringList sh(const char* script)
{
    return {QStringLiteral("-c"), QString::fromUtf8(script)};
}

class TestRuns : public testing::Test {
protected:
    std::unique_ptr<StudioTestRuns> make(StudioTestRuns::Services services)
    {
        return std::make_unique<StudioTestRuns>(std::move(services), std::make_unique<ProjectTerminals>());
    }
    bool finished(const StudioTestRuns& runs) { return pumpUntil([&] { return runs.active().isEmpty(); }); }

    QTemporaryDir folder;
    StudioTestScope scope{folder.path(), QUuid::createUuid(), QUuid::createUuid()};
};

TEST_F(TestRuns, FolderWithoutTestEntryGivesOneFailedRecord)
{
    auto runs = std::make_unique<StudioTestRuns>();
    EXPECT_TRUE(runs->results().isEmpty());
    EXPECT_TRUE(runs->terminals().visibleChats().isEmpty());
    runs->start(scope);
    EXPECT_TRUE(runs->active().contains(scope));
    EXPECT_TRUE(runs->task(scope).has_value());
    ASSERT_TRUE(finished(*runs));
    const QList<ChatOperation> list = runs->results().value(scope);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].detail, QStringLiteral("test_project"));
    EXPECT_EQ(list[0].title, QStringLiteral("运行测试"));
    EXPECT_EQ(list[0].state, State::failed);
    EXPECT_TRUE(list[0].started.has_value());
    EXPECT_TRUE(list[0].outputPreview->toString().contains(QStringLiteral("当前目录未识别默认构建/测试入口")));
    EXPECT_FALSE(runs->task(scope).has_value());
}

TEST_F(TestRuns, CommandsRunInOrderUntilOneFails)
{
    auto runs = make(shell({sh("echo first; exit 0"), sh("echo second; exit 3"), sh("echo third")}));
    runs->start(scope);
    runs->start(scope);  // already running: nothing more
    ASSERT_TRUE(finished(*runs));
    const QList<ChatOperation> list = runs->results().value(scope);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].exitCode, 0);
    EXPECT_EQ(list[0].state, State::applied);
    EXPECT_EQ(list[0].detail, QStringLiteral("/bin/sh -c echo first; exit 0"));
    EXPECT_TRUE(list[0].outputPreview->toString().contains(QStringLiteral("first")));
    EXPECT_EQ(list[1].exitCode, 3);
    EXPECT_EQ(list[1].state, State::failed);
    EXPECT_TRUE(list[1].terminalDuration.has_value());
}

TEST_F(TestRuns, KeepsTheNewestThirtyRecords)
{
    QList<QStringList> lines;
    for (int i = 0; i < 31; ++i)
        lines.append(sh(QStringLiteral("echo run%1").arg(i).toUtf8().constData()));
    auto runs = make(shell(lines));
    runs->start(scope);
    ASSERT_TRUE(finished(*runs));
    const QList<ChatOperation> list = runs->results().value(scope);
    ASSERT_EQ(list.size(), 30);
    EXPECT_TRUE(list.first().outputPreview->toString().contains(QStringLiteral("run1")));
    EXPECT_TRUE(list.last().outputPreview->toString().contains(QStringLiteral("run30")));
}

TEST_F(TestRuns, StopKillsTheRunningCommand)
{
    auto runs = make(shell({sh("sleep 30 & wait"), sh("echo never")}));
    runs->start(scope);
    ASSERT_TRUE(pumpUntil([&] { return !runs->results().value(scope).isEmpty(); }));
    runs->stop(scope);
    ASSERT_TRUE(finished(*runs));
    const QList<ChatOperation> list = runs->results().value(scope);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].state, State::interrupted);
    EXPECT_EQ(list[0].outputPreview, CompactText(QStringLiteral("已停止测试")));
    EXPECT_FALSE(list[0].exitCode.has_value());
}

TEST_F(TestRuns, StopBetweenCommandsRestampsTheFinishedRecord)
{
    StudioTestRuns::Services services = shell({sh("true"), sh("true")});
    services.run = [](QString, QStringList, QString, CancellationToken token) -> QCoro::Task<ProjectResult> {
        token.cancel();  // the stop arrives as the first command ends
        co_return ProjectResult{};
    };
    auto runs = make(services);
    runs->start(scope);
    ASSERT_TRUE(finished(*runs));
    const QList<ChatOperation> list = runs->results().value(scope);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].exitCode, 0);
    EXPECT_EQ(list[0].state, State::interrupted);
    EXPECT_EQ(list[0].outputPreview, CompactText(QStringLiteral("已停止测试")));
}

TEST_F(TestRuns, CancelAllStopsEveryScope)
{
    auto runs = make(shell({sh("sleep 30 & wait")}));
    runs->cancelAll();  // nothing running: nothing changes
    EXPECT_TRUE(runs->results().isEmpty());
    StudioTestScope other = scope;
    other.folder += QLatin1Char('/');  // written differently: another scope
    EXPECT_NE(qHash(scope), qHash(other));
    runs->start(scope);
    runs->start(other);
    EXPECT_EQ(runs->active().size(), 2);
    ASSERT_TRUE(pumpUntil([&] { return runs->results().size() == 2; }));
    runs->cancelAll();
    ASSERT_TRUE(finished(*runs));
    for (const StudioTestScope& each : {scope, other})
        EXPECT_EQ(runs->results().value(each).last().state, State::interrupted);
}

TEST_F(TestRuns, StoppedBeforeTheFirstCommand)
{
    StudioTestRuns::Services services = shell({sh("true")});
    auto runs = make(services);
    runs->start(scope);
    runs->stop(scope);
    ASSERT_TRUE(finished(*runs));
    const QList<ChatOperation> list = runs->results().value(scope);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].detail, QStringLiteral("test_project"));
    EXPECT_EQ(list[0].state, State::interrupted);
}

TEST_F(TestRuns, LatestFinishedRecordOfTheConversationsScopes)
{
    auto runs = make(shell({sh("true")}));
    runs->start(scope);
    ASSERT_TRUE(finished(*runs));
    StudioTestScope later = scope;
    later.folder += QLatin1Char('/');
    later.run = QUuid::createUuid();
    runs->start(later);
    ASSERT_TRUE(finished(*runs));
    const ChatOperation first = runs->results().value(scope).last();
    const ChatOperation second = runs->results().value(later).last();
    ASSERT_TRUE(second.started && first.started && *second.started >= *first.started);

    EXPECT_EQ(runs->latestFinished(folder.path(), *scope.conversation, {*scope.run})->id, first.id);
    const std::optional<ChatOperation> both = runs->latestFinished(folder.path(), *scope.conversation, {*scope.run, *later.run});
    ASSERT_TRUE(both);
    // The later run is the latest also when both started in the same millisecond.
    EXPECT_EQ(both->id, second.id);
    EXPECT_FALSE(runs->latestFinished(folder.path(), QUuid::createUuid(), {*scope.run}));
    EXPECT_FALSE(runs->latestFinished(folder.path() + QStringLiteral("/x"), *scope.conversation, {*scope.run}));
}

// Runs that start in the same instant: the one started last is the latest.
TEST_F(TestRuns, RunsStartedInTheSameInstantGoByTheOrderOfTheirStarts)
{
    ManualClock clock;
    auto runs = make(shell({sh("true")}));
    QList<QUuid> started;
    StudioTestScope each = scope;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        each.run = QUuid::createUuid();
        runs->start(each);
        ASSERT_TRUE(finished(*runs));
        started.append(*each.run);
        const ChatOperation last = runs->results().value(each).last();
        const std::optional<ChatOperation> latest = runs->latestFinished(folder.path(), *scope.conversation, started);
        ASSERT_TRUE(latest);
        EXPECT_EQ(latest->id, last.id);
    }
}

}  // namespace
