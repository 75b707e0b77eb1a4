/*
 * Connects the chat's user actions to the services that carry them out, by filling a ChatActions
 * with callbacks. Each callback holds a QPointer, so it may outlive its service and then does
 * nothing or returns an empty or false result. Quick calls go straight to the service, while the
 * awaited ones pass through the small coroutines above fill, launched without waiting for their
 * outcome.
 */
#include "ui/chat/ChatTurnActions.h"

#include "base/Async.h"
#include "turns/TurnLifecycle.h"
#include "turns/continuation/ReplyContinuation.h"
#include "turns/versions/MessageVersions.h"
#include "store/Workspace.h"

namespace chatturns {

namespace {

// The parameters of these coroutines are taken by value because the coroutine frame keeps its own
// copies; a reference could dangle once the launching callback has returned.
QCoro::Task<> queueDraft(QPointer<TurnLifecycle> turns)
{
    if (turns)
        co_await turns->submit(true);
}

QCoro::Task<> removeQueued(QPointer<TurnLifecycle> turns, QUuid message)
{
    if (turns)
        co_await turns->removeQueued(message);
}

QCoro::Task<> resumeQueue(QPointer<TurnLifecycle> turns)
{
    if (turns)
        co_await turns->resumeSelectedQueue();
}

QCoro::Task<> resend(QPointer<MessageVersions> versions, QUuid message, QUuid conversation, QString text)
{
    if (versions)
        co_await versions->resendEdited(message, conversation, text);
}

QCoro::Task<> selectVersion(QPointer<MessageVersions> versions, QUuid message, qint64 version)
{
    if (versions)
        co_await versions->selectMessageVersion(message, version);
}

}  // namespace

void fill(ChatActions& actions, const Services& services)
{
    const QPointer<TurnLifecycle> turns = services.turns;
    actions.send = [turns] {
        if (turns)
            turns->send();
    };
    actions.queue = [turns] { async::launch(queueDraft(turns)); };
    actions.pauseGeneration = [turns] {
        if (turns)
            turns->pause();
    };
    actions.removeQueued = [turns](const QUuid& message) { async::launch(removeQueued(turns, message)); };
    actions.resumeSelectedQueue = [turns] { async::launch(resumeQueue(turns)); };
    // Without this service both callbacks keep whatever value actions came with, unlike the turn
    // callbacks, which are set even for a null service.
    if (const QPointer<MessageVersions> versions = services.versions) {
        // What would refuse the resend is checked here, so the editor closes only
        // for a resend that goes ahead; a submit refused later puts the
        // conversation back by itself.
        actions.resendEdited = [versions, turns](const QUuid& message, const QUuid& conversation, const QString& text) {
            // The null tests must come before mayResend, which is called through the pointer. True
            // means the resend was launched, not that it has finished.
            if (!versions || !turns || !versions->mayResend(message, conversation, text))
                return false;
            async::launch(resend(versions, message, conversation, text));
            return true;
        };
        actions.selectMessageVersion = [versions](const QUuid& message, qint64 version) {
            async::launch(selectVersion(versions, message, version));
        };
    }
    if (const QPointer<ReplyContinuation> continuation = services.continuation) {
        actions.resumableReplyID = [continuation]() -> std::optional<QUuid> {
            // A destroyed service reads the same as having no reply to resume.
            return continuation ? continuation->resumableReplyID() : std::nullopt;
        };
        actions.resumableTaskReplyID = [continuation]() -> std::optional<QUuid> {
            return continuation ? continuation->resumableTaskReplyID() : std::nullopt;
        };
        actions.resumeTask = [continuation](const QUuid& reply) {
            if (continuation)
                continuation->resumeTask(reply);
        };
    }
}

}  // namespace chatturns
