/*
 * Derives views of one conversation from its current branch and its saved versions, and converts
 * it to and from JSON. The saved versions are optional, and without them only the current messages
 * count. The two JSON methods must use the same keys, so a new field has to be added to both.
 */
#include "store/Conversation.h"

#include "store/HistoryCoding.h"

using namespace historycoding;

// Returns a copy, with the tails in the order the versions are stored. Messages are not
// deduplicated.
QList<Message> Conversation::allVersionMessages() const
{
    QList<Message> all = messages;
    if (savedVersions) {
        for (const SavedMessageVersion& saved : *savedVersions)
            all.append(saved.tail);
    }
    return all;
}

// The message itself is not looked up, so an unknown id gives 1. With two saved versions anchored
// at the message the result is 3.
qint64 Conversation::versionCount(const QUuid& messageID) const
{
    qint64 count = 1;
    if (savedVersions) {
        for (const SavedMessageVersion& saved : *savedVersions) {
            if (saved.anchor == messageID)
                ++count;
        }
    }
    return count;
}

// Exports the current branch only, and of each message just its text. A conversation titled T with
// one user message "Hi" gives "# T", "## 我" and "Hi", each separated by a blank line; without
// messages only the title remains.
QString Conversation::markdown() const
{
    QStringList blocks{QStringLiteral("# ") + title};
    for (const Message& message : messages) {
        const QString speakerLabel =
            message.fromUser ? QStringLiteral("我") : message.speaker().value_or(QStringLiteral("Tamsel"));
        blocks.append(QStringLiteral("## ") + speakerLabel + QStringLiteral("\n\n") + message.text);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QJsonObject Conversation::toJson() const
{
    QJsonObject o;
    json::putId(o, QStringLiteral("id"), id);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("messages"), encodeList(messages));
    putOptList(o, QStringLiteral("savedVersions"), savedVersions);
    o.insert(QStringLiteral("isDemo"), isDemo);
    json::putOpt(o, QStringLiteral("pinned"), pinned);
    json::putOpt(o, QStringLiteral("archived"), archived);
    putOptUrl(o, QStringLiteral("projectFolder"), projectFolder);
    json::putOptId(o, QStringLiteral("projectID"), projectID);
    // The key is left out when the conversation has no single role.
    if (assistantProfile)
        o.insert(QStringLiteral("assistantProfile"), assistantProfile->toJson());
    putOptList(o, QStringLiteral("groupMembers"), groupMembers);
    return o;
}

// The id, title, messages and isDemo are read as required, the rest as optional. A role that is
// present is parsed in full by GPTProfile.
Conversation Conversation::fromJson(const QJsonObject& o)
{
    Conversation c;
    c.id = json::requireId(o, QStringLiteral("id"));
    c.title = json::requireString(o, QStringLiteral("title"));
    c.messages = requireList<Message>(o, QStringLiteral("messages"));
    c.savedVersions = optList<SavedMessageVersion>(o, QStringLiteral("savedVersions"));
    c.isDemo = json::requireBool(o, QStringLiteral("isDemo"));
    c.pinned = json::optBool(o, QStringLiteral("pinned"));
    c.archived = json::optBool(o, QStringLiteral("archived"));
    c.projectFolder = optUrl(o, QStringLiteral("projectFolder"));
    c.projectID = json::optId(o, QStringLiteral("projectID"));
    if (const auto profile = json::optObject(o, QStringLiteral("assistantProfile")))
        c.assistantProfile = json::within(QStringLiteral("assistantProfile"), [&] { return GPTProfile::fromJson(*profile); });
    c.groupMembers = optList<GPTProfile>(o, QStringLiteral("groupMembers"));
    return c;
}
