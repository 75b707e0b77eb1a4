#pragma once

#include "base/Boxed.h"
#include "base/CompactText.h"
#include "base/Timestamp.h"
#include "skins/SkinChanges.h"
#include "store/DeepSeekReplyContext.h"
#include "trace/ChatImageReference.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// One chat message. Records of other subsystems (role
// rosters) are carried as their JSON objects. Its own JSON form: see History.
struct Message {
    QUuid id;
    // The flags sit together, beside the id.
    bool fromUser = false;
    std::optional<bool> interrupted;
    std::optional<bool> liked;
    std::optional<bool> awaitsRoleDescription;
    // Held as UTF-8 until read; a read makes a QString (see CompactText).
    CompactText text;
    std::optional<qint64> version;  // absent counts as 1
    Boxed<QString> deliveryIssue;
    std::optional<QString> model;
    std::optional<QString> requestText;
    Boxed<QString> composedText;
    Boxed<QStringList> attachedDocuments;
    Boxed<QList<ChatImageReference>> images;
    std::optional<Timestamp> createdAt;
    std::optional<QUuid> runID;
    std::optional<bool> awaitsBatchConfirmation;
    // The app's own notice (a local error text) shown as a reply; never sent
    // to a model as what it said. In the padding after the flag above.
    std::optional<bool> localNotice;
    // Boxed: rarely set, one pointer wide each.
    Boxed<DeepSeekReplyContext> deepSeekReasoning;
    Boxed<QString> speaker;
    Boxed<QUuid> speakerID;
    Boxed<QUuid> createdRoleID;
    Boxed<QUuid> createdGroupID;
    Boxed<QString> skinEditQuestion;
    Boxed<QString> skinEditSkinID;
    Boxed<SkinStickerFocus> stickerFocus;
    Boxed<PendingStickerMove> pendingStickerMove;
    Boxed<PendingStickerEdit> pendingStickerEdit;
    Boxed<QJsonObject> roleBatch;  // RoleBatch

    // A new message: a fresh id and the current time.
    static Message make(bool fromUser, QString text);

    // The text to put back into the composer when the message is edited.
    QString editableText() const;
    // The part of requestText that carries attached file text ("\n\n附加文本「…"), or empty.
    QString attachedTextPayload() const;
    // The attachment line that ends the shown text, or empty.
    QString attachedTextLabel() const;
    qint64 versionOrOne() const { return version.value_or(1); }

    QJsonObject toJson() const;  // in step with historyjsonwriter and historyrecordreader
    static Message fromJson(const QJsonObject& object);

    bool operator==(const Message&) const = default;
};
