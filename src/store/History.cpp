/*
 * Implements the lookups, the repair of file ownership and the JSON form of the stored state.
 * Lookups by id scan a list and return a pointer into it, or null. restoreOutputOwners() fills in
 * the message and run ids by which outputCards() later groups the files. toJson() and fromJson()
 * must use the same keys: conversations, runs and files are required on reading, the other fields
 * are optional.
 */
#include "store/History.h"

#include "store/HistoryCoding.h"
#include "store/RunStatus.h"

#include <utility>

using namespace historycoding;

History History::fallback()
{
    History history;
    // Present but empty, since an absent list stands for a history stored before projects existed.
    history.projects = QList<LocalProject>{};
    return history;
}

namespace {

// The index of the record with id, read without detaching the list, which
// may share its records with a snapshot being saved.
template <typename T>
qsizetype recordIndex(const QList<T>& list, const QUuid& id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id)
            return i;
    }
    return -1;
}

}  // namespace

Conversation* History::conversation(const QUuid& id)
{
    // The search goes through as_const, so a miss leaves the list shared; only a hit detaches it,
    // through the non-const operator[]. The pointer holds only until the list is next changed, so
    // keep the id, not the pointer, across such a change.
    const qsizetype at = recordIndex(std::as_const(conversations), id);
    return at < 0 ? nullptr : &conversations[at];
}

const Conversation* History::conversation(const QUuid& id) const
{
    const qsizetype at = recordIndex(conversations, id);
    return at < 0 ? nullptr : &conversations.at(at);
}

Run* History::run(const QUuid& id)
{
    // Same pattern as for conversations: a const search first, then a detaching access only when
    // the run exists.
    const qsizetype at = recordIndex(std::as_const(runs), id);
    return at < 0 ? nullptr : &runs[at];
}

const Run* History::run(const QUuid& id) const
{
    const qsizetype at = recordIndex(runs, id);
    return at < 0 ? nullptr : &runs.at(at);
}

namespace {

// The first run of the conversation that was live when the file was recorded.
const Run* runAround(const QList<Run>& runs, const QUuid& conversation, Timestamp created)
{
    for (const Run& run : runs) {
        // Both ends count: a run created at 100 and finished at 160 matches a file recorded at
        // 160, but not one at 161. A run without a finish time never matches. Where runs overlap,
        // the first in the list wins.
        if (run.conversation == conversation && run.created <= created && run.finishedAt && *run.finishedAt >= created)
            return &run;
    }
    return nullptr;
}

// The reply right after the last user message sent no later than created.
const Message* replyAfterRequest(const QList<Message>& messages, Timestamp created)
{
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const Message& message = messages.at(i);
        // Replies, undated messages and later requests are passed over. With requests at 10 and 50
        // and a file recorded at 30, the one at 50 is skipped and the one at 10 decides.
        if (!message.fromUser || !message.createdAt || *message.createdAt > created)
            continue;
        if (i + 1 < messages.size() && !messages.at(i + 1).fromUser)
            return &messages.at(i + 1);
        // The latest matching request has no reply right after it, so the search gives up instead
        // of crediting an older reply.
        return nullptr;
    }
    return nullptr;
}

}  // namespace

// Guesses owners from times, and only for records with neither a message nor a run id; one of the
// two is enough to leave a record alone. A record filled in here is therefore skipped by later
// calls. Records without a conversation, or whose conversation is gone, stay as they are.
bool History::restoreOutputOwners()
{
    bool changed = false;
    for (OutputFile& file : files) {
        if (file.messageID || file.runID || !file.conversation)
            continue;
        const Conversation* owner = conversation(*file.conversation);
        if (!owner)
            continue;
        const Run* run = runAround(runs, owner->id, file.created);
        const Message* reply = nullptr;
        // Once a run covers the file's time, only the first reply of that run may own the file. If
        // the run has no reply, the record stays unowned; the guess by message order is made only
        // when no run was found.
        if (run) {
            for (const Message& message : owner->messages) {
                if (!message.fromUser && message.runID == run->id) {
                    reply = &message;
                    break;
                }
            }
        } else {
            reply = replyAfterRequest(owner->messages, file.created);
        }
        if (!reply)
            continue;
        file.messageID = reply->id;
        // Stays empty after a guess by message order; outputCards() then uses the run id of the
        // reply itself.
        file.runID = run ? std::optional<QUuid>(run->id) : std::nullopt;
        changed = true;
    }
    return changed;
}

// Works in three steps: index the replies by id, find out in one scan of the runs which of the
// needed ones completed, then group the files by reply. An unknown conversation gives an empty
// result.
QHash<QUuid, QList<OutputFile>> History::outputCards(const QUuid& conversationID) const
{
    QHash<QUuid, QList<OutputFile>> cards;
    const Conversation* owner = conversation(conversationID);
    if (!owner)
        return cards;

    QHash<QUuid, const Message*> replies;
    for (const Message& message : owner->messages) {
        // Interrupted replies are left out of the index, so their files get no card. If two
        // replies share an id, the first is kept.
        if (!message.fromUser && !message.interrupted.value_or(false) && !replies.contains(message.id))
            replies.insert(message.id, &message);
    }
    // Whether the first run of each id the files name completed; the scan
    // ends once every one is found.
    QHash<QUuid, std::optional<bool>> completed;
    for (const OutputFile& file : files) {
        if (file.conversation != conversationID || !file.messageID)
            continue;
        const Message* reply = replies.value(*file.messageID);
        // The file's own run id goes before that of the reply. The entry starts without a value,
        // which means that the run has not been found yet.
        if (const std::optional<QUuid> runID = reply ? (file.runID ? file.runID : reply->runID) : std::nullopt)
            completed.insert(*runID, std::nullopt);
    }
    qsizetype missing = completed.size();
    for (auto run = runs.cbegin(); missing > 0 && run != runs.cend(); ++run) {
        const auto found = completed.find(run->id);
        // Skipping an entry that has its value keeps the first run of a repeated id and stops
        // missing from being counted down twice for it.
        if (found != completed.end() && !*found) {
            *found = run->finishedAt.has_value() && run->status == runstatus::completed;
            --missing;
        }
    }

    // New files go to the front of the list, so walking it backwards puts the oldest first: stored
    // C, B, A becomes A, B, C.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        const OutputFile& file = files.at(i);
        if (file.conversation != conversationID || !file.messageID)
            continue;
        const Message* reply = replies.value(*file.messageID);
        if (!reply)
            continue;
        const std::optional<QUuid> runID = file.runID ? file.runID : reply->runID;
        bool shown = true;
        // Three cases: without a run id the file is shown; with a run still in the history, only
        // if that run completed; with a run that is gone, only if inheritedDelivery is true.
        if (runID) {
            const std::optional<bool> done = completed.value(*runID);
            shown = done ? *done : file.inheritedDelivery.value_or(false);
        }
        if (shown)
            cards[*file.messageID].append(file);
    }
    return cards;
}

QJsonObject History::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("conversations"), encodeList(conversations));
    o.insert(QStringLiteral("runs"), encodeList(runs));
    o.insert(QStringLiteral("files"), encodeList(files));
    putOptUrl(o, QStringLiteral("directory"), directory);
    if (preferredAccess)
        o.insert(QStringLiteral("preferredAccess"), accessRawValue(*preferredAccess));
    putOptUrlList(o, QStringLiteral("projectFolders"), projectFolders);
    putOptList(o, QStringLiteral("projects"), projects);
    putOptList(o, QStringLiteral("projectCommands"), projectCommands);
    json::putOptId(o, QStringLiteral("selected"), selected);
    putOptList(o, QStringLiteral("queuedTurns"), queuedTurns);
    // An empty map is still written, as an empty object, so that it stays distinct from an absent
    // one.
    if (skinChanges) {
        QJsonObject changes;
        for (auto it = skinChanges->constBegin(); it != skinChanges->constEnd(); ++it)
            changes.insert(it.key(), it.value().toJson());
        o.insert(QStringLiteral("skinChanges"), changes);
    }
    putOptList(o, QStringLiteral("generatedSkins"), generatedSkins);
    putOptList(o, QStringLiteral("gptProfiles"), gptProfiles);
    if (rolePortraits)
        o.insert(QStringLiteral("rolePortraits"), rolePortraits->toJson([](const RolePortrait& p) { return QJsonValue(p.key()); }));
    putOptIdList(o, QStringLiteral("hiddenStarterRoleIDs"), hiddenStarterRoleIDs);
    return o;
}

History History::fromJson(const QJsonObject& o)
{
    History h;
    h.conversations = requireList<Conversation>(o, QStringLiteral("conversations"));
    h.runs = requireList<Run>(o, QStringLiteral("runs"));
    h.files = requireList<OutputFile>(o, QStringLiteral("files"));
    h.directory = optUrl(o, QStringLiteral("directory"));
    if (const auto raw = json::optString(o, QStringLiteral("preferredAccess"))) {
        h.preferredAccess = accessFromRawValue(*raw);
        // An unknown mode fails the whole read instead of passing for a missing preference.
        if (!h.preferredAccess)
            throw JsonDecodeError(QStringLiteral("not an access mode: ") + *raw, QStringLiteral("preferredAccess"));
    }
    h.projectFolders = optUrlList(o, QStringLiteral("projectFolders"));
    h.projects = optList<LocalProject>(o, QStringLiteral("projects"));
    h.projectCommands = optList<SavedProjectCommand>(o, QStringLiteral("projectCommands"));
    h.selected = json::optId(o, QStringLiteral("selected"));
    h.queuedTurns = optList<QueuedTurn>(o, QStringLiteral("queuedTurns"));
    if (const auto changes = json::optObject(o, QStringLiteral("skinChanges"))) {
        QMap<QString, SkinChanges> map;
        for (auto it = changes->constBegin(); it != changes->constEnd(); ++it) {
            // Each entry is decoded under its own path, such as "skinChanges.abc" for the key
            // "abc".
            map.insert(it.key(), json::within(QStringLiteral("skinChanges.") + it.key(),
                                              [&] { return SkinChanges::fromJson(json::requireObjectValue(it.value())); }));
        }
        h.skinChanges = map;
    }
    h.generatedSkins = optList<GeneratedSkin>(o, QStringLiteral("generatedSkins"));
    h.gptProfiles = optList<GPTProfile>(o, QStringLiteral("gptProfiles"));
    if (const auto portraits = json::optArray(o, QStringLiteral("rolePortraits"))) {
        // The keys are read as plain text first, so a value that is not text is still an error;
        // only text that names no portrait is tolerated below.
        const auto keys = json::within(QStringLiteral("rolePortraits"), [&] {
            return UuidKeyedMap<QString>::fromJson(*portraits, [](const QJsonValue& v) { return json::requireStringValue(v); });
        });
        // A key of no portrait is dropped; the role gets one again at the next save.
        RolePortraits map;
        for (const auto& [id, key] : keys.entries()) {
            if (const auto portrait = RolePortrait::fromKey(key))
                map.insert(id, *portrait);
        }
        h.rolePortraits = map;
    }
    // Read as a set: repeated ids are dropped here, while toJson() writes the list as it stands.
    h.hiddenStarterRoleIDs = optIdSet(o, QStringLiteral("hiddenStarterRoleIDs"));
    return h;
}
