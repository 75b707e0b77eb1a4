// The completion checks of a reply without tool calls, the automatic check
// and the partner review before the round loop commits it.
#include "agent/AgentRound.h"
#include "agent/calls/AgentToolCallPhase.h"
#include "agent/calls/DeliveryChecks.h"
#include "base/Errors.h"
#include "commands/RunLoopHeuristics.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/ConversationSession.h"
#include "trace/TurnComplexity.h"

namespace {

QJsonObject message(const QString& role, const QString& content)
{
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

// Reads the live session afresh on each call instead of keeping a value, because the callers ask
// again after a co_await, and a message may have come in during that wait.
bool steersPending(AgentRound& round)
{
    return !round.workspace.sessions().of(round.context).session().steering.pending.isEmpty();
}

// The request the turn answers: the editable text of its window's last message, else the run's title.
QString prompt(AgentRound& round, const Run& run)
{
    // An empty window has no last message to read, so the title stands in. Both the test-skipping
    // check and the partner review work from this text.
    if (round.state.window.isEmpty())
        return run.title;
    return round.state.window.last().editableText();
}

}  // namespace

QCoro::Task<DeliveryDecision> AgentToolCallPhase::checkDelivery(AgentRound& round, QString content, QJsonObject reply)
{
    // The checks work on a snapshot of the turn state. The nudge flag and the receipts are handed
    // over apart from it.
    AgentTurnState& state = round.state;
    deliverychecks::Input input;
    input.answer = content;
    input.toolsWithheld = state.toolsWithheld;
    input.requestHadTools = !round.plan.requestTools.isEmpty();
    input.draftPending = state.resumeDraft.has_value();
    input.allowArtifactRename = state.allowArtifactRename;
    input.accessGrantUnused = state.accessGrantUnused;
    input.permissionPending = state.tools.fileAccess.hasPending();
    input.claimsAction = [](const QString& text) { return RunLoopHeuristics::unverifiedActionReply(text); };
    const deliverychecks::Verdict verdict = deliverychecks::check(input, state.completionNudgeSent, state.tools.receipts);
    // A fail verdict leaves as an exception, not as an endTurn decision.
    if (verdict.kind == deliverychecks::Verdict::Kind::fail)
        throw WorkspaceError(verdict.text);
    if (verdict.kind == deliverychecks::Verdict::Kind::nudge) {
        // Only the system text is appended here, not the rejected answer. The flag set below goes
        // back into the next check as its nudge argument.
        state.modelMessages.append(message(QStringLiteral("system"), verdict.text));
        if (verdict.usesCompletionNudge)
            state.completionNudgeSent = true;
        co_return DeliveryDecision{DeliveryDecision::Kind::nextRound, {}};
    }

    WorkspaceSessions& sessions = round.workspace.sessions();
    // The note is cleared only when it equals the answer, which would otherwise stand there twice.
    // A note with other text stays.
    if (sessions.of(round.context).liveNote() == content)
        sessions.of(round.context).setLiveNote(QString());

    // Steering that arrived meanwhile (during the artifact save) is taken in
    // by the next round; the answer is not delivered past it.
    if (steersPending(round))
        co_return DeliveryDecision{DeliveryDecision::Kind::nextRound, {}};
    const bool deliver = co_await verifyAndReview(round, content, reply);
    if (!deliver)
        co_return DeliveryDecision{DeliveryDecision::Kind::nextRound, {}};
    co_return DeliveryDecision{DeliveryDecision::Kind::deliver, content};
}

// Returns true when the answer may be committed. Each false means the model must be asked again:
// either steering is pending, or corrective messages were appended to the list.
QCoro::Task<bool> AgentToolCallPhase::verifyAndReview(AgentRound& round, QString content, QJsonObject reply)
{
    AgentTurnState& state = round.state;
    WorkspaceSessions& sessions = round.workspace.sessions();
    const RunContext context = round.context;

    const Run* run = sessions.of(context).running();
    const bool ownRun = run && run->conversation == round.request.conversation;
    if (m_hooks.verifier && ownRun) {
        std::optional<QString> project;
        const QString lastText = prompt(round, *run);
        // Any one of the three sources is enough to count as asking. The project then stays empty,
        // while the verifier still gets the directory as its second argument.
        const bool asks = round.request.mode == Access::ask || round.workspace.access() == Access::ask ||
                          sessions.of(context).session().requiresApproval;
        if (round.toolsOn && !asks && !TurnComplexity::requestsSkippingTests(lastText))
            project = state.toolTurn.directory;
        const std::optional<AutoVerifier::Failure> failure =
            co_await m_hooks.verifier->check(context, state.toolTurn.directory, project);
        // The wait comes before the steering test, so a message sent while the session was paused
        // is seen as well.
        co_await sessions.waitForResume(context);
        if (steersPending(round))
            co_return false;
        // A failed check asks for a repair only while repairToolsOnly is unset. With the flag
        // still set at the next answer, a second failure does not send the model back again but
        // goes on to the review.
        if (failure && round.toolsOn && !state.toolsWithheld && !state.repairToolsOnly) {
            state.repairToolsOnly = true;
            state.fenceExcluded = true;
            // The answer goes in ahead of the report, so the model can see which reply the failed
            // check belongs to.
            state.modelMessages.append(message(QStringLiteral("assistant"), content));
            state.modelMessages.append(message(
                QStringLiteral("system"),
                deliverychecks::verificationRepair(failure->changedPaths, m_hooks.verifier->redacted(failure->report))));
            co_return false;
        }
    }

    // Looked up again because the run may have changed or ended during the waits above, and the
    // earlier pointer must not be used past them.
    run = sessions.of(context).running();
    const bool reviewable = !round.request.groupRole && !round.request.chromeSession && run &&
                            run->conversation == round.request.conversation;
    if (!m_hooks.review || !reviewable || steersPending(round))
        co_return true;
    DeliveryReview::Input input;
    input.prompt = prompt(round, *run);
    input.answer = content;
    input.directory = state.toolTurn.directory;
    input.canRepair = round.toolsOn;
    Workspace* workspace = &round.workspace;
    // Captures the workspace pointer and a copy of the context, and looks the session up at each
    // call, so the review sees steering that arrives while it is running.
    input.interrupted = [workspace, context] {
        return !workspace->sessions().of(context).session().steering.pending.isEmpty();
    };
    input.plan = state.collaboration;
    input.creator = round.request.choice;
    input.session = round.request.modelSession;
    // The review works on the turn's own cycle object through this pointer, the same one that
    // enterRepair() changes below.
    input.cycle = &state.harmony;
    const std::optional<QString> instruction = co_await m_hooks.review->review(context, std::move(input));
    co_await sessions.waitForResume(context);
    if (steersPending(round))
        co_return false;
    if (!instruction)
        co_return true;
    QJsonObject assistant = message(QStringLiteral("assistant"), content);
    // The two provider fields are copied only when the reply has them, so a missing field stays
    // absent instead of becoming null. This matches the assistant messages the round loop appends.
    for (const char* key : {"reasoning_content", "nativeResponseOutput"}) {
        const QString name = QString::fromLatin1(key);
        if (reply.contains(name))
            assistant.insert(name, reply.value(name));
    }
    state.modelMessages.append(assistant);
    state.modelMessages.append(message(QStringLiteral("system"), *instruction));
    state.harmony.enterRepair();
    co_return false;
}
