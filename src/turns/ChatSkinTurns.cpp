/*
 * Adds skin editing, skin design and role creation by chat to a lifecycle. install registers each
 * twice: as a classifier stage that marks a text from its conversation, and as a work kind whose
 * applies tests the turn's inputs and whose run starts one of the coroutines here. The coroutines
 * hold the lifecycle by QPointer, as it may go while they wait for a model. Their bool says
 * whether the turn is dealt with: a verdict of plain chat gives false, an appended reply true.
 */
#include "turns/ChatSkinTurns.h"

#include "attachments/ChatImageStore.h"
#include "attachments/MarkedSkinSlot.h"
#include "commands/RoleCreationCompletion.h"
#include "commands/SkinEditTurn.h"
#include "commands/WorkspaceSkins.h"
#include "skins/ChatRoleCreation.h"
#include "skins/ChatSkinGeneration.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "turns/TurnLifecycle.h"

#include <QPointer>

namespace chatskinturns {

namespace {

// The transcript in the form role creation reads. The third value marks a question that awaits a
// role description, which is how a later turn can tell that its text may be the answer.
QList<ChatRoleCreation::Prior> priors(const QList<Message>& messages)
{
    QList<ChatRoleCreation::Prior> list;
    list.reserve(messages.size());
    for (const Message& message : messages)
        if (!message.localNotice.value_or(false))  // the app's notices stay in the transcript
            list.append({message.fromUser, message.text, message.awaitsRoleDescription.value_or(false)});
    return list;
}

// Points into inputs.previous, so it holds only while that list lives unchanged; null for the
// first message.
const Message* priorOf(const TurnInputs& inputs)
{
    return inputs.previous.isEmpty() ? nullptr : &inputs.previous.last();
}

QCoro::Task<bool> editSkin(QPointer<TurnLifecycle> turns, RunContext context, TurnInputs inputs, QString key)
{
    if (!turns)
        co_return false;
    Workspace& workspace = turns->workspace();
    const Message* prior = priorOf(inputs);
    // The same judgement as in the work kind's applies, made again because scope and followUp are
    // needed here.
    const skineditturn::Judgement judgement = skineditturn::judge(workspace, inputs.turn.message, inputs.request, prior);
    skineditturn::Request request;
    request.text = inputs.request;
    request.turn = inputs.turn;
    request.choice = inputs.choice;
    request.key = key;
    request.prior = prior ? std::optional<Message>(*prior) : std::nullopt;
    request.scope = judgement.scope;
    request.followUp = judgement.followUp;
    skineditturn::Services services;
    // Keeps its own copy of context, which is moved into handle below, and checks turns at each
    // call in case the lifecycle has gone.
    services.announce = [turns, context](const QString& activity) {
        if (turns)
            turns->announce(context, activity);
    };
    // Taken by value, so that the two readers need no workspace when they are called.
    const QString folder = workspace.composer().imageFolder();
    services.markedSlot = [folder](ChatImageReference image) { return markedskinslot::read(folder, std::move(image)); };
    services.content = [folder](const Message& message) { return ChatImageStore(folder).content(message); };
    co_return co_await skineditturn::handle(workspace, std::move(context), std::move(request), std::move(services));
}

// Gets a design for the request, then stores the skin, selects it if the design says so, and
// appends the reply last.
QCoro::Task<bool> designSkin(QPointer<TurnLifecycle> turns, RunContext context, TurnInputs inputs, QString key)
{
    if (!turns)
        co_return false;
    turns->announce(context, ChatSkinGeneration::activity);
    const ChatSkinGeneration::Design design =
        co_await ChatSkinGeneration::resolve(inputs.request, inputs.choice, key, context.cancellation);
    // A cancelled turn leaves by exception here, before a skin is stored or the workspace changes.
    context.cancellation.throwIfCancelled();
    if (!turns)
        co_return true;
    if (design.action == ChatSkinGeneration::Design::Action::chat)
        co_return false;
    const GeneratedSkin skin = design.skin();
    Workspace& workspace = turns->workspace();
    co_await workspaceskins::storeGeneratedSkin(workspace, skin);
    // The store call suspends, so the lifecycle is checked again before the workspace reference
    // taken from it is used.
    if (!turns)
        co_return true;
    if (design.applies())
        workspaceskins::selectSkin(workspace, skin.skinID());
    workspace.append(Message::make(false, ChatSkinGeneration::reply(skin, design.applies())), inputs.turn.conversation,
                     context);
    co_return true;
}

// The verdict picks the ending: chat hands the turn back with false, clarify appends a question,
// create leaves the profile and the conversation to finishRoleCreation.
QCoro::Task<bool> createRole(QPointer<TurnLifecycle> turns, RunContext context, TurnInputs inputs, QString key)
{
    if (!turns)
        co_return false;
    Workspace& workspace = turns->workspace();
    turns->announce(context, ChatRoleCreation::activity);
    const QJsonValue content = ChatImageStore(workspace.composer().imageFolder()).content(inputs.turn.message);
    const ChatRoleCreation::Result result = co_await ChatRoleCreation::resolve(content, priors(inputs.previous),
                                                                              inputs.choice, key, context.cancellation);
    context.cancellation.throwIfCancelled();
    if (!turns)
        co_return true;
    switch (result.action) {
    case ChatRoleCreation::Result::Action::chat:
        co_return false;
    case ChatRoleCreation::Result::Action::clarify: {
        Message question = Message::make(false, result.question.value_or(ChatRoleCreation::defaultQuestion));
        // Stored with the question, so that priors passes it to isCandidate and resolve on the
        // next turn, where the list then ends in {false, question, true}.
        question.awaitsRoleDescription = true;
        workspace.append(question, inputs.turn.conversation, context);
        co_return true;
    }
    case ChatRoleCreation::Result::Action::create: {
        GPTProfile role = GPTProfile::make();
        role.name = result.name.value_or(QString());
        role.summary = result.summary.value_or(QString());
        role.instructions = result.instructions.value_or(QString());
        co_await rolecreation::finishRoleCreation(workspace, role.cleaned(), inputs.turn.conversation, context.runId);
        co_return true;
    }
    }
    co_return false;
}

}  // namespace

void install(TurnLifecycle& turns)
{
    // A plain pointer, unlike self below: the workspace must outlive the closures that capture it.
    Workspace* workspace = &turns.workspace();
    turns.classifier().add(TurnClassifier::Stage::skinEdit, [workspace](const TurnText& text, TurnClassification& result) {
        result.editsSkin =
            workspaceskins::skinEditScope(*workspace, text.text, text.lastMessage()) != ChatSkinEdit::Scope::conversation;
    });
    turns.classifier().add(TurnClassifier::Stage::skinDesign, [](const TurnText& text, TurnClassification& result) {
        result.designsSkin = ChatSkinGeneration::isCandidate(text.text);
    });
    turns.classifier().add(TurnClassifier::Stage::roleCreation, [](const TurnText& text, TurnClassification& result) {
        result.createsRole = ChatRoleCreation::isCandidate(
            text.text, text.conversation ? priors(text.conversation->messages) : QList<ChatRoleCreation::Prior>{});
    });

    // Shared by the three run closures, which copy the guarded pointer into the coroutine, as that
    // can outlast the call.
    QPointer<TurnLifecycle> self(&turns);
    TurnWorkKind edit;
    edit.rank = TurnWorkKind::Rank::skinEdit;
    edit.name = QStringLiteral("skinEdit");
    edit.applies = [workspace](const TurnInputs& inputs) {
        // A turn addressed to roles is left out by this kind and by the two below, whatever its
        // text says.
        return !inputs.addressedRoles
               && skineditturn::judge(*workspace, inputs.turn.message, inputs.request, priorOf(inputs)).applies;
    };
    edit.run = [self](RunContext context, TurnInputs inputs, QString key) {
        return editSkin(self, std::move(context), std::move(inputs), std::move(key));
    };
    turns.addWorkKind(std::move(edit));

    TurnWorkKind design;
    design.rank = TurnWorkKind::Rank::skinDesign;
    design.name = QStringLiteral("skinDesign");
    design.applies = [](const TurnInputs& inputs) {
        return !inputs.addressedRoles && ChatSkinGeneration::isCandidate(inputs.request);
    };
    design.run = [self](RunContext context, TurnInputs inputs, QString key) {
        return designSkin(self, std::move(context), std::move(inputs), std::move(key));
    };
    turns.addWorkKind(std::move(design));

    TurnWorkKind role;
    role.rank = TurnWorkKind::Rank::roleCreation;
    role.name = QStringLiteral("roleCreation");
    role.applies = [](const TurnInputs& inputs) {
        return !inputs.addressedRoles && ChatRoleCreation::isCandidate(inputs.request, priors(inputs.previous));
    };
    role.run = [self](RunContext context, TurnInputs inputs, QString key) {
        return createRole(self, std::move(context), std::move(inputs), std::move(key));
    };
    turns.addWorkKind(std::move(role));
}

}  // namespace chatskinturns
