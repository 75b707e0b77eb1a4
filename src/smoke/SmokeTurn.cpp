/*
 * Sends one prompt through the app's turn lifecycle and polls the shown session until it is no
 * longer active. A time overrun or a throw from the code callback stops the turn, allows it a
 * short wind-down and is then passed on to the caller. On a normal end the run is copied out of
 * the history into the Turn, together with its reply and the elapsed time.
 */
#include "smoke/SmokeTurn.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "smoke/SmokeFailure.h"
#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "turns/TurnLifecycle.h"

#include <chrono>
#include <exception>

namespace LiveStudioSmoke {

namespace {

constexpr std::chrono::milliseconds pollInterval{60};
constexpr std::chrono::milliseconds windDownInterval{30};
constexpr qint64 windDownLimitMs = 2000;

// Leading blanks are skipped: "  read index.html" gives "read", and a text of blanks gives an
// empty string, which ops() leaves out.
QString firstWord(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    qsizetype end = start;
    while (end < text.size() && !text.at(end).isSpace())
        ++end;
    return text.mid(start, end - start);
}

void keepSelected(Workspace& workspace, const QUuid& conversation)
{
    if (workspace.selected() != conversation)
        ConversationActions::of(workspace).select(conversation);
}

QString replyOf(const Workspace& workspace, const QUuid& conversation, const QUuid& runID)
{
    const Conversation* chat = workspace.history().conversation(conversation);
    if (!chat)
        return {};
    // The search runs from the newest message back, so when one run left several replies the last
    // one is returned.
    for (auto message = chat->messages.crbegin(); message != chat->messages.crend(); ++message)
        if (!message->fromUser && message->runID == runID)
            return message->text;
    return {};
}

}  // namespace

bool Turn::ok() const
{
    return run.status == runstatus::completed && !reply.isEmpty();
}

QStringList Turn::ops() const
{
    QStringList names;
    if (!run.operations)
        return names;
    for (const ChatOperation& operation : *run.operations)
        if (const QString name = firstWord(operation.detail); !name.isEmpty())
            names.append(name);
    return names;
}

QString timeoutMessage(qint64 timeoutMs)
{
    // The division drops part seconds: 120000 gives 120, and 1500 would give 1.
    return QStringLiteral("模型回合超过 %1 秒。").arg(timeoutMs / 1000);
}

QCoro::Task<Turn> send(QString prompt, TurnLifecycle& turns, qint64 timeoutMs, CodeCallback onCode)
{
    Workspace& workspace = turns.workspace();
    WorkspaceSessions& sessions = workspace.sessions();
    // Taken before the submit, so the time until the run starts counts towards both the limit and
    // the reported total. A monotonic clock is not moved by changes to the system time.
    const qint64 start = Clock::current().monotonicMs();
    const auto elapsed = [start] { return Clock::current().monotonicMs() - start; };

    const std::optional<QUuid> selected = workspace.selected();
    if (!selected)
        throw Failure(QStringLiteral("发送前未选中实测对话。"));
    const QUuid conversation = *selected;
    workspace.setDraft(prompt);
    // The composer's send: a paused live run is replaced through it; every
    // other text is submitted, awaited here until its run has started.
    if (sessions.shown().session().pauseGate.at && sessions.shown().isCurrentChatRunning())
        turns.send();
    else
        co_await turns.submit();
    const std::optional<QUuid> runID = sessions.shown().currentRun();
    if (!runID)
        throw Failure(QStringLiteral("发送后未启动模型回合。"));

    std::exception_ptr pending;
    try {
        for (;;) {
            // Tested before the limit, so a turn that ended during the last sleep is not reported
            // as a timeout.
            if (!sessions.shown().isActive())
                break;
            if (elapsed() >= timeoutMs)
                throw Failure(timeoutMessage(timeoutMs));
            keepSelected(workspace, conversation);
            // The run is compared as well, so that a preview belonging to another run is not timed
            // as this one's.
            if (onCode && sessions.shown().currentRun() == runID)
                if (const std::optional<OperationCodePreview> preview = sessions.shown().preparingCodePreview())
                    co_await onCode(elapsed(), *preview, conversation);
            co_await async::sleep(pollInterval);
        }
    } catch (...) {
        // A catch handler may not contain co_await, so the error is kept and the wind-down happens
        // after the block.
        pending = std::current_exception();
    }

    if (pending) {
        turns.stop();
        const qint64 stoppedAt = Clock::current().monotonicMs();
        // The wait ends after two seconds even if the session is still active; the kept error is
        // thrown either way.
        while (sessions.shown().isActive() && Clock::current().monotonicMs() < stoppedAt + windDownLimitMs)
            co_await async::sleep(windDownInterval);
        std::rethrow_exception(pending);
    }

    const Run* run = workspace.history().run(*runID);
    if (!run)
        throw Failure(QStringLiteral("找不到本轮执行记录。"));
    Turn turn;
    turn.run = *run;
    keepSelected(workspace, conversation);
    turn.reply = replyOf(workspace, conversation, *runID);
    turn.ms = elapsed();
    co_return turn;
}

}  // namespace LiveStudioSmoke
