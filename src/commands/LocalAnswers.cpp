/*
 * Tries to settle a typed turn from workspace data alone, giving an empty result when the turn is
 * not one it can answer. identityReply and localAction do the gathering: they reject commands,
 * look up the turn's conversation by id, and pass plain text on to identityResponse and
 * parseLocalAction, which can also be called with text that is not in a queued turn. The actual
 * recognising is left to productidentity, GroupBroadcast, LocalChatAction and ChromeTabPlugin.
 * Nothing is kept from one call to the next.
 */
#include "commands/LocalAnswers.h"

#include "commands/ProductIdentity.h"
#include "commands/WorkspaceSkins.h"
#include "roles/GroupBroadcast.h"
#include "roles/GroupMention.h"
#include "roles/WorkspaceRoles.h"
#include "skins/ChatSkinEdit.h"
#include "store/Workspace.h"
#include "web/ChromeTabPlugin.h"

namespace localanswers {

namespace {

// Archived conversations are found too, unlike in recordrules::turnConversation. The pointer leads
// into the workspace's history and is meant for use within one call.
const Conversation* conversationOf(const Workspace& workspace, const QUuid& id)
{
    for (const Conversation& conversation : workspace.history().conversations)
        if (conversation.id == id)
            return &conversation;
    return nullptr;
}

bool hasImages(const Message& message)
{
    return message.images() && !message.images()->isEmpty();
}

// Strips spaces, commas and colons, in Chinese or ASCII form, from both ends; those inside the
// text stay. A text of nothing but such marks comes back empty.
QString trimmedAround(const QString& text)
{
    static const QString marks = QStringLiteral(",，：:");
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start].isSpace() || marks.contains(text[start])))
        ++start;
    while (end > start && (text[end - 1].isSpace() || marks.contains(text[end - 1])))
        --end;
    return text.mid(start, end - start);
}

}  // namespace

Message reply(const QString& text)
{
    Message message = Message::make(false, text);
    message.model = responder;
    return message;
}

std::optional<QString> identityResponse(const Workspace& workspace, const QString& text,
                                        const std::optional<GPTProfile>& profile, const QList<GPTProfile>& addressed)
{
    if (addressed.isEmpty())
        return productidentity::reply(text, profile);
    if (addressed.size() > 1)
        return std::nullopt;
    // Both the ASCII @ and the full-width form U+FF20 open an address; each is one QChar, which is
    // why the address is read from index 1.
    if (text.isEmpty() || (text[0] != QLatin1Char('@') && text[0] != QChar(0xFF20)))
        return std::nullopt;
    const GPTProfile& role = addressed.first();
    const QString address = GroupMention::address(role, workspaceroles::roles(workspace));
    // With the address "Ann", "@ann, who are you" gives typed "ann", which matches without regard
    // to case, and the rest ", who are you" is trimmed to "who are you". A text shorter than the
    // address yields a shorter piece and fails the comparison.
    const QString typed = text.mid(1, address.size());
    if (typed.compare(address, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return productidentity::reply(trimmedAround(text.mid(1 + address.size())), role);
}

std::optional<QString> identityReply(const Workspace& workspace, const QueuedTurn& turn)
{
    if (turn.command || hasImages(turn.message))
        return std::nullopt;
    const Conversation* conversation = conversationOf(workspace, turn.conversation);
    if (!conversation || conversation->groupMembers)
        return std::nullopt;
    const QString text = turn.message.requestText().value_or(turn.message.text);
    const std::optional<GPTProfile> profile = workspaceroles::currentRole(workspace, conversation->assistantProfile);
    // The turn carries the roles as they were when it was queued. Each one that is still saved is
    // replaced by its saved version, matched by id, so later edits show in the answer; a role no
    // longer saved keeps the queued copy.
    QList<GPTProfile> addressed = turn.addressedRoles.value_or(QList<GPTProfile>{});
    const QList<GPTProfile> saved = workspaceroles::roles(workspace);
    for (GPTProfile& role : addressed)
        for (const GPTProfile& current : saved)
            if (current.id == role.id)
                role = current;
    return identityResponse(workspace, text, profile, addressed);
}

QList<Message> rollCallReplies(const Workspace& workspace, const QueuedTurn& turn)
{
    if (turn.command)
        return {};
    const Conversation* conversation = conversationOf(workspace, turn.conversation);
    return GroupBroadcast::replies(turn.message, conversation ? conversation->groupMembers : std::nullopt);
}

std::optional<LocalChatAction> parseLocalAction(const Workspace& workspace, const QString& text, const Message* prior)
{
    // The previous message may have asked where a sticker is. A pending edit takes precedence over
    // a pending move, and a move is turned into an adjustment so that both end in the same call.
    if (prior && (prior->pendingStickerEdit() || prior->pendingStickerMove())) {
        const QString current = workspaceskins::currentSkinID(workspace);
        std::optional<QString> name;
        StickerAdjustment adjustment;
        QString skin;
        if (prior->pendingStickerEdit()) {
            skin = prior->pendingStickerEdit()->skin;
            name = prior->pendingStickerEdit()->name;
            adjustment = prior->pendingStickerEdit()->adjustment;
        } else {
            skin = prior->pendingStickerMove()->skin;
            name = prior->pendingStickerMove()->name;
            const PendingStickerMove& move = *prior->pendingStickerMove();
            adjustment = StickerAdjustment::move(move.direction, move.distance);
        }
        // The pending question holds only for the skin it was asked about. After a skin change, or
        // when the text names no location, the text is parsed like any other.
        if (skin == current)
            if (const std::optional<SkinSlot> slot = ChatSkinEdit::locationAnswer(text))
                return LocalChatAction::adjust(name, slot, adjustment, false);
    }
    QStringList names;
    for (const AppSkin& skin : workspaceskins::availableSkins(workspace))
        names.append(skin.title());
    return LocalChatAction::parse(text, names, prior && prior->stickerFocus());
}

std::optional<LocalChatAction> localAction(const Workspace& workspace, const QueuedTurn& turn)
{
    if (turn.command || !turn.message.requestText() || *turn.message.requestText() != turn.message.text)
        return std::nullopt;
    const Conversation* conversation = conversationOf(workspace, turn.conversation);
    // The last stored message is taken as the one before this turn, so this has to run before the
    // turn's own message is added to the conversation.
    const Message* previous = conversation && !conversation->messages.isEmpty() ? &conversation->messages.last() : nullptr;
    const std::optional<LocalChatAction> action = parseLocalAction(workspace, turn.message.text, previous);
    if (!action)
        return std::nullopt;
    const qsizetype images = turn.message.images() ? turn.message.images()->size() : 0;
    if (images == 0)
        return action;
    // One image is accepted only where it can be the screenshot the text refers to: any sticker
    // adjustment, or a placement that mentions the red frame. "构建项目" with a picture attached is
    // therefore not a local action, and neither is anything with two images.
    if (images == 1
        && (action->kind == LocalChatAction::Kind::adjustSticker
            || (action->kind == LocalChatAction::Kind::placeSticker && action->marked)))
        return action;
    return std::nullopt;
}

QString modelStatus(const std::optional<ModelChoice>& choice)
{
    if (!choice)
        return QStringLiteral("当前没有选择模型。");
    return QStringLiteral("当前模型是 ") + choice->model + QStringLiteral("，使用「") + choice->connection.name
        + QStringLiteral("」连接。");
}

bool chromeDiagnostic(const QueuedTurn& turn)
{
    const bool plain = !turn.command && (!turn.message.images() || turn.message.images()->isEmpty())
        && turn.message.requestText() && *turn.message.requestText() == turn.message.text;
    return plain && ChromeTabPlugin::diagnosticRequest(turn.message.text);
}

}  // namespace localanswers
