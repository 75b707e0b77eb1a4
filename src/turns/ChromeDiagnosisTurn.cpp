/*
 * Answers a connection question by a coroutine that waits for the shared UI lock, asks the plugin
 * and appends its text under the responder's name, holding the workspace weakly throughout.
 */
#include "turns/ChromeDiagnosisTurn.h"

#include "agent/calls/UIAutomationLock.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "web/ChromeTabPlugin.h"

#include <QPointer>

namespace chromediagnosisturn {

namespace {

// Parameters by value: the coroutine outlives the closure that starts it.
QCoro::Task<> run(QPointer<Workspace> store, std::shared_ptr<const ChromeTabPlugin> chrome, QueuedTurn turn,
                  RunContext context)
{
    // Flushes the stream frame before the activity changes to the waiting text; the workspace may
    // be gone by then.
    auto queued = [store, context] {
        if (!store)
            return;
        store->sessions().of(context).flushStreamFrame(true);
        store->sessions().of(context).setActivity(waiting);
    };
    AsyncLock::Guard guard = co_await UIAutomationLock::shared().reserve(queued, context.cancellation);
    // diagnosis takes no token, so a cancel during it shows only at the check below.
    const QString text = co_await chrome->diagnosis();
    // The guard lets the next waiter in on every way out.
    context.cancellation.throwIfCancelled();
    if (!store)
        co_return;
    Message message = Message::make(false, text);
    message.model = responder;
    store->append(message, turn.conversation, context);
    // Held until the message is appended.
    guard.release();
}

}  // namespace

SessionWork work(Workspace& workspace, std::shared_ptr<const ChromeTabPlugin> chrome, QueuedTurn turn)
{
    QPointer<Workspace> store(&workspace);
    return [store, chrome = std::move(chrome), turn = std::move(turn)](RunContext context) {
        return run(store, chrome, turn, std::move(context));
    };
}

}  // namespace chromediagnosisturn
