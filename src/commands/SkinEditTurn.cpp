/*
 * Takes a skin request from judgement to reply. judge decides whether the turn belongs here;
 * handle then describes the skin to the model, gets a decision and carries it out only where the
 * user's words and any red frame agree with it. Unclear points become questions stored on the
 * reply, which the next turn's judge and handle pick up as a follow-up. The skin seen at the start
 * is compared again after the decision, so an edit is not applied to a changed one.
 */
#include "commands/SkinEditTurn.h"

#include "base/Errors.h"
#include "commands/LocalAnswers.h"
#include "commands/WorkspaceSkins.h"
#include "store/Workspace.h"

#include <QLocale>
#include <QPointer>

namespace skineditturn {

namespace {

QString slotWord(SkinSlot slot)
{
    return slot == SkinSlot::sidebar ? QStringLiteral("sidebar") : QStringLiteral("composer");
}

// Gives the shortest text that reads back as the same number, with ".0" added to whole ones: 1
// becomes "1.0" and 0.4 stays "0.4". Exponents, infinities and NaN are left as they are.
QString opacityText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf"))
        && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

bool mentionsRedBox(const QString& text)
{
    const QString lower = text.toLower();
    for (const QString& word : {QStringLiteral("红框"), QStringLiteral("红色框"), QStringLiteral("红色方框"),
                                QStringLiteral("red box")})
        if (lower.contains(word))
            return true;
    return false;
}

// The last edited sticker counts only while the same skin is in use and its slot still holds that
// sticker; otherwise the model would be told of one that has since been replaced.
std::optional<SkinStickerFocus> focusOn(const AppSkin& skin, const SkinChanges& changes, const Message* prior)
{
    if (!prior || !prior->stickerFocus())
        return std::nullopt;
    const SkinStickerFocus& focus = *prior->stickerFocus();
    if (focus.skin != skin.id() || changes.sticker(focus.slot) != focus.name)
        return std::nullopt;
    return focus;
}

}  // namespace

Judgement judge(const Workspace& workspace, const Message& message, const QString& text, const Message* prior)
{
    Judgement judgement;
    judgement.scope = workspaceskins::skinEditScope(workspace, text, prior);
    if (prior && prior->skinEditQuestion()) {
        // A question without a skin id is taken to concern the current skin.
        const QString skin = prior->skinEditSkinID().value_or(workspaceskins::currentSkin(workspace).id());
        judgement.followUp = skin == workspaceskins::currentSkin(workspace).id() && ChatSkinEdit::answersQuestion(text);
    }
    // Attached text rules the edit out even when the message answers a question.
    judgement.applies = message.attachedTextPayload().isEmpty()
                        && (judgement.scope != ChatSkinEdit::Scope::conversation || judgement.followUp);
    return judgement;
}

QString contextText(const QString& skinTitle, const SkinChanges& changes, const std::optional<SkinStickerFocus>& focus,
                    const std::optional<QString>& pending, const std::optional<SkinSlot>& marked, bool redBox)
{
    QString text = QStringLiteral("当前皮肤：") + skinTitle + QStringLiteral("。侧栏自定义贴纸：")
                   + changes.sidebar.value_or(QStringLiteral("无")) + QStringLiteral("，输入框自定义贴纸：")
                   + changes.composer.value_or(QStringLiteral("无")) + QStringLiteral("，背景不透明度：")
                   + opacityText(changes.wallpaperOpacity.value_or(0.4)) + QStringLiteral("。");
    if (focus)
        text += QStringLiteral("上次实际编辑：") + slotWord(focus->slot) + QStringLiteral(" 的 ") + focus->name
                + QStringLiteral("。");
    if (pending)
        text += QStringLiteral("上次未完成的修改：") + *pending + QStringLiteral("。");
    // A recognised slot wins. The failure note appears only when the words mention a red frame and
    // no slot was found.
    if (marked)
        text += QStringLiteral("已从附件识别红框所在位置：") + slotWord(*marked) + QStringLiteral("。");
    else if (redBox)
        text += QStringLiteral("没有识别到可用的红框位置。");
    return text;
}

QCoro::Task<bool> handle(Workspace& workspace, RunContext context, Request request, Services services)
{
    QPointer<Workspace> alive(&workspace);
    if (services.announce)
        services.announce(ChatSkinEdit::activity);
    // This snapshot is what the model is told about and what the later check compares against.
    const AppSkin start = workspaceskins::currentSkin(workspace);
    const SkinChanges startChanges = workspaceskins::changes(workspace, start.id());
    // Points into request, which the coroutine holds by value, so it stays valid across each
    // suspension.
    const Message* prior = request.prior ? &*request.prior : nullptr;

    // Keeps the first wish through a chain of questions: after "add the cat sticker" and the
    // answer "sidebar", pending is still the sticker request.
    const QString pending =
        request.followUp && prior && prior->skinEditQuestion() ? *prior->skinEditQuestion() : request.text;
    const bool redBox = mentionsRedBox(request.text);
    std::optional<SkinSlot> marked;
    const Message& message = request.turn.message;
    if (message.images() && !message.images()->isEmpty() && services.markedSlot) {
        try {
            marked = co_await services.markedSlot(message.images()->first());
        } catch (...) {
            marked.reset();
        }
        // The catch above also swallows a cancellation thrown while the picture was read, so it is
        // checked for here.
        context.cancellation.throwIfCancelled();
        if (!alive)
            throw Cancelled();
    }
    const std::optional<SkinStickerFocus> focus = focusOn(start, startChanges, prior);
    const QString skinContext = contextText(start.title(), startChanges, focus,
                                         request.followUp ? std::optional<QString>(pending) : std::nullopt, marked, redBox);
    QJsonValue modelRequest(request.text);
    // The full message goes to the model only when no red frame is involved. Otherwise it gets the
    // text alone, and the context line reports the frame's position.
    if (!redBox && !marked && services.content)
        modelRequest = services.content(message);

    const SkinEditDecision decision = co_await ChatSkinEdit::decide(modelRequest, skinContext, request.choice, request.key,
                                                                     context.cancellation);
    context.cancellation.throwIfCancelled();
    if (!alive)
        throw Cancelled();

    const QUuid conversation = request.turn.conversation;
    const auto append = [&](Message reply) { workspace.append(std::move(reply), conversation, context); };
    const auto ask = [&](const QString& text) {
        Message reply = Message::make(false, text);
        // Holds the unfinished request, not the question shown; the next turn reads it back as
        // pending.
        reply.extras().skinEditQuestion = pending;
        reply.extras().skinEditSkinID = start.id();
        append(std::move(reply));
    };
    const auto local = [](const QString& text) {
        Message reply = Message::make(false, text);
        reply.model = localanswers::responder;
        return reply;
    };
    using Action = SkinEditDecision::Action;

    if (decision.action == Action::clarify) {
        ask(redBox && !marked ? redBoxUnclear : decision.question.value_or(defaultQuestion));
        co_return true;
    }
    // Sticker actions depend on the position, so an unreadable frame stops them even if the model
    // chose a slot. Other actions go on.
    if (redBox && !marked
        && (decision.action == Action::place || decision.action == Action::remove || decision.action == Action::move)) {
        ask(redBoxUnclear);
        co_return true;
    }
    if (decision.action == Action::chat) {
        // Returning false appends nothing, so the turn can continue as chat. A message judged to
        // be a sticker edit gets a reply here instead.
        if (request.scope != ChatSkinEdit::Scope::stickerEdit)
            co_return false;
        ask(ChatSkinEdit::notYetEdited);
        co_return true;
    }

    // The user may have switched or edited the skin while the model was deciding, so the decision
    // no longer describes what is shown.
    if (workspaceskins::currentSkin(workspace).id() != start.id()
        || workspaceskins::changes(workspace, start.id()) != startChanges)
        throw WorkspaceError(skinChanged);

    QString slotText = request.text;
    QString nameText = request.text;
    if (request.followUp) {
        const QString joined = pending + QLatin1Char(' ') + request.text;
        // An answer that names a place replaces the place in the first request. If that said
        // composer and the answer says sidebar, joining them would yield two slots and be refused
        // below. Sticker names still come from both texts.
        slotText = ChatSkinEdit::locationAnswer(request.text) ? request.text : joined;
        nameText = joined;
    }
    const QList<SkinSlot> namedSlots = ChatSkinEdit::slotsIn(slotText);
    const QSet<QString> namedStickers = ChatSkinEdit::stickerNames(nameText, startChanges);
    if (namedSlots.size() > 1 || namedStickers.size() > 1) {
        // Appended without a stored question, so the next message is not treated as a follow-up to
        // this one.
        append(Message::make(false, severalNamed));
        co_return true;
    }
    const std::optional<SkinSlot> namedSlot =
        namedSlots.isEmpty() ? std::nullopt : std::optional<SkinSlot>(namedSlots.first());
    const std::optional<QString> namedSticker =
        namedStickers.isEmpty() ? std::nullopt : std::optional<QString>(*namedStickers.cbegin());

    if (decision.action == Action::move || decision.action == Action::remove) {
        StickerAdjustment adjustment = StickerAdjustment::remove();
        if (decision.action == Action::move) {
            if (!decision.direction)
                throw WorkspaceError(noDirection);
            adjustment = StickerAdjustment::move(*decision.direction, decision.distance.value_or(8));
        }
        std::optional<QString> name = namedSticker;
        // The user's wording comes first. The model's sticker is passed on only when neither slot
        // holds it: with A in the sidebar, a model answer of A leaves the name unset, while B goes
        // through.
        if (!name && decision.sticker && *decision.sticker != startChanges.sidebar
            && *decision.sticker != startChanges.composer)
            name = decision.sticker;
        const localcommands::Outcome outcome = co_await localcommands::execute(
            workspace, LocalChatAction::adjust(name, namedSlot, adjustment, redBox), request.turn, services.markedSlot,
            context.runId);
        if (!alive)
            throw Cancelled();
        Message reply = local(outcome.reply);
        reply.extras().stickerFocus = outcome.focus;
        reply.extras().pendingStickerEdit = outcome.pending;
        append(std::move(reply));
        co_return true;
    }

    if (decision.action == Action::place) {
        // A decision without a sticker also differs from the named one, so it is refused too.
        if (namedSticker && decision.sticker != namedSticker)
            throw WorkspaceError(stickerMismatch);
        std::optional<SkinSlot> position;
        // The position comes from the frame or the user's words, and the two must not conflict.
        // With neither, the user is asked, even if the model suggested a slot.
        if (marked) {
            if (namedSlot && *namedSlot != *marked) {
                ask(redBoxDisagrees);
                co_return true;
            }
            position = marked;
        } else if (namedSlot) {
            position = namedSlot;
        } else {
            ask(whereToPlace);
            co_return true;
        }
        SkinEditDecision placed = decision;
        // Overrides whatever slot the model gave with the checked one.
        placed.slot = position;
        const QString text = co_await workspaceskins::applySkinEdit(workspace, placed, start);
        if (!alive)
            throw Cancelled();
        Message reply = local(text);
        // Read back after the edit, so the focus names the sticker the slot now holds and the next
        // turn's focusOn can match it.
        if (const std::optional<QString> now = workspaceskins::changes(workspace, start.id()).sticker(*position))
            reply.extras().stickerFocus = SkinStickerFocus{start.id(), *position, *now};
        append(std::move(reply));
        co_return true;
    }

    // Actions that need no slot or sticker check are applied as decided.
    const QString text = co_await workspaceskins::applySkinEdit(workspace, decision, start);
    if (!alive)
        throw Cancelled();
    append(local(text));
    co_return true;
}

}  // namespace skineditturn
