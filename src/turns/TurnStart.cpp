/*
 * Starts a turn: it records the user message, answers locally where it can, and otherwise opens a
 * run for the work. The recognisers of the special turns are asked first, then the history is
 * changed and saved, and a failed save puts title, messages and queue back. Only after a
 * successful save does startSession add a Run, open its session and hand the work to RunTasks. The
 * save suspends the start, so the lifecycle and the conversation are looked at again before going
 * on.
 */
#include "turns/TurnStart.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/LoweredText.h"
#include "commands/ConversationRecordRules.h"
#include "roles/WorkspaceRoles.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/TaskCheckpoint.h"
#include "turns/RunTasks.h"
#include "turns/TurnLifecycle.h"
#include "turns/TurnQueue.h"
#include "turns/TurnWork.h"

#include <QPointer>

namespace {

bool isDualDraft(const std::optional<StudioCollaboration>& collaboration)
{
    return collaboration && collaboration->mode == StudioCollaborationMode::dualDraftOnce;
}

// Writable access detaches the history's shared lists before the change.
Conversation* turnConversation(History& history, const QUuid& id)
{
    Conversation* conversation = history.conversation(id);
    // An archived conversation counts as absent here, so a start takes no messages into it.
    return conversation && !conversation->isArchived() ? conversation : nullptr;
}

// The current versions of the roles a turn carries copies of.
std::optional<QList<GPTProfile>> currentRoles(const Workspace& workspace, const std::optional<QList<GPTProfile>>& copies)
{
    // No list stays no list, which keeps "no roles given" apart from an empty list.
    if (!copies)
        return std::nullopt;
    QList<GPTProfile> current;
    for (const GPTProfile& copy : *copies)
        current.append(*workspaceroles::currentRole(workspace, copy));
    return current;
}

// Drops the bool that persist yields, for a caller that launches the save and does not wait for
// its result.
QCoro::Task<> save(Workspace* workspace)
{
    co_await workspace->persist();
}

}  // namespace

// False means the turn did not start. Before the save nothing has been changed at that point;
// after a failed save the change is taken back.
QCoro::Task<bool> TurnStart::start(QueuedTurn turn, std::optional<ModelChoice> choice)
{
    // The lifecycle can go away while the save is awaited, so self is tested before a member is
    // touched again.
    QPointer<TurnLifecycle> self(&m_turns);
    Workspace& workspace = m_turns.workspace();
    const bool dual = isDualDraft(turn.collaboration);
    if (dual && !choice)
        co_return false;

    // Answers that need neither a model nor a run, and the special works; their recognisers lowercase the
    // message once between them.
    QList<Message> local;
    SessionWork special;
    {
        const LoweredText lowered(turn.message.text);
        // The first kind that yields an answer or a work wins, and later kinds are not asked for
        // it again. A dual draft takes no local answer and accepts work only from the kind named
        // dualDrafts.
        for (const SpecialTurn& kind : m_specialTurns) {
            if (!dual && local.isEmpty() && kind.answer)
                local = kind.answer(turn, choice);
            if (!special && kind.work && (!dual || kind.name == QStringLiteral("dualDrafts")))
                special = kind.work(turn, choice);
        }
    }
    if (m_turns.isBusy(turn.conversation))
        co_return false;
    // With no answer and no special work the turn needs a model. This check is what makes reading
    // *choice further down valid.
    if (local.isEmpty() && !special && !choice)
        co_return false;
    const History& history = workspace.history();
    const Conversation* conversation = recordrules::turnConversation(history, turn.conversation);
    if (!conversation)
        co_return false;

    // Title and queue are copied before the change so that a failed save can restore them.
    const QString title = conversation->title;
    const std::optional<QList<QueuedTurn>> queued = history.queuedTurns;
    workspace.modifyHistory([&](History& changed) {
        Conversation* target = turnConversation(changed, turn.conversation);
        // Only the first message of a conversation without group members names it; later turns
        // leave the title alone.
        if (target->messages.isEmpty() && !target->groupMembers)
            target->title = turn.title;
        target->messages.append(turn.message);
        target->messages.append(local);
        // The waiting copy goes in the same change that adds the message, so the saved history
        // does not hold the turn as both sent and waiting.
        recordrules::removeQueuedCopies(changed, turn.message.id);
    });
    // isStarting reports the conversation for as long as the save is awaited.
    m_starting.insert(turn.conversation);
    const bool saved = co_await workspace.persist();
    if (!self)
        co_return false;
    m_starting.remove(turn.conversation);
    if (!saved) {
        workspace.modifyHistory([&](History& changed) {
            // Looked up without the archived filter, so the change is also taken back in a
            // conversation archived during the save.
            if (Conversation* target = changed.conversation(turn.conversation)) {
                // The user message plus its local answers: with two answers added is 3, and a list
                // of 10 messages goes back to 7. The lower bound of 0 covers a list that has
                // become shorter meanwhile.
                const qsizetype added = local.size() + 1;
                target->messages.resize(std::max<qsizetype>(0, target->messages.size() - added));
                target->title = title;
            }
            changed.queuedTurns = queued;
        });
        co_return false;
    }
    // Forgotten only once saved, so a turn whose start failed keeps its automatic mark.
    m_queue.forget(turn.message.id);

    // A local answer ends the turn here without a run, even when a special work was found too.
    // Since no run follows, the waiting turns are set going from this place.
    if (!local.isEmpty()) {
        if (workspace.history().queuedTurns && !workspace.history().queuedTurns->isEmpty())
            async::launch(TurnQueue::startNextLater(self));
        co_return true;
    }

    // The earlier pointer may be stale after the history change and the wait, so the conversation
    // is fetched anew.
    conversation = recordrules::turnConversation(history, turn.conversation);
    if (!conversation)
        co_return false;
    const QString runTitle = conversation->title;
    bool steerable = false;
    SessionWork work = special;
    if (!work) {
        TurnInputs inputs;
        inputs.turn = turn;
        inputs.choice = *choice;
        inputs.messages = conversation->messages;
        // No local answers exist on this path, so before is the index of the message just added,
        // and previous holds up to four messages ahead of it. With 10 messages, before is 9 and
        // indexes 5 to 8 are taken; with 3, before is 2 and indexes 0 and 1 are taken.
        const qsizetype before = inputs.messages.size() - 1;
        inputs.previous = inputs.messages.mid(std::max<qsizetype>(0, before - 4), std::min<qsizetype>(4, before));
        const QString text = turn.message.text;
        // Submission joins the typed text and the attachment line with this separator; the request
        // keeps only what stands before it.
        const qsizetype cut = text.indexOf(QStringLiteral("\n\n附件："));
        inputs.request = cut < 0 ? text : text.left(cut);
        inputs.mode = workspace.access();
        inputs.addressedRoles = currentRoles(workspace, turn.addressedRoles);
        inputs.groupMembers = currentRoles(workspace, conversation->groupMembers);
        // Plain means no images and a request text equal to the shown text, so nothing was
        // attached to it.
        inputs.plainMessage = (!turn.message.images() || turn.message.images()->isEmpty()) && turn.message.requestText()
            && *turn.message.requestText() == turn.message.text;
        const LoweredText lowered(inputs.request);
        work = m_work.work(std::move(inputs), steerable);
    }
    startSession(turn.conversation, runTitle, false, steerable, std::move(work), std::nullopt);
    co_return true;
}

// The run is in the history before its session opens, because the session is opened with the run's
// id. The save is launched without waiting, so the work does not depend on its outcome.
std::optional<RunContext> TurnStart::startSession(const QUuid& conversation, const QString& title, bool alwaysAsk,
                                                  bool steerable, SessionWork work, std::optional<QUuid> continuingID)
{
    Workspace& workspace = m_turns.workspace();
    Run run = Run::make(conversation, title, runstatus::running);
    run.created = Timestamp::fromDateTime(Clock::current().now());
    if (const Conversation* chat = workspace.history().conversation(conversation)) {
        // Walks back to the latest user message, past local answers or replies behind it, and ties
        // the run to that message's id and version.
        for (qsizetype i = chat->messages.size() - 1; i >= 0; --i) {
            const Message& message = chat->messages.at(i);
            if (!message.fromUser)
                continue;
            run.requestID = message.id;
            run.requestVersion = message.version();
            run.statusQuery = TaskCheckpoint::isQuery(message.editableText());
            break;
        }
    }
    workspace.modifyHistory([&](History& history) { history.runs.prepend(run); });

    WorkspaceSessions& sessions = workspace.sessions();
    RunContext context =
        sessions.open(conversation, run.id, alwaysAsk, steerable, continuingID, CancellationToken());
    context.receiptRun = run.id;
    // The browser task begins only when this session is the sole one in the router's order.
    if (m_beginBrowserTask && sessions.router().order().size() == 1)
        m_beginBrowserTask();
    sessions.of(context).flushStreamFrame(true);
    StreamFrame frame = sessions.of(context).runFrame();
    frame.activity = QStringLiteral("正在准备…");
    sessions.of(context).setRunFrame(frame);
    async::launch(save(&workspace));

    m_runs.launch(context, std::move(work));
    return context;
}
