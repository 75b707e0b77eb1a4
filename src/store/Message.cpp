/*
 * Makes messages, turns them to and from JSON, and works out which part of a sent message the user
 * typed. The shown text may end in an attachment line, while requestText may carry the attached
 * file text in its place. editableText finds the typed part the two share, and the attachment
 * methods build on it: attachedTextPayload cuts it off requestText, attachedTextLabel off the
 * shown text. A change to editableText therefore moves both cuts.
 */
#include "store/Message.h"

#include "base/Json.h"
#include "base/Text.h"
#include "store/HistoryCoding.h"

using namespace historycoding;

namespace {
// The first form begins a shown text that has attachments only, the second follows typed text. The
// third begins the file text inside requestText. These markers are compared with stored messages,
// so changing one stops older messages from being split.
const QString kAttachmentsBlock = QStringLiteral("附件：");
const QString kAttachmentsSeparator = QStringLiteral("\n\n附件：");
const QString kAttachedTextStart = QStringLiteral("\n\n附加文本「");

template <typename Record>
std::optional<Record> optTyped(const QJsonObject& o, const QString& key)
{
    // A missing object gives an empty optional, while one that is there must be parsed by the
    // record's own fromJson.
    const auto object = json::optObject(o, key);
    if (!object)
        return std::nullopt;
    return json::within(key, [&] { return Record::fromJson(*object); });
}
}  // namespace

Message Message::make(bool fromUser, QString text)
{
    Message message;
    message.id = json::newId();
    message.fromUser = fromUser;
    message.text = std::move(text);
    message.createdAt = Timestamp::now();
    return message;
}

QString Message::editableText() const
{
    // A stored composedText wins outright, even an empty one; the rest of the method infers the
    // typed text by comparing text with requestText.
    if (composedText())
        return *composedText();
    // Converted once here, as each read of text makes a new QString.
    const QString shown = text;
    if (!requestText() || *requestText() == shown)
        return shown;
    // Only attachments were sent: a shown text starting with the attachment block and a request
    // starting with the file text leave nothing typed.
    if (shown.startsWith(kAttachmentsBlock) && requestText()->startsWith(kAttachedTextStart))
        return QString();
    // The last separator is taken because the typed text may contain the same words. For "Hi", a
    // blank line and the attachment line, split is 2 and typed is "Hi"; it is accepted only if
    // requestText goes on from "Hi" with the file text marker.
    const qsizetype split = shown.lastIndexOf(kAttachmentsSeparator);
    if (split >= 0) {
        const QString typed = shown.left(split);
        if (requestText()->startsWith(typed + kAttachedTextStart))
            return typed;
    }
    // No split was confirmed by requestText, so the whole shown text is given back rather than
    // cutting something the user may have typed.
    return shown;
}

QString Message::attachedTextPayload() const
{
    if (!requestText())
        return QString();
    const QString editable = editableText();
    // The marker must follow the editable text directly. A composedText that differs from the
    // start of requestText therefore gives no payload.
    if (!requestText()->startsWith(editable + kAttachedTextStart))
        return QString();
    // With "Hi" typed, two characters are dropped and the payload begins with the two newlines of
    // the marker.
    return requestText()->mid(editable.size());
}

QString Message::attachedTextLabel() const
{
    if (attachedTextPayload().isEmpty())
        return QString();
    const QString shown = text;
    // The typed part is measured in graphemes and turned back into an offset in the shown text, so
    // the cut does not fall inside a combined character. It goes by length alone: "Hi" skips 2,
    // and trimming the rest removes the blank line before the attachment line.
    const qsizetype skip = text::graphemeOffset(shown, text::graphemeCount(editableText()));
    return text::trimmed(QStringView(shown).mid(skip));
}

QJsonObject Message::toJson() const
{
    // The keys here and in fromJson must stay the same, or a field is lost on the next load.
    QJsonObject o;
    json::putId(o, QStringLiteral("id"), id);
    o.insert(QStringLiteral("fromUser"), fromUser);
    o.insert(QStringLiteral("text"), text.toString());
    json::putOpt(o, QStringLiteral("version"), version());
    json::putOpt(o, QStringLiteral("interrupted"), interrupted);
    json::putOpt(o, QStringLiteral("deliveryIssue"), deliveryIssue());
    json::putOpt(o, QStringLiteral("model"), model.optional());
    json::putOpt(o, QStringLiteral("requestText"), requestText());
    json::putOpt(o, QStringLiteral("composedText"), composedText());
    putOptTextList(o, QStringLiteral("attachedDocuments"), attachedDocuments());
    putOptList(o, QStringLiteral("images"), images());
    putOptDate(o, QStringLiteral("createdAt"), createdAt);
    json::putOptId(o, QStringLiteral("runID"), runID);
    json::putOpt(o, QStringLiteral("liked"), liked);
    json::putOpt(o, QStringLiteral("localNotice"), localNotice);
    if (deepSeekReasoning())
        o.insert(QStringLiteral("deepSeekReasoning"), deepSeekReasoning()->toJson());
    json::putOpt(o, QStringLiteral("speaker"), speaker());
    json::putOptId(o, QStringLiteral("speakerID"), speakerID());
    json::putOptId(o, QStringLiteral("createdRoleID"), createdRoleID());
    json::putOptId(o, QStringLiteral("createdGroupID"), createdGroupID());
    json::putOpt(o, QStringLiteral("skinEditQuestion"), skinEditQuestion());
    json::putOpt(o, QStringLiteral("skinEditSkinID"), skinEditSkinID());
    if (stickerFocus())
        o.insert(QStringLiteral("stickerFocus"), stickerFocus()->toJson());
    if (pendingStickerMove())
        o.insert(QStringLiteral("pendingStickerMove"), pendingStickerMove()->toJson());
    if (pendingStickerEdit())
        o.insert(QStringLiteral("pendingStickerEdit"), pendingStickerEdit()->toJson());
    json::putOpt(o, QStringLiteral("awaitsRoleDescription"), awaitsRoleDescription);
    putOptRecord(o, QStringLiteral("roleBatch"), roleBatch());
    json::putOpt(o, QStringLiteral("awaitsBatchConfirmation"), awaitsBatchConfirmation);
    return o;
}

Message Message::fromJson(const QJsonObject& o)
{
    // Only id, fromUser and text are required; the other fields are read as optional, so messages
    // stored without them still load.
    Message m;
    // The rare fields are gathered in a local first, because calling extras() for each would make
    // the separate part even for a message that has none.
    MessageExtras x;
    m.id = json::requireId(o, QStringLiteral("id"));
    m.fromUser = json::requireBool(o, QStringLiteral("fromUser"));
    m.text = json::requireString(o, QStringLiteral("text"));
    x.version = json::optInt(o, QStringLiteral("version"));
    m.interrupted = json::optBool(o, QStringLiteral("interrupted"));
    x.deliveryIssue = json::optString(o, QStringLiteral("deliveryIssue"));
    m.model = json::optString(o, QStringLiteral("model"));
    x.requestText = json::optString(o, QStringLiteral("requestText"));
    x.composedText = json::optString(o, QStringLiteral("composedText"));
    x.attachedDocuments = optTextList(o, QStringLiteral("attachedDocuments"));
    x.images = optList<ChatImageReference>(o, QStringLiteral("images"));
    m.createdAt = optDate(o, QStringLiteral("createdAt"));
    m.runID = json::optId(o, QStringLiteral("runID"));
    m.liked = json::optBool(o, QStringLiteral("liked"));
    m.localNotice = json::optBool(o, QStringLiteral("localNotice"));
    if (const auto reasoning = json::optObject(o, QStringLiteral("deepSeekReasoning")))
        x.deepSeekReasoning = json::within(QStringLiteral("deepSeekReasoning"),
                                           [&] { return DeepSeekReplyContext::fromJson(*reasoning); });
    x.speaker = json::optString(o, QStringLiteral("speaker"));
    x.speakerID = json::optId(o, QStringLiteral("speakerID"));
    x.createdRoleID = json::optId(o, QStringLiteral("createdRoleID"));
    x.createdGroupID = json::optId(o, QStringLiteral("createdGroupID"));
    x.skinEditQuestion = json::optString(o, QStringLiteral("skinEditQuestion"));
    x.skinEditSkinID = json::optString(o, QStringLiteral("skinEditSkinID"));
    x.stickerFocus = optTyped<SkinStickerFocus>(o, QStringLiteral("stickerFocus"));
    x.pendingStickerMove = optTyped<PendingStickerMove>(o, QStringLiteral("pendingStickerMove"));
    x.pendingStickerEdit = optTyped<PendingStickerEdit>(o, QStringLiteral("pendingStickerEdit"));
    m.awaitsRoleDescription = json::optBool(o, QStringLiteral("awaitsRoleDescription"));
    x.roleBatch = optRecord(o, QStringLiteral("roleBatch"));
    m.awaitsBatchConfirmation = json::optBool(o, QStringLiteral("awaitsBatchConfirmation"));
    // Compared with a default value through the defaulted ==, so a field newly added to
    // MessageExtras is taken into account here without a change.
    if (!(x == MessageExtras()))
        m.extras() = std::move(x);
    return m;
}
