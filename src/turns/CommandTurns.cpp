/*
 * Registers the turns for commands and fixed answers. install adds classifier stages that mark a
 * text, then special turns that each offer either finished messages or a SessionWork; an empty
 * list or an empty work means the turn isn't theirs. Local answers are ready at once, while
 * terminal commands, local actions and the Chrome check run as work of a session. Approvals go
 * through the app's tool host or, without one, a pair of cards and host that the closures keep
 * alive.
 */
#include "turns/CommandTurns.h"

#include "base/Clock.h"
#include "attachments/MarkedSkinSlot.h"
#include "commands/LocalAnswers.h"
#include "commands/LocalCommands.h"
#include "roles/WorkspaceRoles.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "tools/CardApprovals.h"
#include "tools/ToolHost.h"
#include "turns/ChromeDiagnosisTurn.h"
#include "turns/TerminalCommandTurn.h"
#include "turns/TurnLifecycle.h"
#include "web/ChromeTabPlugin.h"

#include <QPointer>
#include <QTimeZone>

namespace commandturns {

namespace {

// The text start answers itself: a clock question or the model in use.
std::optional<QString> localText(const Workspace& workspace, const QueuedTurn& turn,
                                 const std::optional<ModelChoice>& choice)
{
    const std::optional<LocalChatAction> action = localanswers::localAction(workspace, turn);
    if (!action)
        return std::nullopt;
    // The clock and model kinds are answered at once; other kinds give none here and may become
    // work in install's localAction turn.
    if (action->kind == LocalChatAction::Kind::clock)
        return action->clock.answer(Clock::current().now(), QTimeZone::systemTimeZone());
    if (action->kind == LocalChatAction::Kind::modelStatus)
        return localanswers::modelStatus(choice);
    return std::nullopt;
}

// The approval cards when the app hands none: a host of their own.
struct OwnCards {
    // Declared before host, so the cards exist when the host gets their address and outlive it on
    // destruction.
    CardApprovals cards;
    ToolHost host;
    // Cards and host are given each other's address, so an OwnCards must stay where it was built,
    // here behind a shared_ptr.
    explicit OwnCards(Workspace& workspace) : host(workspace, servicesOf(cards)) { cards.attach(host); }
    static ToolHost::Services servicesOf(CardApprovals& cards)
    {
        ToolHost::Services services;
        services.approvals = &cards;
        return services;
    }
};

// Parameters by value: the coroutine outlives the closure that starts it.
QCoro::Task<> runLocalCommand(QPointer<Workspace> store, LocalChatAction action, QueuedTurn turn,
                              localcommands::RunServices run, RunContext context)
{
    if (!store)
        co_return;
    // Read before the await, so the image reader needs no workspace.
    const QString folder = store->composer().imageFolder();
    run.context = context;
    const localcommands::Outcome outcome = co_await localcommands::execute(
        *store, action, turn,
        [folder](ChatImageReference image) { return markedskinslot::read(folder, std::move(image)); }, std::move(run));
    if (!store)
        co_return;
    // A cancelled command adds no reply, but nothing here undoes what execute has already done.
    context.cancellation.throwIfCancelled();
    Message reply = localanswers::reply(outcome.reply);
    reply.extras().stickerFocus = outcome.focus;
    reply.extras().pendingStickerEdit = outcome.pending;
    store->append(reply, turn.conversation, context);
}

}  // namespace

void install(TurnLifecycle& turns, Services services)
{
    QPointer<Workspace> store(&turns.workspace());
    std::shared_ptr<OwnCards> own;
    // The app's host is held by plain pointer and must outlive the closures; own stays empty then.
    ToolHost* host = services.host;
    if (!host) {
        own = std::make_shared<OwnCards>(turns.workspace());
        host = &own->host;
    }
    localcommands::RunServices run;
    // Capturing own beside host keeps a private host alive as long as any copy of run.
    run.allow = [own, host](RunContext context, QString action, QString target, QString icon, bool explicitChoice) {
        return host->allow(std::move(context), std::move(action), std::move(target), std::move(icon), explicitChoice);
    };
    run.mcp = services.mcp;
    TurnClassifier& classifier = turns.classifier();
    classifier.add(TurnClassifier::Stage::localAction, [store](const TurnText& text, TurnClassification& result) {
        if (!store)
            return;
        // Only commands the executor carries out; the others stay model turns.
        const auto action = localanswers::parseLocalAction(*store, text.text, text.lastMessage());
        if (action && localcommands::handles(*action))
            result.localAction = action->toJson();
    });
    // Without a plugin neither this stage nor its special turn is added, so such texts are not
    // marked here.
    if (services.chrome) {
        classifier.add(TurnClassifier::Stage::chromeDiagnosis, [](const TurnText& text, TurnClassification& result) {
            result.chromeDiagnosis = ChromeTabPlugin::diagnosticRequest(text.text);
        });
    }
    classifier.add(TurnClassifier::Stage::identity, [store](const TurnText& text, TurnClassification& result) {
        if (!store)
            return;
        const std::optional<GPTProfile> profile = text.conversation
            ? workspaceroles::currentRole(*store, text.conversation->assistantProfile)
            : std::nullopt;
        // addressedRoles is read from the result, so it must be filled in before this stage runs.
        result.identityReply = localanswers::identityResponse(*store, text.text, profile, result.addressedRoles);
    });

    turns.addSpecialTurn(SpecialTurn{
        QStringLiteral("localAnswers"),
        [store](const QueuedTurn& turn, const std::optional<ModelChoice>& choice) -> QList<Message> {
            if (!store)
                return {};
            QList<Message> answer;
            // A clock or model answer wins over an identity reply; roll-call replies are added
            // after either.
            if (const std::optional<QString> text = localText(*store, turn, choice)) {
                answer.append(localanswers::reply(*text));
            } else if (const std::optional<QString> identity = localanswers::identityReply(*store, turn)) {
                Message reply = localanswers::reply(*identity);
                // With several roles addressed, the first one signs the reply.
                if (turn.addressedRoles && !turn.addressedRoles->isEmpty()) {
                    reply.extras().speaker = turn.addressedRoles->first().name;
                    reply.extras().speakerID = turn.addressedRoles->first().id;
                }
                answer.append(reply);
            }
            answer.append(localanswers::rollCallReplies(*store, turn));
            return answer;
        },
        {},
    });

    turns.addSpecialTurn(SpecialTurn{
        QStringLiteral("terminalCommand"),
        {},
        [store, own, host, timeout = services.terminalTimeoutSeconds](
            const QueuedTurn& turn, const std::optional<ModelChoice>&) -> SessionWork {
            // Only a turn with a command gets work. The host is passed on by reference, which is
            // why the work returned below also holds own.
            if (!store || !turn.command)
                return {};
            SessionWork work = terminalcommandturn::work(*store, *host, turn, timeout);
            // The cards of its own live as long as the work.
            return [own, work = std::move(work)](RunContext context) { return work(std::move(context)); };
        },
    });

    turns.addSpecialTurn(SpecialTurn{
        QStringLiteral("localAction"),
        {},
        [store, run](const QueuedTurn& turn, const std::optional<ModelChoice>&) -> SessionWork {
            if (!store)
                return {};
            const std::optional<LocalChatAction> action = localanswers::localAction(*store, turn);
            // The clock and model kinds are left out because localAnswers replies to them itself.
            if (!action || !localcommands::handles(*action) || action->kind == LocalChatAction::Kind::clock
                || action->kind == LocalChatAction::Kind::modelStatus)
                return {};
            // Captured by value, since the work may start after this call has returned and its
            // arguments are gone.
            return [store, action = *action, turn, run](RunContext context) {
                return runLocalCommand(store, action, turn, run, std::move(context));
            };
        },
    });

    // Matches the condition on the classifier stage, so a turn marked there finds its work here.
    if (services.chrome) {
        turns.addSpecialTurn(SpecialTurn{
            QStringLiteral("chromeDiagnosis"),
            {},
            [store, chrome = services.chrome](const QueuedTurn& turn, const std::optional<ModelChoice>&) -> SessionWork {
                if (!store || !localanswers::chromeDiagnostic(turn))
                    return {};
                return chromediagnosisturn::work(*store, chrome, turn);
            },
        });
    }
}

}  // namespace commandturns
