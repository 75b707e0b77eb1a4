#pragma once

#include "base/Boxed.h"
#include "base/BoxedPart.h"
#include "base/CompactText.h"
#include "base/OptionalTimestamp.h"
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

// The rarely set fields of a message, kept apart (see Message::extras).
struct MessageExtras {
    std::optional<qint64> version;  // absent counts as 1
    std::optional<QString> deliveryIssue;
    std::optional<QString> requestText;
    std::optional<QString> composedText;
    std::optional<QStringList> attachedDocuments;
    std::optional<QList<ChatImageReference>> images;
    std::optional<DeepSeekReplyContext> deepSeekReasoning;
    std::optional<QString> speaker;
    std::optional<QUuid> speakerID;
    std::optional<QUuid> createdRoleID;
    std::optional<QUuid> createdGroupID;
    std::optional<QString> skinEditQuestion;
    std::optional<QString> skinEditSkinID;
    std::optional<SkinStickerFocus> stickerFocus;
    std::optional<PendingStickerMove> pendingStickerMove;
    std::optional<PendingStickerEdit> pendingStickerEdit;
    std::optional<QJsonObject> roleBatch;  // RoleBatch

    bool operator==(const MessageExtras&) const = default;
};

// One chat message. Records of other subsystems (role
// rosters) are carried as their JSON objects. Its own JSON form: see History.
// The fields most messages have sit in the record; the rest are read through
// the accessors below and written through extras().
struct Message {
    QUuid id;
    std::optional<QUuid> runID;
    // The flags sit together, after the ids.
    bool fromUser = false;
    std::optional<bool> interrupted;
    std::optional<bool> liked;
    std::optional<bool> awaitsRoleDescription;
    std::optional<bool> awaitsBatchConfirmation;
    // The app's own notice (a local error text) shown as a reply; never sent
    // to a model as what it said.
    std::optional<bool> localNotice;
    OptionalTimestamp createdAt;
    // Held as UTF-8 until read; a read makes a QString (see CompactText).
    CompactText text;
    // Shared by the messages of a loaded history that name the same model.
    Boxed<QString> model;

    const std::optional<qint64>& version() const { return m_extras.get().version; }
    const std::optional<QString>& deliveryIssue() const { return m_extras.get().deliveryIssue; }
    const std::optional<QString>& requestText() const { return m_extras.get().requestText; }
    const std::optional<QString>& composedText() const { return m_extras.get().composedText; }
    const std::optional<QStringList>& attachedDocuments() const { return m_extras.get().attachedDocuments; }
    const std::optional<QList<ChatImageReference>>& images() const { return m_extras.get().images; }
    const std::optional<DeepSeekReplyContext>& deepSeekReasoning() const { return m_extras.get().deepSeekReasoning; }
    const std::optional<QString>& speaker() const { return m_extras.get().speaker; }
    const std::optional<QUuid>& speakerID() const { return m_extras.get().speakerID; }
    const std::optional<QUuid>& createdRoleID() const { return m_extras.get().createdRoleID; }
    const std::optional<QUuid>& createdGroupID() const { return m_extras.get().createdGroupID; }
    const std::optional<QString>& skinEditQuestion() const { return m_extras.get().skinEditQuestion; }
    const std::optional<QString>& skinEditSkinID() const { return m_extras.get().skinEditSkinID; }
    const std::optional<SkinStickerFocus>& stickerFocus() const { return m_extras.get().stickerFocus; }
    const std::optional<PendingStickerMove>& pendingStickerMove() const { return m_extras.get().pendingStickerMove; }
    const std::optional<PendingStickerEdit>& pendingStickerEdit() const { return m_extras.get().pendingStickerEdit; }
    const std::optional<QJsonObject>& roleBatch() const { return m_extras.get().roleBatch; }
    // The rarely set fields for writing: made on first use.
    MessageExtras& extras() { return m_extras.edit(); }

    // A new message: a fresh id and the current time.
    static Message make(bool fromUser, QString text);

    // The text to put back into the composer when the message is edited.
    QString editableText() const;
    // The part of requestText that carries attached file text ("\n\n附加文本「…"), or empty.
    QString attachedTextPayload() const;
    // The attachment line that ends the shown text, or empty.
    QString attachedTextLabel() const;
    qint64 versionOrOne() const { return version().value_or(1); }

    QJsonObject toJson() const;  // in step with historyjsonwriter and historyrecordreader
    static Message fromJson(const QJsonObject& object);

    bool operator==(const Message&) const = default;

private:
    BoxedPart<MessageExtras> m_extras;
};
