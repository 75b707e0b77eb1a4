// A model request that failed: the one automatic resumption of a file cut
// off inside its arguments, else the error that says where the reply broke
// off, with the streamed answer kept as an interrupted message.
#include "agent/AgentRound.h"
#include "agent/PartialReplyFailure.h"
#include "agent/calls/AgentToolCallPhase.h"
#include "agent/calls/ReplyFailure.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "provider/ConnectionError.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/ConversationSession.h"
#include "trace/InlineThinkParser.h"

namespace {

InterruptedFileDraft::Row rowOf(const ChatOperation& operation)
{
    // Stays a null string for an operation without a state.
    QString state;
    if (operation.state)
        state = ChatOperation::stateRawValue(*operation.state);
    return InterruptedFileDraft::Row{state, operation.codePreview, operation.draftToolName(), operation.detail};
}

// The unfinished file of the failed request, by the order of preference.
std::optional<InterruptedFileDraft> failedDraft(AgentRound& round)
{
    // A direct round without a fence yields no draft, whatever the session still holds.
    if (round.plan.mode == RoundMode::direct && !round.plan.fence)
        return std::nullopt;
    WorkspaceSessions& sessions = round.workspace.sessions();
    const ConversationSession& session = sessions.of(round.context).session();
    const std::optional<ChatOperation> pending = sessions.of(round.context).pendingDraft(sessions.of(round.context).runFrame());
    // First choice is the pending draft read as the turn's fence. If it cannot be read that way,
    // the search goes on below.
    if (pending && session.drafts.directArtifactFence) {
        if (auto draft = InterruptedFileDraft::fromRow(rowOf(*pending), *session.drafts.directArtifactFence))
            return draft;
    }
    if (round.state.resumeDraft) {
        if (auto progress = sessions.of(round.context).resumingDraft())
            return progress;
    }
    // The last readable draft wins, and a readable pending one beats them all. With others A and B
    // and pending P, the result is P, or B when P cannot be read.
    std::optional<InterruptedFileDraft> last;
    for (const ConversationSession::OtherDraft& other : session.drafts.others) {
        if (auto draft = InterruptedFileDraft::fromRow(rowOf(other.row)))
            last = draft;
    }
    if (pending) {
        if (auto draft = InterruptedFileDraft::fromRow(rowOf(*pending)))
            last = draft;
    }
    return last;
}

// The live trace of the run folded into its record, the running step and the drafts cleared.
void preserveInterruptedTrace(AgentRound& round, const QUuid& runID)
{
    WorkspaceSessions& sessions = round.workspace.sessions();
    // Flushed first, so that the frame read below holds the text streamed last.
    sessions.of(round.context).flushStreamFrame(true);
    if (round.workspace.history().run(runID)) {
        const StreamFrame frame = sessions.of(round.context).runFrame();
        const ConversationSession& session = sessions.of(round.context).session();
        round.workspace.modifyHistory([&](History& history) {
            sessions.appendPendingTrace(*history.run(runID), session, frame, true);
        });
    }
    // Cleared only after the trace was copied into the record, since the copy is made from this
    // live session. The clearing also happens when the run is not in the history.
    sessions.of(round.context).setRunOperation(std::nullopt);
    sessions.of(round.context).clearPendingDrafts();
}

}  // namespace

// Has two ways out: it returns nextRound after preparing a resumption, or it throws. The moment is
// gathered first, because folding the trace and emptying the streamed text later wipe what it is
// read from.
QCoro::Task<ToolPhaseOutcome> AgentToolCallPhase::onRequestFailure(AgentRound& round, std::exception_ptr error)
{
    AgentTurnState& state = round.state;
    WorkspaceSessions& sessions = round.workspace.sessions();
    const RunContext& context = round.context;
    ConversationSession& session = sessions.of(context).session();

    if (round.recentModelFailures)
        round.recentModelFailures->insert(round.request.conversation, Timestamp::now());

    replyfailure::Moment moment;
    // Thinking embedded in the streamed text is split off, so only the answer part can be kept as
    // a message.
    const InlineThinkParser::Result split = InlineThinkParser::split(sessions.of(context).streamingText());
    moment.partialAnswer = split.answer;
    moment.streamedThought = split.thought.has_value();
    moment.toolProgress = sessions.of(context).toolProgress().has_value();
    moment.preparingPreview = sessions.of(context).preparingCodePreview().has_value();
    for (const ConversationSession::OtherDraft& other : session.drafts.others)
        moment.otherDraftWithPreview = moment.otherDraftWithPreview || other.row.codePreview.has_value();
    const Run* running = sessions.of(context).running();
    moment.runHasOperations = running && running->operations && !running->operations->isEmpty();
    moment.liveReasoning = !sessions.of(context).liveReasoning().isEmpty();
    moment.draft = failedDraft(round);

    const std::optional<QUuid> runID = sessions.of(context).currentRun();
    // The current run may have no record in the history, so changes to the record depend on this
    // flag.
    const bool runFound = runID && round.workspace.history().run(*runID);
    const QString description = async::describe(error);
    std::optional<QString> savedFiles;
    QString text;
    bool replaced = true;

    // Whether a draft was found is part of the classification, so failedDraft() has to run before
    // this point.
    switch (replyfailure::classify(error, moment.draft.has_value())) {
    case replyfailure::Case::cutOff: {
        // Written before the decision to resume, so the record carries the interruption and the
        // draft whether the turn goes on or ends.
        if (runFound) {
            const std::optional<InterruptedFileDraft> draft = moment.draft;
            round.workspace.modifyHistory([&](History& history) {
                Run* run = history.run(*runID);
                run->streamInterrupted = true;
                run->extras().unfinishedFile = draft;
            });
        }
        replyfailure::Resumption turn;
        turn.toolsWithheld = state.toolsWithheld;
        turn.autoResumeBlocked = state.tools.autoResumeBlocked;
        turn.toolsOn = round.toolsOn;
        turn.chromeSession = round.request.chromeSession.has_value();
        turn.groupRole = round.request.groupRole.has_value();
        if (replyfailure::resumes(moment, turn)) {
            // The broken request's trace is folded into the record before the next round starts
            // streaming into the same session.
            if (runID)
                preserveInterruptedTrace(round, *runID);
            session.modelRequest.token.reset();
            sessions.of(context).setStreamingText(QString());
            // The model gets the draft as context for the next request, while resumeDraft below
            // makes later calls count as its continuation.
            state.modelMessages.append(moment.draft->modelContext());
            co_await sessions.recordRecoveryNote(context, replyfailure::resumingNote(*moment.draft));
            state.resumeDraft = moment.draft;
            // Blocks a second automatic resumption. If the continuation is cut off too, this flag
            // is passed to resumes() again, now as true. settleDraft() lifts it once the draft's
            // file has been written.
            state.tools.autoResumeBlocked = true;
            state.blankReplyRetry = false;
            if (round.plan.fence)
                state.fenceNudged = true;
            co_return ToolPhaseOutcome{};
        }
        // Filled only in the cut-off case. It shapes the message here and decides at the end which
        // exception is thrown.
        if (runID)
            savedFiles = sessions.savedFilesAfterInterruption(round.request.conversation, *runID);
        text = replyfailure::cutOffMessage(description, moment, savedFiles);
        break;
    }
    case replyfailure::Case::gateway: {
        std::optional<qint64> status;
        // An exception_ptr can only be inspected by rethrowing it. The status is taken from a
        // rejected connection alone; for other errors it stays empty and the report is built
        // without it.
        try {
            std::rethrow_exception(error);
        } catch (const ConnectionError& connection) {
            if (connection.kind() == ConnectionError::Kind::rejected)
                status = connection.status();
        } catch (...) {
        }
        text = sessions.of(context).gatewayFailureReport(description, status, round.request.conversation);
        break;
    }
    case replyfailure::Case::timeout:
        text = replyfailure::timeoutMessage(description, moment);
        break;
    case replyfailure::Case::other:
        text = description;
        // The original exception goes on unchanged, so code that catches it still sees its type.
        // The other cases wrap their text in a WorkspaceError.
        replaced = false;
        break;
    }

    if (runID)
        preserveInterruptedTrace(round, *runID);
    sessions.of(context).setStreamingText(QString());
    std::exception_ptr final = error;
    if (replaced)
        final = std::make_exception_ptr(WorkspaceError(text));
    // The partial answer is stored as an interrupted message that carries the error text, so what
    // was already streamed is not lost with the live text cleared above.
    if (replyfailure::keepsAnswer(moment)) {
        Message kept;
        kept.id = QUuid::createUuid();
        kept.fromUser = false;
        kept.text = moment.partialAnswer;
        kept.interrupted = true;
        kept.extras().deliveryIssue = text;
        kept.model = round.request.choice.model;
        kept.createdAt = Timestamp::now();
        round.workspace.append(kept, round.request.conversation, context);
        // With saved files the plain error is thrown below, although the answer was stored.
        // Without them PartialReplyFailure carries both the text and the underlying error.
        if (!savedFiles)
            throw PartialReplyFailure(text, final);
    }
    std::rethrow_exception(final);
}
