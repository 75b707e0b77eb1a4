/*
 * Decodes stored conversations, runs, operations, messages and output files from a JsonCursor
 * directly into the program's structs. readObject drives each record: it turns a key into its
 * index in a constexpr key table and passes that index to a switch, where the type of the field
 * selects the read overload. A failure at any depth returns false through all the callers, so a
 * half-filled record must be thrown away. Frequent labels go through readShared, whose per-thread
 * caches let equal strings share their data. A run's operations are decoded at once or, when a
 * source is given, kept as a byte span.
 */
#include "store/HistoryRecordReader.h"

#include "store/HistoryCoding.h"

#include <QHash>
#include <QSet>

#include <array>
#include <cstdint>
#include <exception>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace historyrecordreader {

namespace {

using C = JsonCursor;
using namespace std::string_view_literals;

// Values as the json:: readers take them; null or another kind stops.
bool read(C& c, QString& v) { return c.readString(v); }

// Labels repeated across thousands of records (titles, icons, statuses,
// model names) share one string; a decoding thread keeps the few it saw last.
bool readShared(C& c, QString& v, qsizetype longest = 48)
{
    if (!c.readString(v))
        return false;
    // The bound keeps the cache small: at 512 entries it is emptied whole and starts again.
    // Strings already handed out stay valid, since each QString holds its own reference to the
    // shared data.
    constexpr qsizetype kept = 512;
    // A longer text is still a good value, it just bypasses the cache. With the default limit a
    // label of 48 characters is looked up and one of 49 is returned as read.
    if (v.size() > longest)
        return true;
    // One set per thread serves the callers of this overload whatever their limit, so operation
    // details of up to 256 characters compete with short titles for the same 512 places.
    thread_local QSet<QString> seen;
    const auto found = seen.constFind(v);
    if (found != seen.constEnd()) {
        // Assigning the cached copy drops the buffer just decoded and takes a reference to the
        // older, equal one.
        v = *found;
        return true;
    }
    if (seen.size() >= kept)
        seen.clear();
    seen.insert(v);
    return true;
}

// An optional label (std::optional or Boxed).
template <typename Holder>
bool readShared(C& c, Holder& v)
{
    if (c.takeNull()) {
        v.reset();
        return true;
    }
    // takeNull also gives false when the cursor has stopped, so ok() separates that case from a
    // value that is simply not null.
    if (!c.ok())
        return false;
    QString value;
    // value is a plain QString, so the non-template overload is the better match and this call
    // does not recurse into the template.
    if (!readShared(c, value))
        return false;
    v = std::move(value);
    return true;
}

// A boxed label: equal ones share the box too, not only the string.
bool readShared(C& c, Boxed<QString>& v)
{
    std::optional<QString> label;
    // label is a std::optional, which selects the template above; that one handles null and shares
    // the string before the box is looked up.
    if (!readShared(c, label))
        return false;
    if (!label) {
        v.reset();
        return true;
    }
    QString value = std::move(*label);
    constexpr qsizetype kept = 64;
    thread_local QHash<QString, Boxed<QString>> boxes;
    // The same limit as the default of the string cache: a longer label gets a box of its own and
    // never enters the table.
    if (value.size() > 48) {
        v = std::move(value);
        return true;
    }
    const auto found = boxes.constFind(value);
    if (found != boxes.constEnd()) {
        v = *found;
        return true;
    }
    if (boxes.size() >= kept)
        boxes.clear();
    // The box is made in v first and v is then stored, so later hits receive this very box and not
    // another one built from the same text.
    v = value;
    boxes.insert(value, v);
    return true;
}

// Appends to v, so the caller has to pass an empty list; readRunFields clears steps first for the
// case of a repeated key.
bool readShared(C& c, QStringList& v)
{
    if (!c.beginArray())
        return false;
    bool first = true;
    while (c.element(first)) {
        QString text;
        if (!readShared(c, text))
            return false;
        v.append(std::move(text));
    }
    // element() ends the loop both at the closing bracket and on an error. Only ok() tells them
    // apart, and a list cut short by an error must not reach the cache.
    if (!c.ok())
        return false;
    // Runs mostly list the same few steps: equal lists share one too.
    thread_local QList<QStringList> recent;
    for (const QStringList& list : std::as_const(recent)) {
        if (list == v) {
            v = list;
            return true;
        }
    }
    // The oldest entry leaves first, and a hit does not move an entry back. With 16 lists kept,
    // the 17th different one pushes out the first, so the linear search above stays short.
    if (recent.size() >= 16)
        recent.removeFirst();
    recent.append(v);
    return true;
}
bool read(C& c, bool& v) { return c.readBool(v); }
bool read(C& c, Timestamp& v) { return c.readNumber(v.seconds); }

// Reads through a double and accepts whole numbers only: 3.0 gives 3, while 2.5 is cast to 2,
// compares unequal and stops. The range is tested before the cast, because converting an
// out-of-range double to an integer is undefined. The upper bound is exclusive since 2^63 itself
// does not fit a qint64, whereas -2^63 does.
bool read(C& c, qint64& v)
{
    double number = 0;
    if (!c.readNumber(number))
        return false;
    // Out of range is left to json::requireInt.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0) || number != double(qint64(number)))
        return c.stop();
    v = qint64(number);
    return true;
}

// json::toId over the same text.
bool read(C& c, QUuid& v)
{
    std::string_view text;
    if (!c.readAsciiString(text))
        return false;
    const QLatin1StringView latin(text.data(), qsizetype(text.size()));
    const QUuid id = QUuid::fromString(latin);
    // fromString answers unreadable text with a null id, so the spelled-out null id is compared to
    // tell a stored null from a failure. The length test turns away other spellings that
    // fromString takes, such as the braced form of 38 characters.
    if ((id.isNull() && latin != QLatin1StringView("00000000-0000-0000-0000-000000000000")) || text.size() != 36)
        return c.stop();
    v = id;
    return true;
}

bool read(C& c, StoredUrl& v)
{
    QString text;
    if (!c.readString(text))
        return false;
    auto url = StoredUrl::parse(text);
    // Text that StoredUrl cannot parse was still a valid JSON string, so the cursor has to be
    // stopped explicitly here.
    if (!url)
        return c.stop();
    v = std::move(*url);
    return true;
}

// Appends without clearing. Through readOptional it starts from a fresh list, so a repeated key
// replaces the earlier list there instead of extending it.
bool read(C& c, QStringList& v)
{
    if (!c.beginArray())
        return false;
    bool first = true;
    while (c.element(first)) {
        QString text;
        if (!c.readString(text))
            return false;
        v.append(std::move(text));
    }
    return c.ok();
}

bool read(C& c, QJsonObject& v) { return c.readObject(v); }

// A list of large records, read into a buffer the thread keeps and then
// moved into a list made at their count: a list grown record by record
// leaves each block it outgrew behind as a hole among the records that stay.
template <typename T, typename ReadOne>
bool readRecordList(C& c, QList<T>& v, ReadOne readOne)
{
    if (!c.beginArray())
        return false;
    // The buffer belongs to this instantiation of the template, so lists of messages and lists of
    // operations each keep their own.
    thread_local std::vector<T> kept;
    // Taken, so that a list read inside one of these records gets its own.
    std::vector<T> buffer = std::exchange(kept, {});
    buffer.clear();
    bool first = true;
    bool ok = true;
    // The reference from emplace_back is valid only until the next one is added, so readOne must
    // finish with the record before the loop goes on. When readOne fails, ok ends the loop before
    // element() is asked again.
    while (ok && c.element(first))
        ok = readOne(c, buffer.emplace_back());
    ok = ok && c.ok();
    // v is touched only after the whole array was read, so a failed list leaves it as it was.
    // Records are added behind those already in v, which is why callers clear a list that a
    // repeated key may have filled.
    if (ok) {
        v.reserve(v.size() + qsizetype(buffer.size()));
        for (T& record : buffer)
            v.append(std::move(record));
    }
    // Destroys the moved-from records but keeps the capacity, which is what the next call reuses.
    buffer.clear();
    // A buffer above 256 KiB is freed on return so that one huge list does not pin memory for the
    // life of the thread. For records of 512 bytes the limit is a capacity of 512 records.
    if (buffer.capacity() * sizeof(T) <= 256 * 1024)
        kept = std::move(buffer);
    return ok;
}

bool read(C& c, QList<Message>& v) { return readRecordList(c, v, readMessage); }

// Records of other subsystems: Qt's tree of the value, then their own fromJson.
template <typename Decode>
bool viaTree(C& c, Decode decode)
{
    // The cursor is already past the value when decode runs, so a thrown decode error has to be
    // turned into a stop here. Otherwise reading would go on with a field that was never set.
    try {
        return decode() || c.stop();
    } catch (const std::exception&) {
        return c.stop();
    }
}

template <typename T>
bool readRecords(C& c, QList<T>& v)
{
    QJsonArray array;
    if (!c.readArray(array))
        return false;
    return viaTree(c, [&] {
        // Assigns the whole list, so unlike the appending readers it needs no clearing before a
        // repeated key.
        v = historycoding::recordList<T>(array);
        return true;
    });
}

bool read(C& c, QList<TaskCheckpoint>& v) { return readRecords(c, v); }
bool read(C& c, QList<GatewayRetryNote>& v) { return readRecords(c, v); }
bool read(C& c, QList<ChatImageReference>& v) { return readRecords(c, v); }

bool read(C& c, DeepSeekReplyContext& v)
{
    QJsonObject object;
    if (!c.readObject(object))
        return false;
    return viaTree(c, [&] {
        v = DeepSeekReplyContext::fromJson(object);
        return true;
    });
}

bool read(C& c, InterruptedFileDraft& v)
{
    QJsonObject object;
    if (!c.readObject(object))
        return false;
    return viaTree(c, [&] {
        v = InterruptedFileDraft::fromJson(object);
        return true;
    });
}

bool read(C& c, ExecutionIntegrityReceipt& v)
{
    QJsonObject object;
    if (!c.readObject(object))
        return false;
    return viaTree(c, [&] {
        v = ExecutionIntegrityReceipt::fromJson(object);
        return true;
    });
}

// For record types whose static fromJson takes a QJsonObject. A new one needs only a one-line read
// overload like those below.
template <typename Record>
bool readTyped(C& c, Record& v)
{
    QJsonObject object;
    if (!c.readObject(object))
        return false;
    return viaTree(c, [&] {
        v = Record::fromJson(object);
        return true;
    });
}

bool read(C& c, SkinStickerFocus& v) { return readTyped(c, v); }
bool read(C& c, PendingStickerMove& v) { return readTyped(c, v); }
bool read(C& c, PendingStickerEdit& v) { return readTyped(c, v); }
bool read(C& c, StudioCrossReview& v) { return readTyped(c, v); }
bool read(C& c, StudioHarmonyReport& v) { return readTyped(c, v); }
bool read(C& c, StudioDualDraftResult& v) { return readTyped(c, v); }

// Declared ahead of readOptional because ordinary name lookup inside a template sees only what
// stands before it, and types such as double and qint32 have no namespace through which a later
// overload could be found. A new type used in an optional field needs its read declared here or
// above.
bool read(C& c, QList<SavedMessageVersion>& v);
bool read(C& c, CompactText& v);
bool read(C& c, QList<ChatOperation>& v);
bool read(C& c, OperationCodePreview& v);
bool read(C& c, OperationVisualSnapshot& v);
bool read(C& c, qint32& v);
bool read(C& c, double& v);
bool read(C& c, ChatOperation::State& v);
bool read(C& c, RoleModelPreference& v);
bool read(C& c, GPTProfile& v);
bool read(C& c, QList<GPTProfile>& v);

// Optional fields (std::optional or Boxed): null reads as absent, as a later
// duplicate key's value wins.
template <typename T, typename Holder>
bool readOptional(C& c, Holder& v)
{
    if (c.takeNull()) {
        v.reset();
        return true;
    }
    if (!c.ok())
        return false;
    // A fresh value gives the appending list readers an empty start, and a failed read leaves v
    // unchanged.
    T value{};
    if (!read(c, value))
        return false;
    v = std::move(value);
    return true;
}

template <typename T>
bool read(C& c, std::optional<T>& v)
{
    return readOptional<T>(c, v);
}

template <typename T>
bool read(C& c, Boxed<T>& v)
{
    return readOptional<T>(c, v);
}

bool read(C& c, OptionalTimestamp& v) { return readOptional<Timestamp>(c, v); }
bool read(C& c, OptionalString& v) { return readOptional<QString>(c, v); }
bool read(C& c, OptionalDouble& v) { return readOptional<double>(c, v); }

// A linear search over a short table. The returned position doubles as the case number in the
// caller's switch and as the bit in the required mask; -1 marks an unknown key.
template <size_t N>
int fieldIndex(const std::array<std::string_view, N>& names, std::string_view key)
{
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == key)
            return int(i);
    }
    return -1;
}

// Reads one object: each known key through field(index) (a later duplicate
// replaces the earlier value, as in Qt's tree), every other value checked and
// dropped. True when all keys of the required mask were present.
template <size_t N, typename Field>
bool readObject(C& c, const std::array<std::string_view, N>& names, std::uint64_t required, Field field)
{
    if (!c.beginObject())
        return false;
    // Bit i is set once key i has been read, which limits a table to 64 names. The longest one
    // here, messageKeys, has 28.
    std::uint64_t seen = 0;
    bool first = true;
    std::string_view key;
    while (c.member(first, key)) {
        const int index = fieldIndex(names, key);
        if (index < 0) {
            if (!c.skipValue())
                return false;
            continue;
        }
        // Stops the cursor even if the field reader returned false without doing so, which keeps
        // false and stopped in step for the callers.
        if (!field(index))
            return c.stop();
        seen |= std::uint64_t(1) << index;
    }
    // member() returns false at the closing brace and on an error alike, so the error is ruled out
    // before the mask is judged.
    if (!c.ok())
        return false;
    // With required 7 (keys 0, 1 and 2), a record holding only keys 0 and 2 has seen 5, and 5 & 7
    // is not 7, so it stops. Optional keys add higher bits that the mask removes.
    return (seen & required) == required || c.stop();
}

// Builds the required mask from key positions: bits({0, 1, 3, 6, 7}) is 1 + 2 + 8 + 64 + 128 =
// 203.
constexpr std::uint64_t bits(std::initializer_list<int> indexes)
{
    std::uint64_t mask = 0;
    for (int index : indexes)
        mask |= std::uint64_t(1) << index;
    return mask;
}

// The order is part of the logic: a name's position is its case in readMessage and its bit in the
// required mask. Inserting a name in the middle shifts every later case. The last name is served
// by default, so appending one means giving the former last name a case of its own.
constexpr std::array messageKeys{
    "id"sv, "fromUser"sv, "text"sv, "version"sv, "interrupted"sv, "deliveryIssue"sv, "model"sv,
    "requestText"sv, "composedText"sv, "attachedDocuments"sv, "images"sv, "createdAt"sv, "runID"sv,
    "liked"sv, "deepSeekReasoning"sv, "speaker"sv, "speakerID"sv, "createdRoleID"sv, "createdGroupID"sv,
    "skinEditQuestion"sv, "skinEditSkinID"sv, "stickerFocus"sv, "pendingStickerMove"sv,
    "pendingStickerEdit"sv, "awaitsRoleDescription"sv, "roleBatch"sv, "awaitsBatchConfirmation"sv,
    "localNotice"sv,
};

constexpr std::array savedVersionKeys{"anchor"sv, "version"sv, "tail"sv};

bool readSavedVersion(C& c, SavedMessageVersion& v)
{
    return readObject(c, savedVersionKeys, bits({0, 1, 2}), [&](int field) {
        switch (field) {
        case 0: return read(c, v.anchor);
        case 1: return read(c, v.version);
        // The message list reader appends, so without the clear a repeated "tail" would join both
        // lists instead of replacing the first.
        default: v.tail.clear(); return read(c, v.tail);
        }
    });
}

bool read(C& c, QList<SavedMessageVersion>& v)
{
    if (!c.beginArray())
        return false;
    bool first = true;
    while (c.element(first)) {
        // The record is built in place, so after a failure the list ends in a partly filled entry
        // and must be discarded with its owner.
        if (!readSavedVersion(c, v.emplaceBack()))
            return false;
    }
    return c.ok();
}

constexpr std::array preferenceKeys{"connectionID"sv, "model"sv};
constexpr std::array profileKeys{"id"sv, "name"sv, "summary"sv, "instructions"sv, "preferredModel"sv};

bool read(C& c, RoleModelPreference& v)
{
    return readObject(c, preferenceKeys, bits({0, 1}), [&](int field) {
        switch (field) {
        case 0: return read(c, v.connectionID);
        default: return read(c, v.model);
        }
    });
}

bool read(C& c, GPTProfile& v)
{
    // preferredModel, key 4, is left out of the mask: a profile without it is accepted and keeps
    // the value the new record started with.
    return readObject(c, profileKeys, bits({0, 1, 2, 3}), [&](int field) {
        switch (field) {
        case 0: return read(c, v.id);
        case 1: return read(c, v.name);
        case 2: return read(c, v.summary);
        case 3: return read(c, v.instructions);
        default: return read(c, v.preferredModel);
        }
    });
}

bool read(C& c, QList<GPTProfile>& v)
{
    if (!c.beginArray())
        return false;
    bool first = true;
    while (c.element(first)) {
        if (!read(c, v.emplaceBack()))
            return false;
    }
    return c.ok();
}

constexpr std::array conversationKeys{
    "id"sv, "title"sv, "messages"sv, "savedVersions"sv, "isDemo"sv, "pinned"sv,
    "archived"sv, "projectFolder"sv, "projectID"sv, "assistantProfile"sv, "groupMembers"sv,
};

constexpr std::array runKeys{
    "id"sv, "conversation"sv, "title"sv, "created"sv, "status"sv, "steps"sv, "operations"sv,
    "thought"sv, "thinkingMilestones"sv, "progressNote"sv, "finishedAt"sv, "requestID"sv,
    "requestVersion"sv, "statusQuery"sv, "checkpoints"sv, "traceUpdatedAt"sv, "gatewayRetryNotes"sv,
    "failedGatewayStatus"sv, "streamInterrupted"sv, "unfinishedFile"sv, "crossReview"sv, "integrity"sv,
    "harmony"sv, "collaborationError"sv, "dualDraft"sv,
};

constexpr std::array fileKeys{
    "id"sv, "conversation"sv, "messageID"sv, "runID"sv, "url"sv, "created"sv, "inheritedDelivery"sv,
};

constexpr std::array previewKeys{
    "kind"sv, "fileName"sv, "filePath"sv, "content"sv, "oldText"sv, "newText"sv, "addedLines"sv,
    "removedLines"sv, "isTruncated"sv, "isFileSnapshot"sv, "baselineUnavailable"sv, "createdNewFile"sv,
};

bool read(C& c, CompactText& v) { return c.readText(v); }

// Only the two known words are accepted. Any other word stops the cursor instead of leaving kind
// at its initial value.
bool read(C& c, OperationCodePreview::Kind& v)
{
    std::string_view text;
    if (!c.readAsciiString(text))
        return false;
    if (text == "write"sv)
        v = OperationCodePreview::Kind::write;
    else if (text == "edit"sv)
        v = OperationCodePreview::Kind::edit;
    else
        return c.stop();
    return true;
}

bool read(C& c, OperationCodePreview& v)
{
    // Kind, file name, content and both line counts are required. The paths, the old and new text
    // and the flags may be missing and then keep their initial values.
    return readObject(c, previewKeys, bits({0, 1, 3, 6, 7}), [&](int field) {
        switch (field) {
        case 0: return read(c, v.kind);
        case 1: return readShared(c, v.fileName);
        case 2: return read(c, v.filePath);
        case 3: return read(c, v.content);
        case 4: return read(c, v.oldText);
        case 5: return read(c, v.newText);
        case 6: return read(c, v.addedLines);
        case 7: return read(c, v.removedLines);
        case 8: return read(c, v.isTruncated);
        case 9: return read(c, v.isFileSnapshot);
        case 10: return read(c, v.baselineUnavailable);
        default: return read(c, v.createdNewFile);
        }
    });
}

bool read(C& c, OperationVisualSnapshot& v)
{
    QJsonObject object;
    if (!c.readObject(object))
        return false;
    return viaTree(c, [&] {
        v = OperationVisualSnapshot::fromJson(object);
        return true;
    });
}

// Reads the wide integer first, so fractions are refused there and only the narrower range is left
// to test: 2147483647 passes and 2147483648 stops.
bool read(C& c, qint32& v)
{
    qint64 wide = 0;
    if (!read(c, wide))
        return false;
    if (wide < std::numeric_limits<qint32>::min() || wide > std::numeric_limits<qint32>::max())
        return c.stop();
    v = qint32(wide);
    return true;
}

bool read(C& c, double& v) { return c.readNumber(v); }

bool read(C& c, ChatOperation::State& v)
{
    QString text;
    if (!c.readString(text))
        return false;
    const auto state = ChatOperation::stateFromRawValue(text);
    // A state name that stateFromRawValue does not know stops the record, so no operation is given
    // a default state for it.
    if (!state)
        return c.stop();
    v = *state;
    return true;
}

constexpr std::array operationKeys{
    "id"sv, "started"sv, "title"sv, "icon"sv, "detail"sv, "note"sv, "reasoning"sv, "speakerID"sv,
    "isShell"sv, "sourceReadPaths"sv, "actionTitle"sv, "targetSummary"sv, "codePreview"sv,
    "visualSnapshot"sv, "outputPreview"sv, "exitCode"sv, "terminalDuration"sv, "draftToolName"sv, "applyNote"sv,
    "keptVersions"sv, "failureText"sv, "state"sv,
};

// A call's detail is most often the path it read or wrote: the copies of it
// in the read paths and the preview share its string, as do the preview's
// file name and the target shown.
void shareDetail(ChatOperation& v)
{
    // Tests go through this const view and writes through v, so non-const access, which can detach
    // shared data, happens only when a string is really replaced. Inside this function the name
    // hides the read overloads.
    const ChatOperation& read = v;
    if (read.codePreview && read.targetSummary) {
        const QString& name = read.codePreview->fileName;
        // The pointer test comes first because it is cheap and skips strings that already share
        // data; characters are compared only after that.
        if (!name.isSharedWith(*read.targetSummary) && name == *read.targetSummary)
            v.codePreview->fileName = *read.targetSummary;
    }
    if (read.sourceReadPaths) {
        // With detail "src/a.cpp" and paths "src/a.cpp" and "src/b.cpp", the first path is given
        // detail's string and the second stays. The text of the list never changes, only who owns
        // it.
        for (qsizetype i = 0; i < read.sourceReadPaths->size(); ++i) {
            const QString& path = read.sourceReadPaths->at(i);
            if (!path.isSharedWith(v.detail) && path == v.detail)
                (*v.sourceReadPaths)[i] = v.detail;
        }
    }
    if (read.codePreview && read.codePreview->filePath) {
        const QString& path = *read.codePreview->filePath;
        if (!path.isSharedWith(v.detail) && path == v.detail)
            v.codePreview->filePath = v.detail;
    }
}

bool readOperation(C& c, ChatOperation& v)
{
    // Id, title, icon and detail are required. extras() is called only in the cases of its own
    // keys, so an operation without such keys never touches it.
    const bool ok = readObject(c, operationKeys, bits({0, 2, 3, 4}), [&](int field) {
        switch (field) {
        case 0: return read(c, v.id);
        case 1: return read(c, v.started);
        case 2: return readShared(c, v.title);
        case 3: return readShared(c, v.icon);
        case 4: return readShared(c, v.detail, 256);  // paths and commands, often repeated
        case 5: return read(c, v.extras().note);
        case 6: return read(c, v.extras().reasoning);
        case 7: return read(c, v.extras().speakerID);
        case 8: return read(c, v.isShell);
        case 9: return read(c, v.sourceReadPaths);
        case 10: return readShared(c, v.actionTitle);
        case 11: return readShared(c, v.targetSummary);
        case 12: return read(c, v.codePreview);
        case 13: return read(c, v.extras().visualSnapshot);
        case 14: return read(c, v.outputPreview);
        case 15: return read(c, v.exitCode);
        case 16: return read(c, v.terminalDuration);
        case 17: return readShared(c, v.extras().draftToolName);
        case 18: return read(c, v.extras().applyNote);
        case 19: return read(c, v.extras().keptVersions);
        case 20: return read(c, v.extras().failureText);
        default: return read(c, v.state);
        }
    });
    // Runs after the whole object because keys may come in any order: detail can follow the
    // preview or the read paths that repeat it.
    if (ok)
        shareDetail(v);
    return ok;
}

bool read(C& c, QList<ChatOperation>& v) { return readRecordList(c, v, readOperation); }

}  // namespace

// Stands outside the unnamed namespace because it is part of the interface, and the message list
// reader above relies on that declaration. Only id, fromUser and text are required.
bool readMessage(JsonCursor& c, Message& m)
{
    return readObject(c, messageKeys, bits({0, 1, 2}), [&](int field) {
        switch (field) {
        case 0: return read(c, m.id);
        case 1: return read(c, m.fromUser);
        case 2: return read(c, m.text);
        case 3: return read(c, m.extras().version);
        case 4: return read(c, m.interrupted);
        case 5: return read(c, m.extras().deliveryIssue);
        case 6: return readShared(c, m.model);
        case 7: return read(c, m.extras().requestText);
        case 8: return read(c, m.extras().composedText);
        case 9: return read(c, m.extras().attachedDocuments);
        case 10: return read(c, m.extras().images);
        case 11: return read(c, m.createdAt);
        case 12: return read(c, m.runID);
        case 13: return read(c, m.liked);
        case 14: return read(c, m.extras().deepSeekReasoning);
        case 15: return readShared(c, m.extras().speaker);
        case 16: return read(c, m.extras().speakerID);
        case 17: return read(c, m.extras().createdRoleID);
        case 18: return read(c, m.extras().createdGroupID);
        case 19: return read(c, m.extras().skinEditQuestion);
        case 20: return read(c, m.extras().skinEditSkinID);
        case 21: return read(c, m.extras().stickerFocus);
        case 22: return read(c, m.extras().pendingStickerMove);
        case 23: return read(c, m.extras().pendingStickerEdit);
        case 24: return read(c, m.awaitsRoleDescription);
        case 25: return read(c, m.extras().roleBatch);
        case 26: return read(c, m.awaitsBatchConfirmation);
        default: return read(c, m.localNotice);
        }
    });
}

bool readConversation(JsonCursor& c, Conversation& v)
{
    // Id, title, messages and isDemo are required; a conversation without one of them stops.
    return readObject(c, conversationKeys, bits({0, 1, 2, 4}), [&](int field) {
        switch (field) {
        case 0: return read(c, v.id);
        case 1: return read(c, v.title);
        // Cleared because the list reader appends: a second "messages" key must replace the first
        // list.
        case 2: v.messages.clear(); return read(c, v.messages);
        case 3: return read(c, v.savedVersions);
        case 4: return read(c, v.isDemo);
        case 5: return read(c, v.pinned);
        case 6: return read(c, v.archived);
        case 7: return read(c, v.projectFolder);
        case 8: return read(c, v.projectID);
        case 9: return read(c, v.assistantProfile);
        default: return read(c, v.groupMembers);
        }
    });
}

namespace {

bool read(C& c, RunOperations& v)
{
    // Decoded into a separate value and moved in only when complete, so a failure leaves v
    // unchanged.
    RunOperations::Value value;
    if (!read(c, value))
        return false;
    v = std::move(value);
    return true;
}

// An array of operations kept as its span of the source's bytes.
bool defer(C& c, RunOperations& v, const std::shared_ptr<const runoperations::Source>& source)
{
    // Only an array is worth deferring. Null or another kind goes to the ordinary reader, which
    // accepts or refuses it at once.
    if (c.peek() != '[')
        return read(c, v);
    const char* begin = c.at();
    int depth = 0;
    const char* end = jsonscan::valueEnd(begin, c.end(), depth);
    // No matching end was found, so there is no span to keep and the record fails now and not at
    // first use.
    if (!end)
        return c.stop();
    auto pending = std::make_shared<runoperations::Pending>();
    // Sharing ownership of the source keeps the bytes alive as long as the undecoded span refers
    // to them.
    pending->source = source;
    // Stored as offsets from the start of the source, so the cursor must be reading those same
    // bytes. An array from byte 200 up to byte 500 gives begin 200 and end 500.
    pending->begin = begin - source->begin();
    pending->end = end - source->begin();
    // The cursor's nesting level at the array, not the local depth, which only serves the call to
    // valueEnd.
    pending->depth = c.depth();
    v = RunOperations::deferred(std::move(pending));
    // Without the jump, readObject would look for the next member inside the array that was just
    // put aside.
    c.jumpTo(end);
    return true;
}

// A null source means the operations are decoded now; otherwise they are deferred against it. The
// first six keys, id to steps, are required, while operations may be missing.
bool readRunFields(JsonCursor& c, Run& v, const std::shared_ptr<const runoperations::Source>* source)
{
    return readObject(c, runKeys, bits({0, 1, 2, 3, 4, 5}), [&](int field) {
        switch (field) {
        case 0: return read(c, v.id);
        case 1: return read(c, v.conversation);
        case 2: return readShared(c, v.title);
        case 3: return read(c, v.created);
        case 4: return readShared(c, v.status);
        // The steps reader appends, so a repeated key needs an empty list to replace the earlier
        // steps.
        case 5: v.steps.clear(); return readShared(c, v.steps);
        case 6: return source ? defer(c, v.operations, *source) : read(c, v.operations);
        case 7: return read(c, v.thought);
        case 8: return read(c, v.extras().thinkingMilestones);
        case 9: return read(c, v.extras().progressNote);
        case 10: return read(c, v.finishedAt);
        case 11: return read(c, v.requestID);
        case 12: return read(c, v.requestVersion);
        case 13: return read(c, v.statusQuery);
        case 14: return read(c, v.extras().checkpoints);
        case 15: return read(c, v.traceUpdatedAt);
        case 16: return read(c, v.extras().gatewayRetryNotes);
        case 17: return read(c, v.extras().failedGatewayStatus);
        case 18: return read(c, v.streamInterrupted);
        case 19: return read(c, v.extras().unfinishedFile);
        case 20: return read(c, v.extras().crossReview);
        case 21: return read(c, v.extras().integrity);
        case 22: return read(c, v.extras().harmony);
        case 23: return read(c, v.extras().collaborationError);
        default: return read(c, v.extras().dualDraft);
        }
    });
}

}  // namespace

bool readRun(JsonCursor& c, Run& v) { return readRunFields(c, v, nullptr); }

bool readRun(JsonCursor& c, Run& v, const std::shared_ptr<const runoperations::Source>& source)
{
    // Taken before reading, since the cursor moves on and the start of the run is needed for the
    // span below.
    const char* begin = c.at();
    if (!readRunFields(c, v, &source))
        return false;
    // Set only when the operations were deferred. The run's own span is filled in here because its
    // end is known only after the last field; a run from byte 100 up to byte 900 gets runBegin 100
    // and runEnd 900.
    if (const auto& pending = v.operations.pending()) {
        pending->runBegin = begin - source->begin();
        pending->runEnd = c.at() - source->begin();
    }
    return true;
}

bool readOperations(JsonCursor& c, QList<ChatOperation>& v) { return read(c, v); }

bool readOutputFile(JsonCursor& c, OutputFile& v)
{
    // Id, url and created are required. The links to a conversation, message or run may be
    // missing, but a url that does not parse stops the record.
    return readObject(c, fileKeys, bits({0, 4, 5}), [&](int field) {
        switch (field) {
        case 0: return read(c, v.id);
        case 1: return read(c, v.conversation);
        case 2: return read(c, v.messageID);
        case 3: return read(c, v.runID);
        case 4: return read(c, v.url);
        case 5: return read(c, v.created);
        default: return read(c, v.inheritedDelivery);
        }
    });
}

}  // namespace historyrecordreader
