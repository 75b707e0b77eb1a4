/*
 * Ends, pauses or resumes a run while keeping what the user has already seen. A stop first turns
 * the streamed text into an interrupted message, or leaves a short note when only work was done,
 * and cancels the token and the model request afterwards. The order matters, because the decision
 * reads the live frame, the request and the pending approval. Pausing falls back to a full stop
 * when the session asks for it.
 */
#include "turns/TurnStop.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/InlineThinkParser.h"
#include "turns/TurnLifecycle.h"

void TurnStop::stop(const RunContext& context)
{
    Workspace& workspace = m_turns.workspace();
    if (m_cursorRelease)
        m_cursorRelease(context);
    WorkspaceSessions& sessions = workspace.sessions();
    sessions.of(context).flushStreamFrame(true);
    ConversationSession& session = sessions.of(context).session();
    // A session without a token, or one already cancelled, has nothing left to keep, so a second
    // stop adds no second message.
    if (!session.active || session.active->isCancelled())
        return;
    const CancellationToken task = *session.active;
    sessions.of(context).resume();

    const Run* run = sessions.of(context).running();
    const std::optional<QUuid> conversation = run ? std::optional<QUuid>(run->conversation) : std::nullopt;
    if (run && !session.continuingID && session.modelRequest.respondingModel) {
        const StreamFrame frame = sessions.of(context).runFrame();
        // While a tool is in progress or an operation is open, the streamed text is not taken as
        // an answer.
        const bool answerUsable = !frame.toolProgress && !session.operation;
        const QString answer = answerUsable ? InlineThinkParser::split(frame.streamingText).answer : QString();
        if (session.currentRun && !session.operation)
            m_turns.preserveInterruptedTrace(context, *session.currentRun);
        const Timestamp now = Timestamp::fromDateTime(Clock::current().now());
        // An empty partial message is still added when the model request is in flight and no
        // approval is pending, so the interrupted reply has a place in the conversation.
        if (!answer.isEmpty() || (answerUsable && session.modelRequest.isInFlight() && !session.approval)) {
            Message partial = Message::make(false, answer);
            partial.interrupted = true;
            partial.model = session.modelRequest.respondingModel;
            partial.createdAt = now;
            workspace.append(partial, *conversation, context);
            sessions.of(context).flushStreamFrame(true);
            // The text now stands in the conversation as a message, so it is taken out of the live
            // frame. The note is cleared in a second step, on a frame read again after the flush.
            StreamFrame cleared = sessions.of(context).runFrame();
            cleared.textFences = {};
            cleared.streamingText.clear();
            cleared.textFences.consume(QString());
            sessions.of(context).setRunFrame(cleared);
            sessions.of(context).flushStreamFrame(true);
            cleared = sessions.of(context).runFrame();
            cleared.liveNote.clear();
            sessions.of(context).setRunFrame(cleared);
        } else {
            // Without a partial answer, the note appears only if the run left operations or a
            // thought, or has one operation open. A run stopped before that leaves no message.
            const Run* stored = workspace.history().run(run->id);
            const bool worked = (stored && stored->operations && !stored->operations->isEmpty()) || session.operation
                || (stored && stored->thought);
            if (worked) {
                Message note = Message::make(false, QStringLiteral("任务已停止。"));
                note.model = session.modelRequest.respondingModel;
                note.createdAt = now;
                workspace.append(note, *conversation, context);
            }
        }
    } else if (session.continuingID) {
        // The reply being continued keeps what it has.
        async::launch([](Workspace* workspace) -> QCoro::Task<> { co_await workspace->persist(); }(&workspace));
    }

    if (session.monitor.pendingChromeFrame)
        session.monitor.pendingChromeFrame->cancel();
    // Cancelling comes last, since the steps above still needed the request's and the approval's
    // state.
    task.cancel();
    session.modelRequest.cancel();
    sessions.of(context).resolve(false, std::nullopt);
}

void TurnStop::pause()
{
    WorkspaceSessions& sessions = m_turns.workspace().sessions();
    if (m_cursorRelease)
        m_cursorRelease(sessions.shownContext());
    // When the session cannot simply pause, the shown run is stopped, and stop then calls the
    // cursor release a second time.
    if (sessions.shownForUser().pause() == WorkspaceSessions::PauseOutcome::stopInstead)
        stop(sessions.shownContext());
}

void TurnStop::resume()
{
    m_turns.workspace().sessions().shownForUser().resume();
}
