/*
 * Carries a session's work from launch to its end. launch files a Task under the conversation and
 * starts run, which awaits the work, catches what it throws and passes the result to finish.
 * finish records the outcome, takes the session down, starts a save that leads on to the next
 * queued turn, and releases those waiting in ended. The Task is shared by the map, the coroutine
 * and the waiters, so replacing its map entry does not destroy it. If the TurnLifecycle goes away
 * during an await, run stops without calling finish.
 */
#include "turns/RunTasks.h"

#include "agent/PartialReplyFailure.h"
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "roles/BatchRun.h"
#include "store/ComposerContext.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "turns/TurnLifecycle.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

// The app's notice of how the run ended, shown as a reply.
Message reply(const QString& text)
{
    Message message = Message::make(false, text);
    message.createdAt = Timestamp::fromDateTime(Clock::current().now());
    message.localNotice = true;
    return message;
}

// The next queued turn starts only once the save is done. Both objects are checked after the wait,
// since either may be gone by then.
QCoro::Task<> saveThenStartNext(QPointer<Workspace> workspace, QPointer<TurnLifecycle> turns)
{
    co_await workspace->persist();
    if (!workspace)
        co_return;
    if (turns)
        co_await turns->startNextQueued();
}

}  // namespace

void RunTasks::launch(RunContext context, SessionWork work)
{
    auto task = std::make_shared<Task>();
    task->conversation = context.conversationId;
    task->runID = context.runId;
    // The ids are copied before context is moved away below, and the entry is in place before the
    // task can end.
    m_tasks.insert(task->conversation, task);
    async::launch(run(std::move(context), std::move(work), task));
}

QCoro::Task<> RunTasks::run(RunContext context, SessionWork work, std::shared_ptr<Task> task)
{
    // Stands for this object as well, which is part of the lifecycle: once self is null, m_tasks
    // must not be touched either.
    QPointer<TurnLifecycle> self(&m_turns);
    // The task begins after startSession has returned, as an unstructured task does.
    co_await async::yield();
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        context.cancellation.throwIfCancelled();
        co_await work(context);
        // Work that ignored a cancellation and returned normally still ends as stopped, not
        // completed.
        context.cancellation.throwIfCancelled();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    finish(context, failure, task);
}

// The order matters: the outcome is written, its status read, the trace kept, and only then is the
// session closed. Waiters are released last, so they find the session already gone.
void RunTasks::finish(const RunContext& context, std::exception_ptr failure, const std::shared_ptr<Task>& task)
{
    Workspace& workspace = m_turns.workspace();
    const bool completed = !failure;
    if (completed) {
        markDeliveredFiles(context.runId);
        m_turns.updateRun(context, runstatus::completed, std::nullopt);
    } else {
        recordFailure(context, failure);
    }
    QString status;
    if (const Run* run = workspace.history().run(context.runId))
        status = run->status;

    // The live state goes down and the window returns to the shown conversation.
    WorkspaceSessions& sessions = workspace.sessions();
    if (m_cursorRelease)
        m_cursorRelease(context);
    sessions.of(context).resume();
    // Steering is shut before the trace is taken and the session dropped.
    sessions.of(context).session().steering.stopAccepting();
    m_turns.preserveInterruptedTrace(context, context.runId);
    // A failed, declined or stopped run pauses its conversation's queue. This precedes
    // saveThenStartNext, so the pause is in place when the next turn is looked for.
    if (!completed)
        m_turns.pauseQueue(context.conversationId);
    // Asked before close(), while this session still counts: 1 means it is the last one, and with
    // 2 open the browser mark stays for the other.
    if (sessions.router().order().size() == 1 && m_endBrowserTask)
        m_endBrowserTask();
    // The trace is kept above; close() clears the rest and drops the session.
    sessions.close(context, true);
    QSet<QUuid> collaborating = workspace.composer().collaboratingChats();
    // Written back only when the conversation was in the set, so other runs cause no change here.
    if (collaborating.remove(context.conversationId))
        workspace.composer().setCollaboratingChats(collaborating);
    async::launch(saveThenStartNext(&workspace, &m_turns));

    // Whoever waits for this run may go on.
    if (m_tasks.value(task->conversation) == task)
        m_tasks.remove(task->conversation);
    task->finished = true;
    for (OneShotWait<bool>& waiter : std::exchange(task->waiters, {}))
        waiter.complete(true);
    emit m_turns.runFinished(context.conversationId, context.runId, status);
}

void RunTasks::markDeliveredFiles(const QUuid& runID)
{
    m_turns.workspace().modifyHistory([&](History& history) {
        for (OutputFile& file : history.files) {
            if (file.runID != runID)
                continue;
            const QUrl url(file.url.text());
            const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
            // A file still present as a regular local file keeps its message link; a missing one,
            // a directory or a URL that is not local loses it.
            if (url.isLocalFile() && info.exists() && info.isFile())
                continue;
            file.messageID.reset();
        }
    });
}

// The exception's type selects the run status and whether a reply, a notice or nothing is shown.
// The first matching handler wins, so the catch-all stays last.
void RunTasks::recordFailure(const RunContext& context, std::exception_ptr error)
{
    Workspace& workspace = m_turns.workspace();
    const QString text = async::describe(error);
    try {
        std::rethrow_exception(error);
    } catch (const ApprovalDeclined&) {
        m_turns.updateRun(context, runstatus::declined, text);
        workspace.append(reply(text), context.conversationId, context);
    } catch (const PartialReplyFailure&) {
        // The text received so far stays the reply.
        m_turns.updateRun(context, runstatus::failed, text);
        workspace.setNotice(text + QStringLiteral(" 已收到的正文已保留。"));
    } catch (const Cancelled&) {
        m_turns.updateRun(context, runstatus::stopped, std::nullopt);
    } catch (const BatchPreparationError& failure) {
        // The retry message carries the roster, so that "继续" retries it whole.
        m_turns.updateRun(context, runstatus::failed, text);
        Message retry = reply(text);
        retry.extras().roleBatch = failure.plan().toJson();
        retry.awaitsBatchConfirmation = true;
        workspace.append(retry, context.conversationId, context);
    } catch (...) {
        m_turns.updateRun(context, runstatus::failed, text);
        // A session that continues an earlier one adds no error reply; the failure stands in the
        // run's status and step.
        if (!workspace.sessions().of(context).session().continuingID)
            workspace.append(reply(text), context.conversationId, context);
    }
}

// The local shared_ptr keeps the task valid after finish takes it out of the map.
QCoro::Task<> RunTasks::ended(QUuid conversation)
{
    const std::shared_ptr<Task> task = m_tasks.value(conversation);
    if (!task || task->finished)
        co_return;
    OneShotWait<bool> waiter;
    task->waiters.append(waiter);
    co_await waiter.wait();
}
