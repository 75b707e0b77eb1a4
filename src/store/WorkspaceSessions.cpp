/*
 * Routes reads and writes of live run state to one conversation session, found from a run's
 * context or, without one, from the selection. open() and close() bracket a run: the first fills
 * the session the router hands out, the second keeps an interrupted run's trace, empties the live
 * fields and gives the session back. Several setters announce a change of the shown session before
 * making it, and publishProjected() mirrors that session into the published frame and operation. A
 * change of current run also drives the monitor's grace timer and the beat of live runs.
 */
#include "store/WorkspaceSessions.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "store/Workspace.h"

#include <QPointer>

namespace {
// How long an ended run's monitor stays on its session, in milliseconds: 3.5 seconds.
constexpr qint64 monitorGraceMs = 3500;
}

WorkspaceSessions::WorkspaceSessions(Workspace& workspace, Clock& clock)
    : QObject(nullptr), m_workspace(workspace), m_clock(clock), m_router(&workspace), m_frames(*this, workspace, clock),
      m_approvals(*this),
      m_pauseGate(*this, workspace, clock),
      m_checkpoints(*this, workspace),
      m_inspector(*this, workspace)
{
}

// Cancels the timers still scheduled on the clock. The idle session is handled apart from the live
// ones because close() can leave a grace timer on the session that stays on screen.
WorkspaceSessions::~WorkspaceSessions()
{
    auto stopTimers = [this](ConversationSession& session) {
        if (session.staging.task)
            m_clock.cancel(*std::exchange(session.staging.task, std::nullopt));
        if (session.monitor.grace)
            m_clock.cancel(*std::exchange(session.monitor.grace, std::nullopt));
    };
    for (ConversationSession* session : m_router.live())
        stopTimers(*session);
    stopTimers(m_router.idle());
}

ConversationSession& WorkspaceSessions::execution(Context context) const
{
    return m_router.execution(context, m_workspace.selected());
}

ConversationSession& WorkspaceSessions::projected() const
{
    return m_router.projected(m_workspace.selected());
}

// With no conversation or no run the ids are null QUuids, and without an active run the token
// stays the default one, so a caller must not take the ids as present.
RunContext WorkspaceSessions::shownContext() const
{
    ConversationSession& shown = projected();
    RunContext context;
    context.workspace = &m_workspace;
    context.session = &shown;
    context.conversationId = m_router.conversationOf(shown).value_or(QUuid());
    context.runId = shown.currentRun.value_or(QUuid());
    if (shown.active)
        context.cancellation = *shown.active;
    context.steeringRevision = shown.steering.revision;
    return context;
}

// Has to be called before the write, since aboutToChange tells listeners that the old state is
// about to go.
void WorkspaceSessions::announceIfProjected(const ConversationSession& session)
{
    if (isProjected(session))
        emit aboutToChange();
}

// Needed whenever another session may have become the shown one: open(), close() and
// selectionChanged() end up here.
void WorkspaceSessions::publishProjected()
{
    ConversationSession& shown = projected();
    m_frames.publish(shown.frame);
    setCurrentOperation(shown.operation);
}

RunContext WorkspaceSessions::open(const QUuid& conversation, const QUuid& runID, bool alwaysAsk, bool steerable,
                                   std::optional<QUuid> continuingID, CancellationToken cancellation)
{
    bool created = false;
    ConversationSession& session = m_router.open(conversation, &created);
    // A session that already existed keeps its own continuingID; the argument counts for a new
    // one.
    if (created)
        session.continuingID = continuingID;
    // Published before the run's fields are set, because adding a session can change which one is
    // shown.
    publishProjected();

    RunContext context;
    context.workspace = &m_workspace;
    context.session = &session;
    context.conversationId = conversation;
    context.runId = runID;
    context.cancellation = cancellation;

    session.steering.begin(steerable);
    session.requiresApproval = alwaysAsk;
    session.staging.nextTraceSave.reset();
    // Steps parked for another run's step never go into this one.
    if (session.currentRun != runID)
        session.followingSteps.clear();
    // Reopening with the same run id returns early in there, so the file baselines and the monitor
    // survive.
    setSessionCurrentRun(session, runID);
    session.active = cancellation;
    return context;
}

void WorkspaceSessions::close(const RunContext& context, bool completed)
{
    // A context whose session the router no longer holds, such as one closed before, is ignored.
    if (!m_router.holds(context.session))
        return;
    ConversationSession& session = *context.session;
    // Holds the session until the function returns, so the reference stays valid whatever the
    // calls below release.
    const std::shared_ptr<ConversationSession> keep = m_router.share(&session);

    m_pauseGate.resume(session);
    session.steering.stopAccepting();
    if (!completed) {
        // Must run while currentRun is still set, as storedRun() looks the record up by it, and
        // before the drafts are cleared. A staged frame is preferred to the one already written.
        if (Run* run = storedRun(session)) {
            const StreamFrame frame = session.staging.staged.value_or(session.frame);
            m_workspace.modifyHistory([&](History&) { m_frames.appendPendingTrace(*run, session, frame, true); });
        }
        m_frames.clearDrafts(session);
    }
    // A run that ends while it waits for an answer is never left suspended.
    m_approvals.cancel(session);
    session.takingTask.reset();
    // The handle is taken out of the session before it is cancelled, so code that the cancel sets
    // off finds no request there.
    std::exchange(session.modelRequest, {}).cancel();
    session.continuingID.reset();
    session.steering = {};
    session.active.reset();
    session.requiresApproval = false;
    // A finish time already stored is kept. This also needs currentRun, so it comes before the
    // reset below.
    if (const std::optional<QUuid> runID = session.currentRun) {
        m_workspace.modifyHistory([&](History& history) {
            if (Run* run = history.run(*runID); run && !run->finishedAt)
                run->finishedAt = Timestamp::fromDateTime(m_clock.now());
        });
    }
    setSessionCurrentRun(session, std::nullopt);
    // In the run with its step, or not at all: none is left for later.
    session.followingSteps.clear();

    // The copy is taken after the flush, so the live fields are emptied on top of whatever the
    // flush wrote, and the rest of the frame stays.
    m_frames.flush(session, true);
    StreamFrame frame = session.frame;
    frame.activity.clear();
    frame.liveNote.clear();
    frame.liveReasoning.clear();
    frame.streamingText.clear();
    frame.toolProgress.reset();
    frame.preparingToolTarget.reset();
    frame.preparingCodePreview.reset();
    frame.lastTextTokenAt.reset();
    m_frames.write(session, frame);

    m_router.close(context.conversationId);
    publishProjected();
}

// Routed accessors

std::optional<QUuid> WorkspaceSessions::currentRun(Context context) const
{
    return execution(context).currentRun;
}

void WorkspaceSessions::setCurrentRun(std::optional<QUuid> run, Context context)
{
    setSessionCurrentRun(execution(context), run);
}

// Every change of a session's run passes through here. Setting the same id again stops after the
// announcement; a new run drops the old monitor at once, while the end of a run leaves it to the
// grace timer.
void WorkspaceSessions::setSessionCurrentRun(ConversationSession& session, std::optional<QUuid> run)
{
    const std::optional<QUuid> before = session.currentRun;
    announceIfProjected(session);
    session.currentRun = run;
    if (before == run)
        return;
    // Comes after the assignment because it reads currentRun from the live sessions.
    updateLiveRunsBeat();
    session.fileBaselines.clear();
    if (run) {
        if (session.monitor.pendingChromeFrame)
            session.monitor.pendingChromeFrame->cancel();
        session.monitor.latestVisualOperation.reset();
        setSessionMonitor(session, std::nullopt);
        session.monitor.dismissedRun.reset();
        return;
    }
    // A visual operation without a live monitor is enough to arm the timer, since the monitor is
    // looked up when the timer fires.
    if (!before || (!session.monitor.latestVisualOperation && !session.monitor.live))
        return;
    // The monitor of a finished run stays for a moment, unless a newer run replaced it.
    if (session.monitor.grace)
        m_clock.cancel(*session.monitor.grace);
    // Neither capture keeps its object alive; the callback does nothing once the workspace's
    // sessions or this session are gone.
    QPointer<WorkspaceSessions> self(this);
    std::weak_ptr<ConversationSession> weak = m_router.share(&session);
    const QUuid ended = *before;
    // Example: run A ends at 0 ms and run B shows its own monitor at 1000 ms; at 3500 ms the live
    // runID is B, not A, so B's monitor stays.
    session.monitor.grace = m_clock.schedule(monitorGraceMs, [self, weak, ended] {
        const std::shared_ptr<ConversationSession> held = weak.lock();
        if (!self || !held)
            return;
        held->monitor.grace.reset();
        if (held->monitor.live && held->monitor.live->runID == ended)
            self->setSessionMonitor(*held, std::nullopt);
    });
}

// Null both without a current run and when the history has no record of it.
const Run* WorkspaceSessions::running(Context context) const
{
    const std::optional<QUuid> run = currentRun(context);
    return run ? m_workspace.history().run(*run) : nullptr;
}

// Gives a writable record out of the const history; close() writes through it inside
// modifyHistory().
Run* WorkspaceSessions::storedRun(const ConversationSession& session) const
{
    if (!session.currentRun)
        return nullptr;
    return const_cast<History&>(m_workspace.history()).run(*session.currentRun);
}

std::optional<ChatOperation> WorkspaceSessions::runOperation(Context context) const
{
    return execution(context).operation;
}

void WorkspaceSessions::setRunOperation(std::optional<ChatOperation> operation, Context context)
{
    setSessionOperation(execution(context), std::move(operation));
}

void WorkspaceSessions::setSessionOperation(ConversationSession& session, std::optional<ChatOperation> operation)
{
    // The steps that follow a step go with it, into the run or not at all.
    if (!operation)
        session.followingSteps.clear();
    session.operation = operation;
    if (isProjected(session))
        setCurrentOperation(std::move(operation));
}

// Keeps the published operation and the shown session's own copy equal. The comparison precedes
// the move, and the signal follows both writes, so a listener reads the new value.
void WorkspaceSessions::setCurrentOperation(std::optional<ChatOperation> operation)
{
    const bool changed = m_currentOperation != operation;
    m_currentOperation = std::move(operation);
    projected().operation = m_currentOperation;
    if (changed)
        emit currentOperationChanged();
}

int WorkspaceSessions::modelRounds(Context context) const
{
    return execution(context).modelRounds;
}

void WorkspaceSessions::setModelRounds(int rounds, Context context)
{
    execution(context).modelRounds = rounds;
}

bool WorkspaceSessions::modelReplyUsesTools(Context context) const
{
    return execution(context).modelReplyUsesTools;
}

void WorkspaceSessions::setModelReplyUsesTools(bool uses, Context context)
{
    ConversationSession& session = execution(context);
    announceIfProjected(session);
    session.modelReplyUsesTools = uses;
}

bool WorkspaceSessions::isActive(Context context) const
{
    return execution(context).active.has_value();
}

void WorkspaceSessions::setTakingTask(std::optional<QJsonObject> role, Context context)
{
    ConversationSession& session = execution(context);
    announceIfProjected(session);
    session.takingTask = std::move(role);
}

void WorkspaceSessions::setSessionMonitor(ConversationSession& session, std::optional<LiveVisualMonitor> monitor)
{
    announceIfProjected(session);
    session.monitor.live = std::move(monitor);
}

void WorkspaceSessions::setLiveVisualMonitor(std::optional<LiveVisualMonitor> monitor, Context context)
{
    setSessionMonitor(execution(context), std::move(monitor));
}

std::optional<LiveVisualMonitor> WorkspaceSessions::liveVisualMonitor(Context context) const
{
    return execution(context).monitor.live;
}

void WorkspaceSessions::dismissVisualMonitor(Context context)
{
    ConversationSession& session = execution(context);
    // The run id is read before the monitor is cleared. With no live monitor, an earlier dismissal
    // is forgotten.
    session.monitor.dismissedRun =
        session.monitor.live ? std::optional<QUuid>(session.monitor.live->runID) : std::nullopt;
    setSessionMonitor(session, std::nullopt);
}

QString WorkspaceSessions::activity(Context context) const
{
    return execution(context).frame.activity;
}

// A live session of the selected conversation is enough, even without a current run; otherwise the
// context's run must belong to that conversation.
bool WorkspaceSessions::isCurrentChatRunning(Context context) const
{
    const std::optional<QUuid> selected = m_workspace.selected();
    if (!selected)
        return false;
    if (m_router.find(*selected))
        return true;
    const Run* run = running(context);
    return run && run->conversation == *selected;
}

// A session without a token counts as not cancelled.
bool WorkspaceSessions::canSteer(Context context) const
{
    const ConversationSession& session = execution(context);
    return isCurrentChatRunning(context) && session.steering.accepts
        && (!session.active || !session.active->isCancelled());
}

QList<QueuedTurn> WorkspaceSessions::selectedQueue() const
{
    QList<QueuedTurn> turns;
    const std::optional<QUuid> selected = m_workspace.selected();
    if (!selected || !m_workspace.history().queuedTurns)
        return turns;
    for (const QueuedTurn& turn : *m_workspace.history().queuedTurns)
        if (turn.conversation == *selected)
            turns.append(turn);
    return turns;
}

bool WorkspaceSessions::editLiveStep(const QUuid& run, const std::function<bool(ChatOperation&)>& edit)
{
    for (ConversationSession* session : m_router.live()) {
        if (session->currentRun != run || !session->operation)
            continue;
        // The edit works on a copy, so a refused one leaves the session untouched; an accepted one
        // goes through the setter, which also publishes it if the session is shown.
        ChatOperation step = *session->operation;
        if (!edit(step))
            return false;
        setSessionOperation(*session, std::move(step));
        return true;
    }
    return false;
}

// Finds the session by conversation, not by selection, so a chat in the background can be steered
// too.
bool WorkspaceSessions::deliverSteer(const QUuid& conversation, const Message& message)
{
    ConversationSession* session = m_router.find(conversation);
    if (!session || !session->active || !session->steering.accepts)
        return false;
    session->deliverSteer(message.toJson());
    return true;
}

// Checks both the context's token and the session's. Cancellation comes first: a stopped run with
// a steering message waiting throws Cancelled.
void WorkspaceSessions::checkActionBoundary(const RunContext& context) const
{
    context.cancellation.throwIfCancelled();
    const ConversationSession& session = execution(&context);
    if (session.active && session.active->isCancelled())
        throw Cancelled();
    if (session.steering.isRedirected())
        throw TurnRedirected();
}

void WorkspaceSessions::selectionChanged(const std::optional<QUuid>& before, const std::optional<QUuid>& after)
{
    if (before == after)
        return;
    // With no live session the idle one stays on screen, and its monitor belongs to the chat just
    // left.
    if (m_router.isEmpty())
        setSessionMonitor(m_router.idle(), std::nullopt);
    publishProjected();
}

// The beat is made on the first live run and needs a history path. Once made, it also receives an
// empty list: close() clears currentRun while its session is still in the router, and such
// sessions are skipped here.
void WorkspaceSessions::updateLiveRunsBeat()
{
    QList<QUuid> runs;
    for (const ConversationSession* live : m_router.live())
        if (live->currentRun)
            runs.append(*live->currentRun);
    if (!m_beat) {
        const QString& history = m_workspace.historyFile();
        if (runs.isEmpty() || history.isEmpty())
            return;
        m_beat = std::make_unique<LiveRunsBeat>(LiveRunsBeat::besideHistory(history), m_clock);
    }
    m_beat->setLive(runs);
}
