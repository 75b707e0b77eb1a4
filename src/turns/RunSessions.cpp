// Run sessions of TurnLifecycle: the run record, the run task with its
// outcome, the close-out, and the run's status and interrupted trace.
#include "turns/TurnLifecycle.h"

#include "agent/PartialReplyFailure.h"
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "commands/SessionCloseOut.h"
#include "roles/BatchRun.h"
#include "store/RunProgress.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/TaskCheckpoint.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// Lets a save be launched without waiting: startSession goes on while the write is still under
// way.
QCoro::Task<> save(Workspace* workspace)
{
    co_await workspace->persist();
}

// Rethrows the stored exception to sort it by type. UserFacingError is tried first so that its own
// message is used; what() and async::describe serve the other types.
QString messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return async::describe(error);
    }
}

// The message is built as not from the user, and its time comes from Clock::current(), the same
// source as the run's creation time.
Message reply(const QString& text)
{
    Message message = Message::make(false, text);
    message.createdAt = Timestamp::fromDateTime(Clock::current().now());
    return message;
}

}  // namespace

// Records the run, opens its session and launches its task, in that order. The context is returned
// before the work has begun, because runTask yields first.
std::optional<RunContext> TurnLifecycle::startSession(const QUuid& conversation, const QString& title, bool alwaysAsk,
                                                      bool steerable, SessionWork work, std::optional<QUuid> continuingID)
{
    Run run = Run::make(conversation, title, runstatus::running);
    run.created = Timestamp::fromDateTime(Clock::current().now());
    if (const Conversation* chat = m_workspace.history().conversation(conversation)) {
        // Searches backwards for the newest user message and ties the run to its id and version.
        // With user, reply, user, reply, index 3 is skipped and index 2 is taken. Without a user
        // message the request fields stay as Run::make left them.
        for (qsizetype i = chat->messages.size() - 1; i >= 0; --i) {
            const Message& message = chat->messages.at(i);
            if (!message.fromUser)
                continue;
            run.requestID = message.id;
            run.requestVersion = message.version;
            run.statusQuery = TaskCheckpoint::isQuery(message.editableText());
            break;
        }
    }
    // The record must be in the history before the work starts, since the outcome and the
    // close-out find it by id.
    m_workspace.modifyHistory([&](History& history) { history.runs.prepend(run); });

    WorkspaceSessions& sessions = m_workspace.sessions();
    RunContext context =
        sessions.open(conversation, run.id, alwaysAsk, steerable, continuingID, CancellationToken());
    context.receiptRun = run.id;
    // The new session is already counted here, so a size of 1 means no other session is open. A
    // second, parallel session does not begin the browser task again.
    if (m_beginBrowserTask && sessions.router().order().size() == 1)
        m_beginBrowserTask();
    sessions.flushStreamFrame(true, &context);
    // This is a local copy; the activity text takes effect only through setRunFrame.
    StreamFrame frame = sessions.runFrame(&context);
    frame.activity = QStringLiteral("正在准备…");
    sessions.setRunFrame(frame, &context);
    async::launch(save(&m_workspace));

    auto task = std::make_shared<RunTask>();
    task->conversation = conversation;
    task->runID = run.id;
    // Registered before the launch so that runEnded can find it. The insert replaces an older task
    // of the same conversation, which is why closeOut compares pointers before it removes an
    // entry.
    m_tasks.insert(conversation, task);
    async::launch(runTask(context, std::move(work), task));
    return context;
}

// Awaits the work, turns its result into a run status, then closes out on success and failure
// alike. The parameters are taken by value because the coroutine outlives the call that started
// it.
QCoro::Task<> TurnLifecycle::runTask(RunContext context, SessionWork work, std::shared_ptr<RunTask> task)
{
    // The lifecycle can be destroyed during either await, so this pointer is checked after both
    // before a member is touched.
    QPointer<TurnLifecycle> self(this);
    // The task begins after startSession has returned, as an unstructured task does.
    co_await async::yield();
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        // Cancelled before the start, the work is never called. The second check catches work that
        // returned normally although it was cancelled, so the run ends as stopped instead of
        // completed.
        context.cancellation.throwIfCancelled();
        co_await work(context);
        context.cancellation.throwIfCancelled();
    } catch (...) {
        // Only stored here, so that the check of self comes before the failure is mapped.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    bool completed = false;
    if (!failure) {
        markDeliveredFiles(context.runId);
        updateRun(&context, runstatus::completed, std::nullopt);
        completed = true;
    } else {
        mapFailure(context, failure);
    }
    closeOut(context, completed, task);
}

// Unlinks this run's files from their message when they are not on disk; the entries themselves
// stay in the history. Of three files with one deleted since, two keep messageID and one loses it.
void TurnLifecycle::markDeliveredFiles(const QUuid& runID)
{
    m_workspace.modifyHistory([&](History& history) {
        for (OutputFile& file : history.files) {
            if (file.runID != runID)
                continue;
            const QUrl url(file.url.text());
            // A URL that is not local gives an empty path and fails the test below, so such a file
            // loses its message link too. A directory does as well, because isFile() is required.
            const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
            if (url.isLocalFile() && info.exists() && info.isFile())
                continue;
            file.messageID.reset();
        }
    });
}

// Rethrows the failure so that its type picks the status: declined, stopped, or failed for the
// rest. The catch-all must stay last, and Cancelled leaves neither a step text nor a message.
void TurnLifecycle::mapFailure(const RunContext& context, std::exception_ptr error)
{
    const QString text = messageOf(error);
    try {
        std::rethrow_exception(error);
    } catch (const ApprovalDeclined&) {
        updateRun(&context, runstatus::declined, text);
        m_workspace.append(reply(text), context.conversationId, &context);
    } catch (const PartialReplyFailure&) {
        // The text received so far stays the reply.
        updateRun(&context, runstatus::failed, text);
        m_workspace.setNotice(text + QStringLiteral(" 已收到的正文已保留。"));
    } catch (const Cancelled&) {
        updateRun(&context, runstatus::stopped, std::nullopt);
    } catch (const BatchPreparationError& failure) {
        // The retry message carries the roster, so that "继续" retries it whole.
        updateRun(&context, runstatus::failed, text);
        Message retry = reply(text);
        retry.roleBatch = failure.plan().toJson();
        retry.awaitsBatchConfirmation = true;
        m_workspace.append(retry, context.conversationId, &context);
    } catch (...) {
        updateRun(&context, runstatus::failed, text);
        // A run opened with a continuingID gets no separate error reply; its failure is told by
        // the run's status and step alone.
        if (!m_workspace.sessions().execution(&context).continuingID)
            m_workspace.append(reply(text), context.conversationId, &context);
    }
}

// Expects the outcome to be in the run record already. It hands the teardown to
// sessioncloseout::run, then releases the waiters and announces the end.
void TurnLifecycle::closeOut(const RunContext& context, bool completed, const std::shared_ptr<RunTask>& task)
{
    // The steps are passed to a coroutine that may outlast this object, so they hold a weak
    // pointer and do nothing once it is gone.
    QPointer<TurnLifecycle> self(this);
    sessioncloseout::Steps steps;
    // The callback is copied into the closure, so this step does not need the lifecycle to be
    // alive.
    if (m_cursorRelease)
        steps.hideOwnedCursor = [release = m_cursorRelease](const RunContext& run) { release(&run); };
    steps.preserveInterruptedTrace = [self](const RunContext& run, const QUuid& runID) {
        if (self)
            self->preserveInterruptedTrace(&run, runID);
    };
    steps.pauseQueue = [self](const QUuid& conversation) {
        if (self)
            self->pauseQueue(conversation);
    };
    steps.endBrowserTaskPanel = m_endBrowserTask;
    steps.startNextQueued = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->startNextQueued();
    };
    // Read before the close-out is launched, so the signal carries the status just written. It
    // stays empty if the run is no longer in the history.
    QString status;
    if (const Run* run = m_workspace.history().run(context.runId))
        status = run->status;
    async::launch(sessioncloseout::run(m_workspace, context, completed, std::move(steps)));

    // The live state is down: whoever waits for this run may go on.
    if (m_tasks.value(task->conversation) == task)
        m_tasks.remove(task->conversation);
    // Set before the waiters are released. The list is moved out first, so a waiter added during
    // the loop cannot change the list being walked.
    task->finished = true;
    for (OneShotWait<bool>& waiter : std::exchange(task->waiters, {}))
        waiter.complete(true);
    emit runFinished(context.conversationId, context.runId, status);
}

// Returns at once without a task or with a finished one. The local shared_ptr keeps the task alive
// after closeOut removes it from the map, and completing the stored copy of the waiter ends the
// wait here.
QCoro::Task<> TurnLifecycle::runEnded(QUuid conversation)
{
    const std::shared_ptr<RunTask> task = m_tasks.value(conversation);
    if (!task || task->finished)
        co_return;
    OneShotWait<bool> waiter;
    task->waiters.append(waiter);
    co_await waiter.wait();
}

bool TurnLifecycle::isBusy(const QUuid& conversation) const
{
    return m_workspace.sessions().router().find(conversation) || m_starting.contains(conversation);
}

void TurnLifecycle::updateRun(const RunContext* context, const QString& status, const std::optional<QString>& step)
{
    runprogress::update(m_workspace, context, status, step);
}

// Moves what the session still holds live into the run record, then clears the live state. Pending
// stream text is flushed first so that the trace includes it. If the run has left the history, it
// stops after the flush and clears nothing.
void TurnLifecycle::preserveInterruptedTrace(const RunContext* context, const QUuid& runID)
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    sessions.flushStreamFrame(true, context);
    if (!m_workspace.history().run(runID))
        return;
    const ConversationSession& session = sessions.execution(context);
    // Copied before the clearing below, which would otherwise remove what the trace is built from.
    const StreamFrame frame = sessions.runFrame(context);
    m_workspace.modifyHistory([&](History& history) {
        if (Run* run = history.run(runID))
            sessions.appendPendingTrace(*run, session, frame, true);
    });
    sessions.setRunOperation(std::nullopt, context);
    sessions.clearPendingDrafts(context);
    sessions.flushStreamFrame(true, context);
    StreamFrame cleared = sessions.runFrame(context);
    cleared.reasoningFences = {};
    cleared.liveReasoning.clear();
    sessions.setRunFrame(cleared, context);
    sessions.flushStreamFrame(true, context);
    // Read again after the flush, which may have changed the frame; writing back the older copy
    // would undo that.
    cleared = sessions.runFrame(context);
    cleared.liveNote.clear();
    sessions.setRunFrame(cleared, context);
}
