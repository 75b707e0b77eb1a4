/*
 * Tests the gate where a run's tasks wait while the run is paused. Launched coroutines await
 * waitForResume(), and a probe owned by the test records how each one got out. The tests take a
 * run with a streaming reply, pause it or leave it open, act on its session or its cancellation,
 * and read the probe, spinning the event loop first where a task has to be held or woken. The
 * later tests cover which run states pause() accepts and what a paused reply leaves in the stored
 * history.
 */
#include "SessionTestHome.h"
#include "base/Errors.h"
#include "store/ComposerContext.h"

#include <functional>
#include <gtest/gtest.h>

using namespace storetest;

namespace {

// Everything but waiting is set as the coroutine leaves the gate, so waiting after a spin means it
// is still held. failed keeps an unexpected exception apart from a cancellation.
enum class GateExit { waiting, passed, cancelled, failed };

struct GateProbe {
    GateExit exit = GateExit::waiting;
};

// The context is taken by value, so the coroutine keeps its own copy while suspended. sessions and
// probe are plain pointers and must stay alive until the coroutine has ended.
QCoro::Task<> passGate(WorkspaceSessions* sessions, RunContext context, GateProbe* probe)
{
    // No test awaits the launched task, so an exception has to be turned into a probe value here
    // to reach the assertions.
    try {
        co_await sessions->waitForResume(context);
        probe->exit = GateExit::passed;
    } catch (const Cancelled&) {
        probe->exit = GateExit::cancelled;
    } catch (...) {
        probe->exit = GateExit::failed;
    }
}

// A run whose reply is streaming: a model request in flight and text received.
RunContext streamingRun(SessionTestHome& home, const QString& text = QStringLiteral("已收到的"))
{
    RunContext context = home.start();
    // This token marks the request in flight. Rows of the pausing table reset it to put the run
    // between requests, where pause() answers stopInstead unless a collaboration or a continuation
    // is going on.
    context.session->modelRequest.token = CancellationToken();
    context.session->modelRequest.respondingModel = QStringLiteral("model-a");
    StreamFrame frame;
    frame.streamingText = text;
    home.sessions().of(context).setRunFrame(frame);
    return context;
}

TEST(PauseGate, ResumingWakesEveryTaskAtTheGate)
{
    SessionTestHome home;
    RunContext context = streamingRun(home);
    ASSERT_EQ(home.sessions().of(context).pause(), WorkspaceSessions::PauseOutcome::paused);

    // Two tasks of the run reach the gate: the later one must not strand the earlier.
    GateProbe first, second;
    async::launch(passGate(&home.sessions(), context, &first));
    async::launch(passGate(&home.sessions(), context, &second));
    home.spin();
    // The spin before this gives a task that was not held the chance to leave, so waiting is a
    // real result and not just the probe's initial value.
    EXPECT_EQ(first.exit, GateExit::waiting);
    EXPECT_EQ(second.exit, GateExit::waiting);

    home.sessions().of(context).resume();
    home.spin();
    EXPECT_EQ(first.exit, GateExit::passed);
    EXPECT_EQ(second.exit, GateExit::passed);
    // The gate has to be back in its unpaused state too: no waiter is left over for a later pause,
    // and at, which is set only during a pause, is empty.
    EXPECT_TRUE(context.session->pauseGate.waiters.isEmpty());
    EXPECT_FALSE(context.session->pauseGate.at);
}

// Each row holds a task at the gate and then ends the wait in one way. Cancelling must wake the
// task without any resume(), and it wins over a resume() that follows. Closing the run uncancelled
// lets the task pass.
TEST(PauseGate, NoWayOutOfARunLeavesATaskAtTheGate)
{
    struct Row {
        const char* name;
        std::function<void(SessionTestHome&, RunContext&)> end;
        GateExit expected;
    };
    const Row rows[] = {
        {"cancelled without resuming", [](SessionTestHome&, RunContext& c) { c.cancellation.cancel(); },
         GateExit::cancelled},
        {"resumed after cancelling",
         [](SessionTestHome& h, RunContext& c) {
             // The waiting coroutine has its own copy of the context, so this cancel reaches it
             // only because copies share the cancellation state.
             c.cancellation.cancel();
             h.sessions().of(c).resume();
         },
         GateExit::cancelled},
        {"closed as the run ends", [](SessionTestHome& h, RunContext& c) { h.sessions().close(c, false); },
         GateExit::passed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionTestHome home;
        RunContext context = streamingRun(home);
        ASSERT_EQ(home.sessions().of(context).pause(), WorkspaceSessions::PauseOutcome::paused);
        GateProbe probe;
        async::launch(passGate(&home.sessions(), context, &probe));
        home.spin();
        // Without this check the row that expects passed would also succeed if the gate had never
        // held the task.
        ASSERT_EQ(probe.exit, GateExit::waiting);
        row.end(home, context);
        home.spin();
        EXPECT_EQ(probe.exit, row.expected);
    }
}

TEST(PauseGate, AnUnpausedGateLetsThroughAndACancelledOneRefuses)
{
    SessionTestHome home;
    RunContext context = streamingRun(home);
    GateProbe open;
    // No spin follows: with the gate open the coroutine runs to its end inside launch(), so the
    // probe can be read at once. The refused case below relies on the same.
    async::launch(passGate(&home.sessions(), context, &open));
    EXPECT_EQ(open.exit, GateExit::passed);

    context.cancellation.cancel();
    GateProbe refused;
    async::launch(passGate(&home.sessions(), context, &refused));
    EXPECT_EQ(refused.exit, GateExit::cancelled);
}

TEST(PauseGate, PausingHoldsOnlyWhereTheRunCanWaitSafely)
{
    using Outcome = WorkspaceSessions::PauseOutcome;
    struct Row {
        const char* name;
        std::function<void(SessionTestHome&, RunContext&)> setup;
        Outcome expected;
        // Whether the gate holds a snapshot of the partial reply afterwards. This is separate from
        // being paused: a continuation is paused without one.
        bool snapshot;
    };
    const Row rows[] = {
        {"a reply streams", [](SessionTestHome&, RunContext&) {}, Outcome::paused, true},
        {"already paused",
         [](SessionTestHome& h, RunContext& c) { h.sessions().of(c).pause(); }, Outcome::unchanged, true},
        {"no live task", [](SessionTestHome&, RunContext& c) { c.session->active.reset(); }, Outcome::unchanged,
         false},
        {"a stopped task", [](SessionTestHome&, RunContext& c) { c.cancellation.cancel(); }, Outcome::unchanged,
         false},
        {"between model requests", [](SessionTestHome&, RunContext& c) { c.session->modelRequest.token.reset(); },
         Outcome::stopInstead, false},
        {"between requests of a working collaboration",
         [](SessionTestHome& h, RunContext& c) {
             // The same state as the row above, which gives stopInstead. Only the conversation's
             // place among the collaborating chats turns it into paused.
             c.session->modelRequest.token.reset();
             h.workspace->composer().setCollaboratingChats({c.conversationId});
         },
         Outcome::paused, true},
        {"a reply continuation",
         [](SessionTestHome&, RunContext& c) {
             c.session->modelRequest.token.reset();
             c.session->continuingID = QUuid::createUuid();
         },
         Outcome::paused, false},
        {"an approval card is open",
         [](SessionTestHome&, RunContext& c) {
             // The request token from streamingRun() is still set here and in the tool rows below,
             // so each of them shows its own obstacle overriding a streaming reply.
             c.session->approval = Approval{QUuid::createUuid(), QStringLiteral("运行命令"), QStringLiteral("ls"),
                                            QStringLiteral("terminal"), false, false};
         },
         Outcome::stopInstead, false},
        {"a tool runs",
         [](SessionTestHome& h, RunContext& c) {
             ChatOperation operation;
             operation.id = QUuid::createUuid();
             h.sessions().of(c).setRunOperation(operation);
         },
         Outcome::stopInstead, false},
        {"a tool call's arguments stream",
         [](SessionTestHome& h, RunContext& c) {
             // Starts from the current frame so that the received text stays and only the tool
             // progress differs from the row that pauses.
             StreamFrame frame = c.session->frame;
             frame.toolProgress = ReplyProgress(ReplyProgress::Preparing{QStringLiteral("write_text_file"), 10});
             h.sessions().of(c).setRunFrame(frame);
         },
         Outcome::stopInstead, false},
        {"the run record is gone",
         [](SessionTestHome& h, RunContext&) { h.workspace->modifyHistory([](History& history) { history.runs.clear(); }); },
         Outcome::stopInstead, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionTestHome home;
        RunContext context = streamingRun(home);
        row.setup(home, context);
        EXPECT_EQ(home.sessions().of(context).pause(), row.expected);
        // unchanged covers two states, and the snapshot column tells them apart: "already paused"
        // has unchanged with true, so at must be set, while "no live task" has unchanged with
        // false, so it must be empty.
        const bool paused = row.expected == Outcome::paused || (row.expected == Outcome::unchanged && row.snapshot);
        EXPECT_EQ(context.session->pauseGate.at.has_value(), paused);
        EXPECT_EQ(context.session->pauseGate.snapshot.has_value(), row.snapshot);
    }
}

TEST(PauseGate, APausedReplyIsSavedAsCutOffButNeverShown)
{
    SessionTestHome home;
    // The reasoning part is there to be dropped: the saved message below holds only the text after
    // the closing tag.
    RunContext context = streamingRun(home, QStringLiteral("<think>先想想</think>答案的前半"));
    context.session->takingTask = QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                              {QStringLiteral("name"), QStringLiteral("写手")}};
    ASSERT_EQ(home.sessions().of(context).pause(), WorkspaceSessions::PauseOutcome::paused);
    // Pausing itself starts the save, so the write has to finish before the file is read back.
    home.settledWrites();

    const Conversation* shown = home.workspace->history().conversation(context.conversationId);
    ASSERT_TRUE(shown);
    // The partial reply goes into the file only. The history in memory stays without it, since the
    // reply may still go on after a resume.
    EXPECT_TRUE(shown->messages.isEmpty());

    const History stored = home.storedHistory();
    const Conversation* saved = stored.conversation(context.conversationId);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->messages.size(), 1);
    const Message& partial = saved->messages.first();
    EXPECT_FALSE(partial.fromUser);
    EXPECT_EQ(partial.text, QStringLiteral("答案的前半"));
    EXPECT_EQ(partial.interrupted, true);
    EXPECT_EQ(partial.model, QStringLiteral("model-a"));
    EXPECT_EQ(partial.runID, context.runId);
    EXPECT_EQ(partial.speaker(), QStringLiteral("写手"));
    EXPECT_EQ(partial.speakerID(), context.session->speakerID());

    // Resumed, the next save no longer carries it.
    home.sessions().of(context).resume();
    async::runBlocking(home.workspace->persist());
    home.settledWrites();
    EXPECT_TRUE(home.storedHistory().conversation(context.conversationId)->messages.isEmpty());
}

}  // namespace
