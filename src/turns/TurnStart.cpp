// Starting a turn: local answers, recording the user message, and the run
// session of the chosen work.
#include "turns/TurnLifecycle.h"

#include "base/Async.h"
#include "commands/ConversationRecordRules.h"
#include "roles/WorkspaceRoles.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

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
    return conversation && !conversation->isArchived() ? conversation : nullptr;
}

// The current versions of the roles a turn carries copies of.
std::optional<QList<GPTProfile>> currentRoles(const Workspace& workspace, const std::optional<QList<GPTProfile>>& copies)
{
    if (!copies)
        return std::nullopt;
    QList<GPTProfile> current;
    for (const GPTProfile& copy : *copies)
        current.append(*workspaceroles::currentRole(workspace, copy));
    return current;
}

QCoro::Task<> startNextLater(QPointer<TurnLifecycle> lifecycle)
{
    co_await async::yield();
    if (lifecycle)
        co_await lifecycle->startNextQueued();
}

}  // namespace

QCoro::Task<bool> TurnLifecycle::start(QueuedTurn turn, std::optional<ModelChoice> choice)
{
    QPointer<TurnLifecycle> self(this);
    const bool dual = isDualDraft(turn.collaboration);
    if (dual && !choice)
        co_return false;

    // Answers that need neither a model nor a run, and the special works.
    QList<Message> local;
    SessionWork special;
    for (const SpecialTurn& kind : m_specialTurns) {
        if (!dual && local.isEmpty() && kind.answer)
            local = kind.answer(turn, choice);
        if (!special && kind.work && (!dual || kind.name == QStringLiteral("dualDrafts")))
            special = kind.work(turn, choice);
    }
    if (isBusy(turn.conversation))
        co_return false;
    if (local.isEmpty() && !special && !choice)
        co_return false;
    const History& history = m_workspace.history();
    const Conversation* conversation = recordrules::turnConversation(history, turn.conversation);
    if (!conversation)
        co_return false;

    const QString title = conversation->title;
    const std::optional<QList<QueuedTurn>> queued = history.queuedTurns;
    m_workspace.modifyHistory([&](History& changed) {
        Conversation* target = turnConversation(changed, turn.conversation);
        if (target->messages.isEmpty() && !target->groupMembers)
            target->title = turn.title;
        target->messages.append(turn.message);
        target->messages.append(local);
        recordrules::removeQueuedCopies(changed, turn.message.id);
    });
    m_starting.insert(turn.conversation);
    const bool saved = co_await m_workspace.persist();
    if (!self)
        co_return false;
    m_starting.remove(turn.conversation);
    if (!saved) {
        m_workspace.modifyHistory([&](History& changed) {
            if (Conversation* target = changed.conversation(turn.conversation)) {
                const qsizetype added = local.size() + 1;
                target->messages.resize(std::max<qsizetype>(0, target->messages.size() - added));
                target->title = title;
            }
            changed.queuedTurns = queued;
        });
        co_return false;
    }
    m_queue.forget(turn.message.id);

    if (!local.isEmpty()) {
        if (m_workspace.history().queuedTurns && !m_workspace.history().queuedTurns->isEmpty())
            async::launch(startNextLater(self));
        co_return true;
    }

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
        const qsizetype before = inputs.messages.size() - 1;
        inputs.previous = inputs.messages.mid(std::max<qsizetype>(0, before - 4), std::min<qsizetype>(4, before));
        const qsizetype cut = turn.message.text.indexOf(QStringLiteral("\n\n附件："));
        inputs.request = cut < 0 ? turn.message.text : turn.message.text.left(cut);
        inputs.mode = m_workspace.access();
        inputs.addressedRoles = currentRoles(m_workspace, turn.addressedRoles);
        inputs.groupMembers = currentRoles(m_workspace, conversation->groupMembers);
        inputs.plainMessage = (!turn.message.images || turn.message.images->isEmpty()) && turn.message.requestText
            && *turn.message.requestText == turn.message.text;
        work = m_work.work(std::move(inputs), steerable);
    }
    startSession(turn.conversation, runTitle, false, steerable, std::move(work));
    co_return true;
}
