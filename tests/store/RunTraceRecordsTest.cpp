/*
 * Checks that recovery notes, checkpoints, gateway failures and operations are recorded on the run
 * they belong to and reach the stored history. Each test opens runs in a fresh workspace, drives
 * the session or the operation bookkeeping, and blocks on the asynchronous calls. It then compares
 * the run in memory, the copy read back from the file, or both.
 */
#include "WorkspaceTestSupport.h"
#include "store/RunStatus.h"
#include "store/SessionOperationHost.h"
#include "store/WorkspaceSessions.h"
#include "trace/OperationBookkeeping.h"

#include <gtest/gtest.h>

using namespace storetest;

namespace {

struct RecordsHome : WorkspaceHome {
    std::unique_ptr<Workspace> workspace = open();

    // Every call adds a conversation of its own, so two calls give two independent runs. Both
    // records are in the history before the session is opened with their ids.
    RunContext start()
    {
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.title = QStringLiteral("记录");
        ::Run run = ::Run::make(conversation.id, conversation.title, runstatus::running);
        workspace->modifyHistory([&](History& history) {
            history.conversations.prepend(conversation);
            history.runs.prepend(run);
        });
        return workspace->sessions().open(conversation.id, run.id, false, true);
    }
    ::Run& run(const RunContext& context) { return *const_cast<History&>(workspace->history()).run(context.runId); }
};

ChatOperation step(const std::optional<QUuid>& speaker, bool shell = false)
{
    ChatOperation operation;
    operation.id = QUuid::createUuid();
    operation.title = shell ? QStringLiteral("运行本机命令") : QStringLiteral("读取文件");
    operation.icon = QStringLiteral("terminal");
    operation.isShell = shell;
    // An empty speaker stands for an operation that no role is credited with.
    operation.extras().speakerID = speaker;
    return operation;
}

TEST(RunTraceRecords, RecoveryNoteCountsTheSpeakersOperations)
{
    RecordsHome home;
    RunContext context = home.start();
    const QUuid role = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    QList<ChatOperation> operations;
    for (int i = 0; i < 3; ++i)
        operations.append(step(role));
    for (int i = 0; i < 5; ++i)
        operations.append(step(other));
    // The run holds eight operations, three of them by the role that takes the task. A note that
    // counted them all would say 8 where 3 is expected below.
    home.run(context).operations = operations;
    home.workspace->sessions().of(context).setTakingTask(QJsonObject{{QStringLiteral("id"), json::idString(role)}});

    async::runBlocking(home.workspace->sessions().recordRecoveryNote(context, QStringLiteral("网关繁忙，第 1 次重试")));
    // Read from the file and not from memory, so this also shows that the note was saved by the
    // time the call finished.
    const ::Run stored = *home.storedHistory().run(context.runId);
    ASSERT_EQ(stored.gatewayRetryNotes()->size(), 1);
    EXPECT_EQ(stored.gatewayRetryNotes()->at(0).afterOperations, 3);
    EXPECT_EQ(stored.gatewayRetryNotes()->at(0).speakerID, role);
    EXPECT_EQ(home.workspace->sessions().of(context).activity(), QStringLiteral("网关繁忙，第 1 次重试"));
}

TEST(RunTraceRecords, CheckpointsAndGatewayReportOfTheCurrentRun)
{
    RecordsHome home;
    // Without a current run nothing is recorded.
    RunContext none;
    // A context that belongs to no run yields no checkpoint id, and the report below returns the
    // message as it was given, with nothing added.
    EXPECT_FALSE(async::runBlocking(home.workspace->sessions().startCheckpoint(none, TaskCheckpoint::Kind::build)));
    EXPECT_EQ(home.workspace->sessions().shownForUser().gatewayFailureReport(QStringLiteral("网关错误"), 503, QUuid::createUuid()),
              QStringLiteral("网关错误"));

    RunContext context = home.start();
    const auto id = async::runBlocking(home.workspace->sessions().startCheckpoint(context, TaskCheckpoint::Kind::test));
    ASSERT_TRUE(id);
    async::runBlocking(home.workspace->sessions().finishCheckpoint(context, *id, TaskCheckpoint::Outcome::failed));
    EXPECT_EQ(home.storedHistory().run(context.runId)->checkpoints()->at(0).outcome, TaskCheckpoint::Outcome::failed);

    // step() sets no exit code, so the 2 in the expected report has to come from the text of the
    // run's step.
    home.run(context).operations = QList<ChatOperation>{step(std::nullopt, true)};
    home.run(context).steps = {QStringLiteral("命令退出码 2")};
    EXPECT_EQ(home.workspace->sessions().of(context).gatewayFailureReport(QStringLiteral("模型服务暂时不可用（HTTP 503）。"), 503,
                                                              context.conversationId),
              QStringLiteral("模型服务暂时不可用（HTTP 503）。\n上一条终端命令已执行（退出码 2）。\n"
                             "本轮还没有已确认写入的交付文件。"));
    // Composing the report also leaves the status on the run, so the call is more than a
    // formatter.
    EXPECT_EQ(home.run(context).failedGatewayStatus(), 503);
}

TEST(RunTraceRecords, StepsOfAHiddenRunLandInItsOwnRun)
{
    RecordsHome home;
    RunContext shown = home.start();
    RunContext hidden = home.start();
    // The hidden run was opened last, so it takes an explicit selection to make the other one the
    // shown run.
    home.workspace->setSelected(shown.conversationId);
    SessionOperationHost host(*home.workspace, hidden);
    // Set before the operation begins, because the reasoning live in the session is what the
    // operation is expected to carry below.
    home.workspace->sessions().of(hidden).setLiveReasoning(QStringLiteral("先看看"));

    OperationBookkeeping::beginOperation(host, step(std::nullopt), QJsonObject(), std::nullopt);
    EXPECT_TRUE(home.workspace->sessions().of(hidden).runOperation());
    // The operation is visible through its own session only. The workspace-wide query must not
    // report it while another conversation is selected.
    EXPECT_FALSE(home.workspace->sessions().currentOperation());
    async::runBlocking(OperationBookkeeping::finishOperation(host));

    ASSERT_EQ(home.run(hidden).operations->size(), 1);
    EXPECT_EQ(home.run(hidden).operations->at(0).reasoning(), QStringLiteral("先看看"));
    // The shown run has no operation list at all, not just an empty one, so nothing was written to
    // it along the way.
    EXPECT_FALSE(home.run(shown).operations);
    EXPECT_EQ(home.storedHistory().run(hidden.runId)->operations->size(), 1);
}

}  // namespace
