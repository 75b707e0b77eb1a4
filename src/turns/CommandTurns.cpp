#include "turns/CommandTurns.h"

#include "base/Clock.h"
#include "attachments/ChatImageStore.h"
#include "commands/LocalAnswers.h"
#include "commands/LocalCommands.h"
#include "roles/WorkspaceRoles.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "turns/TurnLifecycle.h"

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
    if (action->kind == LocalChatAction::Kind::clock)
        return action->clock.answer(Clock::current().now(), QTimeZone::systemTimeZone());
    if (action->kind == LocalChatAction::Kind::modelStatus)
        return localanswers::modelStatus(choice);
    return std::nullopt;
}

// Parameters by value: the coroutine outlives the closure that starts it.
QCoro::Task<> runLocalCommand(QPointer<Workspace> store, LocalChatAction action, QueuedTurn turn, RunContext context)
{
    if (!store)
        co_return;
    const ChatImageStore images(store->composer().imageFolder());
    const localcommands::Outcome outcome = co_await localcommands::execute(
        *store, action, turn, [&images](const ChatImageReference& image) { return images.markedSkinSlot(image); },
        context.runId);
    if (!store)
        co_return;
    Message reply = localanswers::reply(outcome.reply);
    reply.stickerFocus = outcome.focus;
    reply.pendingStickerEdit = outcome.pending;
    store->append(reply, turn.conversation, &context);
}

}  // namespace

void install(TurnLifecycle& turns)
{
    QPointer<Workspace> store(&turns.workspace());
    TurnClassifier& classifier = turns.classifier();
    classifier.add(TurnClassifier::Stage::localAction, [store](const TurnText& text, TurnClassification& result) {
        if (!store)
            return;
        // Only commands the executor carries out; the others stay model turns.
        const auto action = localanswers::parseLocalAction(*store, text.text, text.lastMessage());
        if (action && localcommands::handles(*action))
            result.localAction = action->toJson();
    });
    classifier.add(TurnClassifier::Stage::identity, [store](const TurnText& text, TurnClassification& result) {
        if (!store)
            return;
        const std::optional<GPTProfile> profile = text.conversation
            ? workspaceroles::currentRole(*store, text.conversation->assistantProfile)
            : std::nullopt;
        result.identityReply = localanswers::identityResponse(*store, text.text, profile, result.addressedRoles);
    });

    turns.addSpecialTurn(SpecialTurn{
        QStringLiteral("localAnswers"),
        [store](const QueuedTurn& turn, const std::optional<ModelChoice>& choice) -> QList<Message> {
            if (!store)
                return {};
            QList<Message> answer;
            if (const std::optional<QString> text = localText(*store, turn, choice)) {
                answer.append(localanswers::reply(*text));
            } else if (const std::optional<QString> identity = localanswers::identityReply(*store, turn)) {
                Message reply = localanswers::reply(*identity);
                if (turn.addressedRoles && !turn.addressedRoles->isEmpty()) {
                    reply.speaker = turn.addressedRoles->first().name;
                    reply.speakerID = turn.addressedRoles->first().id;
                }
                answer.append(reply);
            }
            answer.append(localanswers::rollCallReplies(*store, turn));
            return answer;
        },
        {},
    });

    turns.addSpecialTurn(SpecialTurn{
        QStringLiteral("localAction"),
        {},
        [store](const QueuedTurn& turn, const std::optional<ModelChoice>&) -> SessionWork {
            if (!store)
                return {};
            const std::optional<LocalChatAction> action = localanswers::localAction(*store, turn);
            if (!action || !localcommands::handles(*action) || action->kind == LocalChatAction::Kind::clock
                || action->kind == LocalChatAction::Kind::modelStatus)
                return {};
            return [store, action = *action, turn](RunContext context) {
                return runLocalCommand(store, action, turn, std::move(context));
            };
        },
    });
}

}  // namespace commandturns
