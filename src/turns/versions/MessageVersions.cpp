/*
 * Changes the history first and undoes it on failure: a resend or a version switch is applied at
 * once, then the submit or the save is awaited, and a kept copy goes back if that fails. A resend
 * during a running task stops the task and starts over once it has ended. The workspace or this
 * object may be gone after an await, so guarded pointers are checked before further use.
 */
#include "turns/versions/MessageVersions.h"

#include "base/Async.h"
#include "base/Text.h"
#include "commands/ConversationRecordRules.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "turns/versions/MessageBranches.h"

MessageVersions::MessageVersions(Workspace& workspace, Services services, QObject* parent)
    : QObject(parent), m_workspace(&workspace), m_services(std::move(services))
{
}

bool MessageVersions::hasRunningTask(const QUuid& conversation) const
{
    // A session can exist without an active task, so finding one is not enough.
    const ConversationSession* session = m_workspace->sessions().router().find(conversation);
    return session && session->active.has_value();
}

bool MessageVersions::mayResend(const QUuid& message, const QUuid& conversation, const QString& text) const
{
    if (!m_workspace)
        return false;
    const Workspace& workspace = *m_workspace;
    if (workspace.selected() != conversation)
        return false;
    const Conversation* chat = workspace.history().conversation(conversation);
    if (!chat || chat->isDemo)
        return false;
    const Message* edited = recordrules::editableMessage(*chat, message);
    if (!edited)
        return false;
    const bool hasImages = edited->images() && !edited->images()->isEmpty();
    // An empty text is sent only while images or attached text remain.
    return !text::trimmed(text).isEmpty() || hasImages || !edited->attachedTextPayload().isEmpty();
}

QCoro::Task<bool> MessageVersions::resendEdited(QUuid message, QUuid conversation, QString text)
{
    if (!mayResend(message, conversation, text))
        co_return false;
    Workspace& workspace = *m_workspace;
    // mayResend has just found this conversation and nothing was awaited since, so the pointer is
    // not null.
    const Conversation* chat = workspace.history().conversation(conversation);
    const std::optional<qsizetype> index = messagebranches::indexOf(*chat, message);

    if (hasRunningTask(conversation)) {
        if (m_services.stop)
            m_services.stop();
        // The resend goes on by itself: true here means it was accepted, and its later result does
        // not reach the caller.
        async::launch(resendAfterStop(message, conversation, text));
        co_return true;
    }

    // A full copy from before the cut; the pointer would show the changed conversation.
    const Conversation kept = *chat;
    Message revision;
    workspace.modifyHistory([&](History& history) {
        revision = messagebranches::putAside(*history.conversation(conversation), *index);
    });
    // A local guard lives in the coroutine's frame, so it can be tested after the await even if
    // this object is gone.
    QPointer<Workspace> guard = m_workspace;
    bool taken = false;
    if (m_services.submit)
        taken = co_await m_services.submit(revision, text);
    if (taken)
        co_return true;
    // Also reached when no submit service is set, so the cut is undone then too.
    if (guard) {
        guard->modifyHistory([&](History& history) {
            if (Conversation* restored = history.conversation(conversation))
                *restored = kept;
        });
    }
    co_return false;
}

QCoro::Task<> MessageVersions::resendAfterStop(QUuid message, QUuid conversation, QString text)
{
    // The wait can outlast this object. self has to be tested first afterwards, since m_workspace
    // is itself a member.
    QPointer<MessageVersions> self = this;
    if (m_services.runEnded)
        co_await m_services.runEnded(conversation);
    if (!self || !m_workspace)
        co_return;
    // Stricter than hasRunningTask: no session may be left at all. The nested call therefore finds
    // no task to stop and goes straight on to the submit.
    if (m_workspace->selected() == conversation && !m_workspace->sessions().router().find(conversation)) {
        co_await resendEdited(message, conversation, text);
        co_return;
    }
    // The edit is dropped here, so the user is told to confirm it again.
    m_workspace->setNotice(switchedNotice);
}

QCoro::Task<bool> MessageVersions::selectMessageVersion(QUuid message, qint64 version)
{
    Workspace& workspace = *m_workspace;
    // Unlike a resend, a switch does not stop a running task; it is refused.
    if (workspace.sessions().shown().isCurrentChatRunning())
        co_return false;
    const std::optional<QUuid> selected = workspace.selected();
    const Conversation* chat = selected ? workspace.history().conversation(*selected) : nullptr;
    if (!chat)
        co_return false;
    const std::optional<qsizetype> index = messagebranches::indexOf(*chat, message);
    if (!index)
        co_return false;
    // Tried on a copy, so an unknown version leaves the history untouched and nothing is saved.
    Conversation swapped = *chat;
    if (!messagebranches::swap(swapped, *index, version))
        co_return false;

    // The old state and its id are copied out before the history changes, because chat points into
    // it.
    const Conversation kept = *chat;
    const QUuid id = kept.id;
    workspace.modifyHistory([&](History& history) { *history.conversation(id) = swapped; });
    QPointer<Workspace> guard = m_workspace;
    const bool saved = co_await workspace.persist();
    if (!guard)
        co_return false;
    if (saved)
        co_return true;
    // Looked up again, since the conversation may have been removed during the save.
    guard->modifyHistory([&](History& history) {
        if (Conversation* restored = history.conversation(id))
            *restored = kept;
    });
    co_return false;
}
