/*
 * Turns a due job into a conversation and an agent run. The constructor gives the Workspace a
 * readiness test and a start callback, and the destructor replaces both with empty ones.
 * runScheduled copies the current settings into a ModelRunRequest, wraps it in a SessionWork and
 * hands that to startSession. The connection key is not part of that copy; it is fetched once the
 * work runs.
 */
#include "turns/ScheduledTurns.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "commands/RunLoopHeuristics.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "schedule/ScheduledJob.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "turns/TurnLifecycle.h"

#include <QPointer>

ScheduledTurns::ScheduledTurns(TurnLifecycle& turns, QObject* parent) : QObject(parent), m_turns(turns)
{
    // The Workspace keeps these callbacks, so they hold a weak pointer: with this object gone, the
    // test answers false and the start does nothing.
    QPointer<ScheduledTurns> self(this);
    turns.workspace().setScheduledRuns([self] { return self && self->isReady(); },
                                       [self](const ScheduledJob& job) {
                                           if (self)
                                               self->runScheduled(job);
                                       });
}

ScheduledTurns::~ScheduledTurns()
{
    m_turns.workspace().setScheduledRuns({}, {});
}

bool ScheduledTurns::isReady() const
{
    const Workspace& workspace = m_turns.workspace();
    return !workspace.sessions().shown().session().active.has_value() && workspace.models().choice().has_value();
}

void ScheduledTurns::runScheduled(const ScheduledJob& job)
{
    // Also guards the dereference of the model choice below when the caller has not asked first.
    if (!isReady())
        return;
    Workspace& workspace = m_turns.workspace();
    const ModelChoice choice = *workspace.models().choice();

    Message first = Message::make(true, job.prompt);
    first.createdAt = Timestamp::fromDateTime(Clock::current().now());
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.title = job.title;
    conversation.messages = {first};
    conversation.projectFolder = job.directory;
    // Inserted before startSession, which looks in this conversation for the user message the run
    // answers.
    workspace.modifyHistory([&](History& history) { history.conversations.prepend(conversation); });

    // The turn's settings are those of the moment the job fires.
    const bool follows = job.followAccess.value_or(false);
    ModelRunRequest request;
    request.choice = choice;
    request.messages = {first};
    request.conversation = conversation.id;
    if (job.directory)
        request.directory = job.directory->localPath();
    // A job with followAccess set takes the workspace's access and starts with alwaysAsk false.
    // Unset or false gives Access::ask here and alwaysAsk true below.
    request.mode = follows ? workspace.access() : Access::ask;
    request.admitted = RunLoopHeuristics::webURLs(job.prompt);
    request.useBrowser = workspace.browserEnabled();
    request.useTools = workspace.toolsEnabled();
    request.preferences = workspace.models().reasoningPreferences();

    QPointer<TurnLifecycle> lifecycle(&m_turns);
    SessionWork work = [lifecycle, request](RunContext context) -> QCoro::Task<> {
        // The inner lambda captures nothing: its arguments are copied into the coroutine frame and
        // so survive the outer closure, which captures would not.
        return [](QPointer<TurnLifecycle> lifecycle, ModelRunRequest request, RunContext context) -> QCoro::Task<> {
            if (!lifecycle)
                co_return;
            request.key = co_await lifecycle->workspace().connections().keyForRequest(request.choice.connection);
            if (!lifecycle)
                co_return;
            // Thrown inside the work, so it becomes the failure of this run.
            if (!lifecycle->agentTurn())
                throw WorkspaceError(QStringLiteral("无法运行模型：智能体未接入。"));
            co_await lifecycle->agentTurn()(context, std::move(request));
        }(lifecycle, request, context);
    };
    m_turns.startSession(conversation.id, job.title, !follows, true, std::move(work));
}
