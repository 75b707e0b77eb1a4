/*
 * Drives a Workspace through live runs, on a clock the tests advance by hand and a disk writer
 * that records each history file. LiveHome puts a run in the history and opens a session for it;
 * the RunContext it returns is the key the tests then use to stage frames, ask for approvals,
 * steer and close. Expectations look at three places: the run's own session, the session shown for
 * the selected conversation, and the history in memory or on disk. Two kinds of draining keep
 * checks in order: the member waits for disk writes, the free function turns the Qt event loop so
 * that waiting coroutines can finish.
 */
#include "WorkspaceTestSupport.h"
#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "store/ComposerContext.h"
#include "store/HistoryDiskWriter.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <atomic>
#include <mutex>
#include <gtest/gtest.h>

using namespace storetest;
using namespace std::chrono_literals;

namespace {

// A workspace over a writer that counts the history files it writes.
struct LiveHome : WorkspaceHome {
    // The writer's callback raises this count, and the constructor sets it back to zero once the
    // writes of opening have ended, so a test sees the saves made after its setup.
    std::atomic<int> writes{0};
    std::mutex lock;
    QList<QByteArray> files;  // the bytes of each history file written
    // Each file really reaches the disk, but only the history path is recorded. The drain file
    // therefore passes through the same writer without changing the count or the list.
    HistoryDiskWriter writer{[this](const QString& path, const QByteArray& bytes) {
        atomicfile::write(path, bytes);
        if (path == historyPath()) {
            std::lock_guard guard(lock);
            files.append(bytes);
            ++writes;
        }
    }};
    // Declared after the writer, so it is destroyed first: the environment hands the workspace a
    // bare pointer to that writer, which has to stay valid as long as the workspace exists.
    std::unique_ptr<Workspace> workspace;

    LiveHome()
    {
        WorkspaceEnvironment env = environment();
        // The environment must carry the recording writer before the workspace opens, or saves
        // would go past the counter.
        env.writer = &writer;
        workspace = open(env);
        drain();
        // Reset after the drain, not before it: a save submitted while opening could otherwise
        // land later and be counted as the test's own.
        writes = 0;
        files.clear();
    }
    // Waits until every write submitted so far has ended.
    void drain() { writer.write(History(), home.path() + QStringLiteral("/drain.json")); }
    QList<QByteArray> written()
    {
        // Returns a copy made under the lock, so the caller can decode the files at leisure while
        // the callback goes on appending.
        std::lock_guard guard(lock);
        return files;
    }
    WorkspaceSessions& sessions() { return workspace->sessions(); }

    // A conversation with a running run record; returns (conversation, run).
    std::pair<QUuid, QUuid> addRun(const QString& title)
    {
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.title = title;
        Run run = Run::make(conversation.id, title, runstatus::running);
        // Both records go in within one modification, at the front of their lists, so the run is
        // never in the history without the conversation it names.
        workspace->modifyHistory([&](History& history) {
            history.conversations.prepend(conversation);
            history.runs.prepend(run);
        });
        return {conversation.id, run.id};
    }
    // Stores the records first and then opens a session for the same two ids, so the returned
    // context can be matched against the stored run. With alwaysAsk set, full access does not
    // answer the run's approvals.
    RunContext start(const QString& title, bool alwaysAsk = false)
    {
        const auto [conversation, run] = addRun(title);
        return sessions().open(conversation, run, alwaysAsk, true);
    }
    // The count is read after the drain, so a save that was submitted but not yet written is
    // included.
    int settledWrites()
    {
        drain();
        return writes;
    }
};

// Gives the event loop several turns, so that work posted during one turn can run in the next.
// Inside LiveHome this name is hidden by the member that waits for the writer; tests use both, and
// they are not interchangeable.
void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A frame holds the whole text so far, not the newest piece: "ab" followed by "abc" means one more
// letter. The fixed token time leaves the text as the one difference between two such frames.
StreamFrame textFrame(const QString& text)
{
    StreamFrame frame;
    frame.streamingText = text;
    frame.lastTextTokenAt = Timestamp{1};
    return frame;
}

// A model reply streaming one word every 10 ms into its own session.
QCoro::Task<> streamWords(WorkspaceSessions* sessions, RunContext context, QString word, int count)
{
    // The frame lives across the rounds, so each staging carries all words up to then. Context and
    // word are taken by value because the coroutine keeps running after launch returns; the
    // sessions pointer must outlive it.
    StreamFrame frame;
    for (int i = 0; i < count; ++i) {
        co_await async::sleep(10ms, context.cancellation);
        frame.streamingText += word;
        frame.lastTextTokenAt = Timestamp::now();
        sessions->of(context).stageStreamFrame(frame, false);
    }
}

TEST(LiveSessions, TwoRunsStreamIntoTheirOwnSessions)
{
    LiveHome home;
    RunContext a = home.start(QStringLiteral("甲"));
    RunContext b = home.start(QStringLiteral("乙"));
    home.workspace->setSelected(a.conversationId);
    async::launch(streamWords(&home.sessions(), a, QStringLiteral("甲"), 10));
    async::launch(streamWords(&home.sessions(), b, QStringLiteral("乙"), 10));
    home.clock.advance(100);
    // The ten words fall at 10, 20 and so on to 100 ms. One further cadence of 32 ms lets a frame
    // still waiting after the last word be published.
    home.clock.advance(32);

    EXPECT_EQ(a.session->frame.streamingText, QString(10, QChar(u'甲')));
    EXPECT_EQ(b.session->frame.streamingText, QString(10, QChar(u'乙')));
    // Only the shown conversation reaches the window.
    EXPECT_EQ(home.sessions().streamFrame().streamingText, a.session->frame.streamingText);
    home.workspace->setSelected(b.conversationId);
    EXPECT_EQ(home.sessions().streamFrame().streamingText, b.session->frame.streamingText);

    // An operation written for the hidden run stays in its session.
    ChatOperation step;
    // At this point the second conversation is selected, so the step goes into a session that is
    // not shown. It becomes the current operation when the first conversation is selected again,
    // without being written a second time.
    step.id = QUuid::createUuid();
    step.title = QStringLiteral("读取文件");
    home.sessions().of(a).setRunOperation(step);
    EXPECT_FALSE(home.sessions().currentOperation());
    EXPECT_EQ(home.sessions().of(a).runOperation(), step);
    home.workspace->setSelected(a.conversationId);
    EXPECT_EQ(home.sessions().currentOperation(), step);
}

TEST(LiveSessions, RoutingFallsBackToTheProjectedSession)
{
    LiveHome home;
    // No live run: the idle session answers.
    EXPECT_FALSE(home.sessions().shown().currentRun());
    // Compares addresses, not contents: the answer has to be the router's idle session itself.
    EXPECT_EQ(&home.sessions().shown().session(), &home.sessions().router().idle());

    RunContext first = home.start(QStringLiteral("一"));
    RunContext second = home.start(QStringLiteral("二"));
    // Nothing selected: the oldest live run is shown.
    EXPECT_EQ(home.sessions().shown().currentRun(), first.runId);
    // A conversation without a live run selected: still the oldest live one.
    home.workspace->setSelected(QUuid::createUuid());
    EXPECT_EQ(home.sessions().shown().currentRun(), first.runId);
    EXPECT_EQ(home.sessions().of(second).currentRun(), second.runId);

    // A context of another Workspace is never written through.
    LiveHome other;
    RunContext foreign = other.start(QStringLiteral("外"));
    // The foreign run has a session in the other workspace, yet asking here yields this
    // workspace's projected run, the oldest live one.
    EXPECT_EQ(home.sessions().of(foreign).currentRun(), first.runId);

    // Closing the oldest run stamps its stored record as finished and moves the projection on to
    // the second run.
    home.sessions().close(first, true);
    EXPECT_EQ(home.sessions().shown().currentRun(), second.runId);
    EXPECT_TRUE(home.workspace->history().run(first.runId)->finishedAt);
    // A late write of the ended run reaches no other conversation's session.
    home.sessions().of(first).setStreamingText(QStringLiteral("迟到的文字"));
    EXPECT_TRUE(second.session->frame.streamingText.isEmpty());
    EXPECT_TRUE(home.sessions().streamFrame().streamingText.isEmpty());
    EXPECT_FALSE(home.sessions().of(first).currentRun());

    // The last run to end stays on screen as the idle session.
    home.sessions().of(second).setStreamingText(QStringLiteral("最后的回答"));
    home.sessions().close(second, true);
    EXPECT_TRUE(home.sessions().router().isEmpty());
    // The ended run's session object itself becomes the idle one, which is why the last answer
    // remains readable and why the context's session pointer can still be compared after the
    // close.
    EXPECT_EQ(&home.sessions().router().idle(), second.session);
    EXPECT_FALSE(home.sessions().shown().currentRun());
}

// Publications are counted through the signal, and the clock moves by hand, so each expectation
// can sit exactly one millisecond before or on the 32 ms limit.
TEST(LiveSessions, FramesCoalesceToTheCadenceAndSignalsPublishAtOnce)
{
    LiveHome home;
    RunContext run = home.start(QStringLiteral("帧"));
    home.workspace->setSelected(run.conversationId);
    QSignalSpy published(&home.sessions(), &WorkspaceSessions::streamFrameChanged);

    // The first answer token is shown at once.
    home.sessions().of(run).stageStreamFrame(textFrame(QStringLiteral("a")), false);
    EXPECT_EQ(published.count(), 1);
    // Later tokens within 32 ms make one publication, of the newest frame.
    home.sessions().of(run).stageStreamFrame(textFrame(QStringLiteral("ab")), false);
    home.clock.advance(10);
    home.sessions().of(run).stageStreamFrame(textFrame(QStringLiteral("abc")), false);
    home.sessions().of(run).stageStreamFrame(textFrame(QStringLiteral("abcd")), false);
    home.clock.advance(21);
    // 10 + 21 = 31 ms have passed since the first publication, one short of the cadence. The
    // stagings made at 10 ms did not restart the wait, and the shown text is still the first one.
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(home.sessions().streamFrame().streamingText, QStringLiteral("a"));
    home.clock.advance(1);
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(home.sessions().streamFrame().streamingText, QStringLiteral("abcd"));
    // Nothing is staged any more, so no timer may stay behind to publish again.
    EXPECT_EQ(home.clock.pendingTimers(), 0);

    // Each row changes a frame in one way that must be published without waiting. The withdraw
    // flag is handed to the staging call as its second argument.
    struct Immediate {
        const char* name;
        std::function<void(StreamFrame&)> change;
        bool withdraw = false;
    };
    const QList<Immediate> cases{
        {"firstReasoning", [](StreamFrame& f) { f.liveReasoning = QStringLiteral("想"); }},
        {"firstNote", [](StreamFrame& f) { f.liveNote = QStringLiteral("备注"); }},
        {"newPreviewFile",
         [](StreamFrame& f) {
             OperationCodePreview preview;
             preview.fileName = QStringLiteral("a.txt");
             preview.filePath = QStringLiteral("/w/a.txt");
             f.preparingCodePreview = preview;
         }},
        {"withdrawnPreview", [](StreamFrame& f) { f.streamingText += QStringLiteral("!"); }, true},
    };
    // One frame is carried through all rows, so changes add up: the note row already holds the
    // reasoning, and only the note is new. The clock stands still meanwhile, so no row can pass
    // merely because the cadence has run out.
    StreamFrame frame = home.sessions().streamFrame();
    for (const Immediate& row : cases) {
        SCOPED_TRACE(row.name);
        const int before = int(published.count());
        row.change(frame);
        home.sessions().of(run).stageStreamFrame(frame, row.withdraw);
        EXPECT_EQ(published.count(), before + 1);
        EXPECT_EQ(home.sessions().streamFrame(), frame);
        EXPECT_EQ(home.clock.pendingTimers(), 0);
    }

    // A direct write applies the staged frame first; it does not come back later.
    home.sessions().of(run).stageStreamFrame(textFrame(QStringLiteral("staged")), false);
    // The clock has not moved since the last publication, so the staged text is still waiting
    // here. If the direct write left it pending, the 100 ms below would bring "staged" back over
    // "direct".
    home.sessions().of(run).setStreamingText(QStringLiteral("direct"));
    home.clock.advance(100);
    EXPECT_EQ(home.sessions().streamFrame().streamingText, QStringLiteral("direct"));
}

TEST(LiveSessions, AFrameStagedOnceTheCadenceOpensIsPublishedAtOnce)
{
    LiveHome home;
    RunContext run = home.start(QStringLiteral("帧"));
    home.workspace->setSelected(run.conversationId);
    QSignalSpy published(&home.sessions(), &WorkspaceSessions::streamFrameChanged);
    home.sessions().of(run).stageStreamFrame(textFrame(QStringLiteral("a")), false);
    ASSERT_EQ(published.count(), 1);

    // Most of the cadence has passed since the last publication: no wait.
    home.clock.advance(24);
    home.sessions().of(run).stageStreamFrame(textFrame(QStringLiteral("ab")), false);
    // 24 ms is less than the 32 ms cadence, but near enough to its end that the frame goes out at
    // once and no timer is set. That publication starts the next wait.
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(home.sessions().streamFrame().streamingText, QStringLiteral("ab"));
    EXPECT_EQ(home.clock.pendingTimers(), 0);

    // Sooner, it waits for 32 ms after that publication, not after the staging.
    home.clock.advance(10);
    home.sessions().of(run).stageStreamFrame(textFrame(QStringLiteral("abc")), false);
    // The frame was staged 10 ms after the second publication. At 10 + 21 = 31 ms it is still
    // held, and at 32 ms it goes out; counting from the staging would have made it 42 ms.
    EXPECT_EQ(published.count(), 2);
    home.clock.advance(21);
    EXPECT_EQ(published.count(), 2);
    home.clock.advance(1);
    EXPECT_EQ(published.count(), 3);
    EXPECT_EQ(home.sessions().streamFrame().streamingText, QStringLiteral("abc"));
    EXPECT_EQ(home.clock.pendingTimers(), 0);
}

TEST(LiveSessions, LiveTraceReachesTheFileAtMostEveryFiveSeconds)
{
    LiveHome home;
    RunContext run = home.start(QStringLiteral("思考"));
    StreamFrame frame;
    // 751 steps of 16 ms make about 12 seconds of steady reasoning, long enough for a second save
    // and too short for a fourth.
    for (qint64 ms = 0; ms <= 12000; ms += 16) {
        frame.liveReasoning += QStringLiteral("想");
        home.sessions().of(run).stageStreamFrame(frame, false);
        home.clock.advance(16);
        // Writes go one at a time, so a write of another file waits for the
        // saves submitted so far: they are never coalesced across windows.
        if (ms % 496 == 0)
            home.drain();
    }
    // Lets the last submitted save end before the recorded files are read.
    home.drain();
    // Each save stamps the run's trace time with the moment it was made.
    QList<double> saves;
    for (const QByteArray& bytes : home.written()) {
        const History written = historydocument::decode(bytes);
        // The leading colons are needed in a test body: it belongs to a class derived from
        // testing::Test, whose own member Run would hide the store's type.
        const ::Run* stored = written.run(run.runId);
        if (stored && stored->traceUpdatedAt)
            saves.append(stored->traceUpdatedAt->seconds);
    }
    ASSERT_GE(saves.size(), 2);
    // Saves at least 5 s apart fit at most three times into 12 s, for example at 0, 5 and 10 s.
    EXPECT_LE(saves.size(), 3);
    for (qsizetype i = 1; i < saves.size(); ++i)
        EXPECT_GE(saves[i] - saves[i - 1], 5.0);

    const History stored = home.storedHistory();
    ASSERT_TRUE(stored.run(run.runId)->thought);
    EXPECT_TRUE(stored.run(run.runId)->thought->startsWith(QStringLiteral("想想")));
    // A live save writes a projection; the run in memory is untouched.
    EXPECT_FALSE(home.workspace->history().run(run.runId)->thought);

    // A new file's preview saves at once, even within the five seconds.
    const qsizetype before = home.written().size();
    // The writer was drained and the list measured just before, so the one file more that is
    // expected below can come only from this preview.
    OperationCodePreview preview;
    preview.fileName = QStringLiteral("b.txt");
    preview.filePath = QStringLiteral("/w/b.txt");
    frame.preparingCodePreview = preview;
    home.sessions().of(run).stageStreamFrame(frame, false);
    home.drain();
    EXPECT_EQ(home.written().size(), before + 1);
}

TEST(LiveSessions, PlainAnswerTextIsNeverSavedLive)
{
    LiveHome home;
    RunContext run = home.start(QStringLiteral("回答"));
    // 500 steps of 32 ms are 16 seconds, more than three of the five-second windows that save a
    // reasoning trace. Answer text alone must use none of them, though each letter still reaches
    // the shown frame.
    for (int i = 0; i < 500; ++i) {
        home.sessions().of(run).stageStreamFrame(textFrame(QString(i + 1, QLatin1Char('a'))), false);
        home.clock.advance(32);
    }
    EXPECT_EQ(home.settledWrites(), 0);
    EXPECT_EQ(home.sessions().streamFrame().streamingText.size(), 500);
}

TEST(LiveSessions, SnapshotsFoldLiveRunsAndPausedRepliesOnly)
{
    LiveHome home;
    RunContext live = home.start(QStringLiteral("进行中"));
    RunContext finished = home.start(QStringLiteral("已结束"));
    // Marks the run finished in the history while its session stays open, so the snapshot has to
    // go by the stored finish time and not by whether a session exists.
    home.workspace->modifyHistory([&](History& history) { history.run(finished.runId)->finishedAt = Timestamp{5}; });
    home.sessions().of(live).setLiveReasoning(QStringLiteral("进行中的思考"));
    home.sessions().of(finished).setLiveReasoning(QStringLiteral("不该保存"));
    Message partial = Message::make(false, QStringLiteral("写到一半"));
    // The paused reply is kept as JSON beside its conversation id. The snapshot turns it back into
    // a message and puts it last in that conversation.
    live.session->pauseGate.snapshot = ConversationSession::PausedSnapshot{live.conversationId, partial.toJson()};

    // The folding happens in the returned copy. The history in memory keeps its empty message
    // list, so taking a snapshot does not add the half-written reply to the conversation.
    const History snapshot = home.workspace->historySnapshot();
    EXPECT_EQ(snapshot.run(live.runId)->thought, QStringLiteral("进行中的思考"));
    EXPECT_FALSE(snapshot.run(finished.runId)->thought);
    EXPECT_EQ(snapshot.conversation(live.conversationId)->messages.last().text, QStringLiteral("写到一半"));
    EXPECT_TRUE(home.workspace->history().conversation(live.conversationId)->messages.isEmpty());

    // Stopping a run keeps what it streamed in the stored run.
    home.sessions().close(live, false);
    EXPECT_EQ(home.workspace->history().run(live.runId)->thought, QStringLiteral("进行中的思考"));
}

// Tells three states apart: an answer, a cancellation, or neither while the coroutine still waits.
// The coroutine writes through a pointer, so the object must live until the wait has ended.
struct Waiter {
    std::optional<bool> answer;
    bool cancelled = false;
};

QCoro::Task<> awaitApproval(WorkspaceSessions* sessions, RunContext context, Approval approval, Waiter* waiter)
{
    try {
        // Suspends until the card is answered or the run is stopped or closed. Cancellation
        // arrives as an exception, caught here so that it is recorded and does not leave the
        // launched coroutine.
        waiter->answer = co_await sessions->requestApproval(context, approval);
    } catch (const Cancelled&) {
        waiter->cancelled = true;
    }
}

// Each card gets a fresh id, because answers are matched by id. An explicit choice marks a card
// that full access must leave to the user.
Approval card(const QString& action, bool explicitChoice = false)
{
    Approval approval;
    approval.id = QUuid::createUuid();
    approval.action = action;
    approval.target = QStringLiteral("/w");
    approval.icon = QStringLiteral("terminal");
    approval.explicitChoice = explicitChoice;
    return approval;
}

TEST(LiveSessions, ApprovalsReachTheRunThatWaits)
{
    LiveHome home;
    RunContext a = home.start(QStringLiteral("甲"));
    RunContext b = home.start(QStringLiteral("乙"));
    home.workspace->setSelected(a.conversationId);
    Waiter wa, wb;
    const Approval cardA = card(QStringLiteral("运行命令"));
    const Approval cardB = card(QStringLiteral("写入文件"));
    async::launch(awaitApproval(&home.sessions(), a, cardA, &wa));
    async::launch(awaitApproval(&home.sessions(), b, cardB, &wb));
    EXPECT_EQ(home.sessions().shown().approval(), cardA);

    // The card of the conversation not shown is answered.
    home.sessions().shownForUser().resolve(true, cardB.id);
    drain();
    // The call was made through the shown conversation, the first one, yet the card id led to the
    // second run. The first card remains open and shown.
    EXPECT_EQ(wb.answer, true);
    EXPECT_FALSE(wa.answer);
    EXPECT_EQ(home.sessions().shown().approval(), cardA);
    EXPECT_FALSE(home.sessions().of(b).approval());

    // A second answer of the same card, or one of no live card, does nothing.
    home.sessions().shownForUser().resolve(false, cardB.id);
    home.sessions().shownForUser().resolve(false, QUuid::createUuid());
    drain();
    // The repeated answer was a refusal, so a second delivery would have turned this into false.
    EXPECT_EQ(wb.answer, true);
    EXPECT_FALSE(wa.answer);

    home.sessions().shownForUser().resolve(false, cardA.id);
    drain();
    EXPECT_EQ(wa.answer, false);
}

// Three runs wait at once: an ordinary card, a card that needs an explicit choice, and an ordinary
// card in a run opened with alwaysAsk. Raising the access answers just the first, and neither of
// the two exemptions needs the other.
TEST(LiveSessions, FullAccessAnswersOnlyOrdinaryApprovals)
{
    LiveHome home;
    RunContext ordinary = home.start(QStringLiteral("普通"));
    RunContext explicitRun = home.start(QStringLiteral("明确"));
    RunContext alwaysAsk = home.start(QStringLiteral("每次"), true);
    Waiter wo, we, wa;
    async::launch(awaitApproval(&home.sessions(), ordinary, card(QStringLiteral("运行命令")), &wo));
    async::launch(awaitApproval(&home.sessions(), explicitRun, card(QStringLiteral("登录"), true), &we));
    async::launch(awaitApproval(&home.sessions(), alwaysAsk, card(QStringLiteral("写入")), &wa));

    // Scoped access must answer nothing, which shows that it is the step to full access that
    // releases the ordinary card.
    home.workspace->setAccess(Access::scoped);
    drain();
    EXPECT_FALSE(wo.answer);
    home.workspace->setAccess(Access::full);
    drain();
    EXPECT_EQ(wo.answer, true);
    EXPECT_FALSE(we.answer);
    EXPECT_FALSE(wa.answer);
    EXPECT_TRUE(home.sessions().of(explicitRun).approval());
    EXPECT_TRUE(home.sessions().of(alwaysAsk).approval());

    // The cards still open end with their runs.
    home.sessions().close(explicitRun, false);
    // Closing also ends both coroutines while the waiters they point to still exist.
    home.sessions().close(alwaysAsk, false);
    drain();
    EXPECT_TRUE(we.cancelled);
    EXPECT_TRUE(wa.cancelled);
}

TEST(LiveSessions, AStopDuringAnApprovalWaitEndsItWithCancellation)
{
    LiveHome home;
    RunContext run = home.start(QStringLiteral("停止"));
    Waiter waiter;
    const Approval approval = card(QStringLiteral("删除文件"));
    async::launch(awaitApproval(&home.sessions(), run, approval, &waiter));
    EXPECT_EQ(home.sessions().of(run).approval(), approval);
    run.cancellation.cancel();
    drain();
    EXPECT_TRUE(waiter.cancelled);
    EXPECT_FALSE(waiter.answer);
    // The run is cancelled but not closed. Even so the card is withdrawn, the pending reply slot
    // is empty and no steering is accepted, so a late answer has nothing left to reach.
    EXPECT_FALSE(home.sessions().of(run).approval());
    EXPECT_FALSE(run.session->reply);
    EXPECT_FALSE(home.sessions().of(run).canSteer());

    // A run that ends while it waits wakes too.
    RunContext other = home.start(QStringLiteral("结束"));
    Waiter ended;
    async::launch(awaitApproval(&home.sessions(), other, card(QStringLiteral("写入")), &ended));
    home.sessions().close(other, false);
    drain();
    EXPECT_TRUE(ended.cancelled);
}

TEST(LiveSessions, SteeringIsTakenInAtTheNextRound)
{
    LiveHome home;
    RunContext run = home.start(QStringLiteral("转向"));
    home.workspace->setSelected(run.conversationId);
    EXPECT_TRUE(home.sessions().of(run).canSteer());
    EXPECT_TRUE(home.sessions().deliverSteer(run.conversationId, Message::make(true, QStringLiteral("补充一"))));
    EXPECT_TRUE(home.sessions().deliverSteer(run.conversationId, Message::make(true, QStringLiteral("补充二"))));
    // The check reports the waiting messages by throwing but does not take them: both are still
    // there for take() on the next line, and once they are taken the same check passes.
    EXPECT_THROW(home.sessions().checkActionBoundary(run), TurnRedirected);
    EXPECT_EQ(run.session->steering.take().size(), 2);
    EXPECT_NO_THROW(home.sessions().checkActionBoundary(run));
    run.cancellation.cancel();
    // Cancellation stops the run at the boundary even with no steering waiting.
    EXPECT_THROW(home.sessions().checkActionBoundary(run), Cancelled);
    EXPECT_FALSE(home.sessions().deliverSteer(QUuid::createUuid(), Message::make(true, QStringLiteral("无"))));
}

TEST(ComposerContextTest, ChipsAndLoadsArePerConversation)
{
    LiveHome home;
    ComposerContext& composer = home.workspace->composer();
    // No selection is a draft of its own, kept under nullopt. Its chip must neither show up in the
    // chat selected next nor vanish when that chat's chips are cleared.
    home.workspace->setSelected(std::nullopt);
    composer.addContextChip(ComposerContextChip::gitDiff());
    const QUuid chat = QUuid::createUuid();
    home.workspace->setSelected(chat);
    EXPECT_TRUE(composer.contextChips().isEmpty());
    // A line cited again (its text changed) replaces the stale chip in place.
    composer.addContextChip(ComposerContextChip::codeAnchor({QStringLiteral("a"), 3, QStringLiteral("old")}));
    composer.addContextChip(ComposerContextChip::changedFiles());
    composer.addContextChip(ComposerContextChip::codeAnchor({QStringLiteral("a"), 3, QStringLiteral("new")}));
    ASSERT_EQ(composer.contextChips().size(), 2);
    EXPECT_EQ(composer.contextChips()[0].anchor.text, QStringLiteral("new"));
    composer.removeContextChip(QStringLiteral("changes"));
    EXPECT_EQ(composer.contextChips().size(), 1);
    composer.setContextChips({});
    // Setting an empty list removes the conversation's entry altogether, so drafts do not pile up
    // for chats without chips.
    EXPECT_FALSE(composer.contextDrafts().contains(chat));
    EXPECT_TRUE(composer.contextDrafts().contains(std::nullopt));

    composer.setAttachmentLoads({chat});
    EXPECT_TRUE(composer.loadingAttachments());
    home.workspace->setSelected(std::nullopt);
    EXPECT_FALSE(composer.loadingAttachments());

    ChatImageReference image;
    image.id = QUuid::createUuid();
    image.format = ChatImageReference::Format::jpg;
    // The file name is the id in upper case without braces, which matters where file names are
    // case sensitive.
    EXPECT_EQ(composer.imagePath(image), home.appFolder() + QStringLiteral("/chat-images/")
                                             + image.id.toString(QUuid::WithoutBraces).toUpper()
                                             + QStringLiteral(".jpg"));
}

TEST(LiveSessions, InspectorItemsOfTheShownConversationsRuns)
{
    LiveHome home;
    struct Seen {
        QList<ChatOperation> operations;
        std::optional<ChatOperation> current;
        std::optional<OperationCodePreview> preparing;
    } seen;
    // One item per operation with a file, as the inspector's builder would give.
    home.sessions().setInspectorItemsBuilder([&seen](const QList<ChatOperation>& operations,
                                                     const std::optional<ChatOperation>& current,
                                                     const std::optional<OperationCodePreview>& preparing,
                                                     const std::optional<QUrl>&) {
        seen = {operations, current, preparing};
        QList<InspectorFileItem> items;
        for (const ChatOperation& operation : operations) {
            InspectorFileItem item;
            // Both optionals are dereferenced unchecked, so every operation that reaches this
            // builder needs a code preview with a path; the operations made below all have one.
            item.filePath = *operation.codePreview->filePath;
            item.url = QUrl::fromLocalFile(item.filePath);
            items.append(item);
        }
        return items;
    });
    auto written = [](const QString& path) {
        ChatOperation operation;
        operation.id = QUuid::createUuid();
        operation.codePreview = OperationCodePreview();
        operation.codePreview->filePath = path;
        return operation;
    };
    RunContext run = home.start(QStringLiteral("检查"));
    home.workspace->modifyHistory([&](History& history) {
        history.run(run.runId)->operations = QList<ChatOperation>{written(QStringLiteral("/w/a.txt")),
                                                                  written(QStringLiteral("/w/b.txt"))};
        OutputFile delivered;
        delivered.id = QUuid::createUuid();
        delivered.runID = run.runId;
        delivered.url = StoredUrl::fromLocalPath(QStringLiteral("/w/x/../a.txt"));
        OutputFile inherited = delivered;
        inherited.id = QUuid::createUuid();
        inherited.url = StoredUrl::fromLocalPath(QStringLiteral("/w/b.txt"));
        inherited.inheritedDelivery = true;
        history.files = {delivered, inherited};
    });
    run.session->drafts.others.append({QStringLiteral("c2"), written(QStringLiteral("/w/c.txt"))});
    // The running operation is handed to the builder as the separate current argument and not in
    // the list. That is why three items come out, a, b and c, and none for d.
    run.session->operation = written(QStringLiteral("/w/d.txt"));

    // A copy of the record as it is now, still running. After the close the record is fetched
    // again, because the call works on the run it is given.
    const ::Run record = *home.workspace->history().run(run.runId);
    EXPECT_TRUE(home.sessions().inspectorItems(record).isEmpty());  // nothing shown
    home.workspace->setSelected(run.conversationId);
    const QList<InspectorFileItem> items = home.sessions().inspectorItems(record);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2].filePath, QStringLiteral("/w/c.txt"));  // the streamed draft follows
    EXPECT_TRUE(seen.current);
    EXPECT_EQ(items[0].recordedOutput, QUrl::fromLocalFile(QStringLiteral("/w/a.txt")));
    EXPECT_FALSE(items[1].recordedOutput);  // delivered only by inheritance

    // Once the run is over only its recorded operations count.
    home.sessions().close(run, true);
    EXPECT_EQ(home.sessions().inspectorItems(*home.workspace->history().run(run.runId)).size(), 2);
    EXPECT_FALSE(seen.current);
    EXPECT_FALSE(seen.preparing);

    // A run of another conversation that no message refers to.
    const auto [otherChat, otherRun] = home.addRun(QStringLiteral("别处"));
    EXPECT_TRUE(home.sessions().inspectorItems(*home.workspace->history().run(otherRun)).isEmpty());
}

TEST(LiveSessions, AFinishedRunsMonitorStaysAMomentUnlessReplaced)
{
    LiveHome home;
    auto monitorOf = [](const RunContext& run) {
        LiveVisualMonitor monitor;
        monitor.conversation = run.conversationId;
        monitor.runID = run.runId;
        monitor.snapshot.appName = QStringLiteral("浏览器");
        return monitor;
    };
    RunContext run = home.start(QStringLiteral("监视"));
    home.sessions().of(run).setLiveVisualMonitor(monitorOf(run));
    home.sessions().close(run, true);
    ConversationSession& idle = home.sessions().router().idle();
    EXPECT_TRUE(idle.monitor.live);
    // 3499 ms keeps the monitor and one more removes it, so the moment is exactly 3500 ms after
    // the close.
    home.clock.advance(3499);
    EXPECT_TRUE(idle.monitor.live);
    home.clock.advance(1);
    EXPECT_FALSE(idle.monitor.live);

    // A newer run's monitor in the same session is left alone.
    RunContext first = home.start(QStringLiteral("一"));
    RunContext keeper = home.start(QStringLiteral("二"));
    home.sessions().of(first).setLiveVisualMonitor(monitorOf(first));
    // Ends the run within its session without closing it, so the session stays routable and can
    // receive another monitor before the first one's time is up.
    home.sessions().of(first).setCurrentRun(std::nullopt);
    LiveVisualMonitor newer = monitorOf(keeper);
    home.sessions().of(first).setLiveVisualMonitor(newer);
    // Goes past the 3500 ms of the first monitor. The clearing due then must notice that the
    // monitor now belongs to another run.
    home.clock.advance(4000);
    EXPECT_EQ(home.sessions().of(first).liveVisualMonitor(), newer);

    // A closed monitor remembers its run; a new current run forgets it.
    home.sessions().of(first).dismissVisualMonitor();
    // The remembered id comes from the monitor that was closed, which names the keeper's run, and
    // not from the session it was shown in.
    EXPECT_EQ(first.session->monitor.dismissedRun, keeper.runId);
    home.sessions().of(first).setCurrentRun(QUuid::createUuid());
    EXPECT_FALSE(first.session->monitor.dismissedRun);
}

TEST(LiveSessions, BaselinesLastOneRunAndTheSameRunKeepsThem)
{
    LiveHome home;
    RunContext run = home.start(QStringLiteral("基线"));
    run.session->baseline(QStringLiteral("/w/a.txt"), QStringLiteral("原文"));
    // Setting the run that is already current changes nothing, so the text from before the run's
    // edits is kept. A different run id drops it, since a baseline holds for one run.
    home.sessions().of(run).setCurrentRun(run.runId);
    EXPECT_EQ(run.session->fileBaselines.size(), 1);
    home.sessions().of(run).setCurrentRun(QUuid::createUuid());
    EXPECT_TRUE(run.session->fileBaselines.isEmpty());
}

}  // namespace
