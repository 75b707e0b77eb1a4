/*
 * Turns a History into compact JSON by streaming its records field by field into a
 * JsonStreamWriter. The put overloads emit a key with its value and the write overloads a whole
 * object, and they call each other from encodeRoot down to the single fields. Nothing here sorts
 * the streamed keys, so the order of the calls is the order in the output. encodeRoot leaves the
 * elements of conversations and runs to two callables, which lets them be written in place, joined
 * from pieces encoded earlier, or handed to a sink piece by piece. Each public call makes its own
 * writer and keeps nothing for the next.
 */
#include "store/HistoryJsonWriter.h"

#include "store/JsonStreamWriter.h"

namespace historyjsonwriter {

namespace {

using W = JsonStreamWriter;
using Key = JsonStreamWriter::Key;

// Every key() must be followed by exactly one value, so the overloads do both together; code that
// calls w.key() itself has to write the value right after it.
void put(W& w, Key key, const QString& v) { w.key(key); w.value(v); }
void put(W& w, Key key, const CompactText& v) { w.key(key); w.value(v); }
// A string literal passed as v would land here and come out as true or false: pointer to bool is a
// standard conversion and wins over the one to QString. Text has to arrive as a QString.
void put(W& w, Key key, bool v) { w.key(key); w.value(v); }
void put(W& w, Key key, qint64 v) { w.key(key); w.value(v); }
void put(W& w, Key key, const QUuid& v) { w.key(key); w.value(v); }
void put(W& w, Key key, Timestamp v) { w.key(key); w.value(v.seconds); }
void put(W& w, Key key, const StoredUrl& v) { w.key(key); w.value(v.text()); }
void put(W& w, Key key, const QJsonObject& v) { w.key(key); w.value(v); }

void put(W& w, Key key, const QStringList& texts)
{
    w.key(key);
    w.beginArray();
    for (const QString& text : texts)
        w.value(text);
    w.endArray();
}

// For records that have a toJson(): each element is built as a small Qt value of its own and
// written at once, so no tree of the whole list exists. An empty list still gives the key with [].
template <typename Record>
void putRecords(W& w, Key key, const QList<Record>& records)
{
    w.key(key);
    w.beginArray();
    for (const Record& record : records)
        w.value(record.toJson());
    w.endArray();
}

// A plain int converts equally well to bool, qint64 and double, so passing one to put is ambiguous
// and does not compile. Callers cast to pick the overload, as exitCode does with qint64 and
// addedLines with double.
void put(W& w, Key key, double v) { w.key(key); w.value(v); }

// The calls follow the sorted order of the keys. A new field goes in at its sorted place, not at
// the end: one named "model" would stand between "instructions" and "name".
void write(W& w, const GPTProfile& p)
{
    w.beginObject();
    put(w, "id", p.id);
    put(w, "instructions", p.instructions);
    put(w, "name", p.name);
    // The nested object is opened inside the check, so a profile without a preferred model has no
    // such key rather than a null or an empty object.
    if (p.preferredModel) {
        w.key("preferredModel");
        w.beginObject();
        put(w, "connectionID", p.preferredModel->connectionID);
        put(w, "model", p.preferredModel->model);
        w.endObject();
    }
    put(w, "summary", p.summary);
    w.endObject();
}

void put(W& w, Key key, const GPTProfile& profile)
{
    w.key(key);
    write(w, profile);
}

void put(W& w, Key key, const QList<GPTProfile>& profiles)
{
    w.key(key);
    w.beginArray();
    for (const GPTProfile& profile : profiles)
        write(w, profile);
    w.endArray();
}

// The types from here to StudioCollaboration take their form from their own toJson(), so a new
// field in one of them needs no change here, unlike the types that have a write function.
void put(W& w, Key key, const QList<TaskCheckpoint>& records) { putRecords(w, key, records); }
void put(W& w, Key key, const QList<GeneratedSkin>& records) { putRecords(w, key, records); }
void put(W& w, Key key, const SkinStickerFocus& focus) { put(w, key, focus.toJson()); }
void put(W& w, Key key, const PendingStickerMove& move) { put(w, key, move.toJson()); }
void put(W& w, Key key, const PendingStickerEdit& edit) { put(w, key, edit.toJson()); }
void put(W& w, Key key, const QList<ChatImageReference>& records) { putRecords(w, key, records); }
void put(W& w, Key key, const InterruptedFileDraft& draft) { put(w, key, draft.toJson()); }
void put(W& w, Key key, const ExecutionIntegrityReceipt& receipt) { put(w, key, receipt.toJson()); }
void put(W& w, Key key, const StudioCrossReview& review) { put(w, key, review.toJson()); }
void put(W& w, Key key, const StudioHarmonyReport& report) { put(w, key, report.toJson()); }
void put(W& w, Key key, const StudioDualDraftResult& result) { put(w, key, result.toJson()); }
void put(W& w, Key key, const StudioCollaboration& setting) { put(w, key, setting.toJson()); }

void put(W& w, Key key, const QList<LocalProject>& projects)
{
    w.key(key);
    w.beginArray();
    for (const LocalProject& project : projects)
        w.value(project.toJson());
    w.endArray();
}

void put(W& w, Key key, const QList<SavedProjectCommand>& commands)
{
    w.key(key);
    w.beginArray();
    for (const SavedProjectCommand& command : commands)
        w.value(command.toJson());
    w.endArray();
}

// Kept apart from putRecords because a URL is stored as its bare text and not as an object, the
// same form the single StoredUrl overload gives.
void put(W& w, Key key, const QList<StoredUrl>& urls)
{
    w.key(key);
    w.beginArray();
    for (const StoredUrl& url : urls)
        w.value(url.text());
    w.endArray();
}

void put(W& w, Key key, const QList<QUuid>& ids)
{
    w.key(key);
    w.beginArray();
    for (const QUuid& id : ids)
        w.value(id);
    w.endArray();
}

// An empty optional writes nothing, not even the key. The overload for T must be declared above
// this template: a later one would be looked up only through the namespaces of the argument types,
// and this unnamed namespace is not among them. The Boxed version below follows the same rule.
template <typename T>
void put(W& w, Key key, const std::optional<T>& v)
{
    if (v)
        put(w, key, *v);
}

template <typename T>
void put(W& w, Key key, const Boxed<T>& v)
{
    if (v)
        put(w, key, *v);
}

void put(W& w, Key key, const OptionalTimestamp& v)
{
    if (v)
        put(w, key, *v);
}

void put(W& w, Key key, const OptionalString& v)
{
    if (v)
        put(w, key, *v);
}

void put(W& w, Key key, const OptionalDouble& v)
{
    if (v)
        put(w, key, *v);
}

// Takes the element writer as an argument. The bare name write cannot be passed, since it is an
// overload set from which Write cannot be deduced; callers give a lambda or writeMessage.
template <typename T, typename Write>
void putList(W& w, Key key, const QList<T>& items, Write write)
{
    w.key(key);
    w.beginArray();
    for (const T& item : items)
        write(w, item);
    w.endArray();
}

// Keeps unset and empty apart: an unset list leaves the key out, while a set list without elements
// is written as [].
template <typename T, typename Write>
void putList(W& w, Key key, const std::optional<QList<T>>& items, Write write)
{
    if (items)
        putList(w, key, *items, write);
}

template <typename T, typename Write>
void putList(W& w, Key key, const Boxed<QList<T>>& items, Write write)
{
    if (items)
        putList(w, key, *items, write);
}

void write(W& w, const OperationCodePreview& p)
{
    w.beginObject();
    put(w, "addedLines", double(p.addedLines));
    put(w, "baselineUnavailable", p.baselineUnavailable);
    put(w, "content", p.content);
    put(w, "createdNewFile", p.createdNewFile);
    put(w, "fileName", p.fileName);
    put(w, "filePath", p.filePath);
    put(w, "isFileSnapshot", p.isFileSnapshot);
    put(w, "isTruncated", p.isTruncated);
    put(w, "kind", OperationCodePreview::kindRawValue(p.kind));
    put(w, "newText", p.newText);
    put(w, "oldText", p.oldText);
    put(w, "removedLines", double(p.removedLines));
    w.endObject();
}

// Optional members whose value needs a conversion or a nested object are unwrapped by hand; the
// others leave the check to the put overloads.
void write(W& w, const ChatOperation& o)
{
    w.beginObject();
    put(w, "actionTitle", o.actionTitle);
    put(w, "applyNote", o.applyNote());
    // The key is written only once a preview is known to exist, because a key without a value
    // after it would break the object.
    if (o.codePreview) {
        w.key("codePreview");
        write(w, *o.codePreview);
    }
    put(w, "detail", o.detail);
    put(w, "draftToolName", o.draftToolName());
    if (o.exitCode)
        put(w, "exitCode", qint64(*o.exitCode));
    put(w, "failureText", o.failureText());
    put(w, "icon", o.icon);
    put(w, "id", o.id);
    put(w, "isShell", o.isShell);
    put(w, "keptVersions", o.keptVersions());
    put(w, "note", o.note());
    put(w, "outputPreview", o.outputPreview);
    put(w, "reasoning", o.reasoning());
    put(w, "sourceReadPaths", o.sourceReadPaths);
    put(w, "speakerID", o.speakerID());
    put(w, "started", o.started);
    if (o.state)
        put(w, "state", ChatOperation::stateRawValue(*o.state));
    put(w, "targetSummary", o.targetSummary);
    put(w, "terminalDuration", o.terminalDuration);
    put(w, "title", o.title);
    if (o.visualSnapshot())
        put(w, "visualSnapshot", o.visualSnapshot()->toJson());
    w.endObject();
}

void write(W& w, const DeepSeekReplyContext& c)
{
    w.beginObject();
    put(w, "connectionID", c.connectionID);
    put(w, "model", c.model);
    put(w, "reasoning", c.reasoning);
    w.endObject();
}

void write(W& w, const Message& m)
{
    w.beginObject();
    put(w, "attachedDocuments", m.attachedDocuments());
    put(w, "awaitsBatchConfirmation", m.awaitsBatchConfirmation);
    put(w, "awaitsRoleDescription", m.awaitsRoleDescription);
    put(w, "composedText", m.composedText());
    put(w, "createdAt", m.createdAt);
    put(w, "createdGroupID", m.createdGroupID());
    put(w, "createdRoleID", m.createdRoleID());
    if (m.deepSeekReasoning()) {
        w.key("deepSeekReasoning");
        write(w, *m.deepSeekReasoning());
    }
    put(w, "deliveryIssue", m.deliveryIssue());
    put(w, "fromUser", m.fromUser);
    put(w, "id", m.id);
    put(w, "images", m.images());
    put(w, "interrupted", m.interrupted);
    put(w, "liked", m.liked);
    put(w, "localNotice", m.localNotice);
    put(w, "model", m.model);
    put(w, "pendingStickerEdit", m.pendingStickerEdit());
    put(w, "pendingStickerMove", m.pendingStickerMove());
    put(w, "requestText", m.requestText());
    put(w, "roleBatch", m.roleBatch());
    put(w, "runID", m.runID);
    put(w, "skinEditQuestion", m.skinEditQuestion());
    put(w, "skinEditSkinID", m.skinEditSkinID());
    put(w, "speaker", m.speaker());
    put(w, "speakerID", m.speakerID());
    put(w, "stickerFocus", m.stickerFocus());
    put(w, "text", m.text);
    put(w, "version", m.version());
    w.endObject();
}

// Names one single overload of write, so that it can be passed to putList for both a
// conversation's messages and a saved version's tail.
void writeMessage(W& w, const Message& m) { write(w, m); }

// The tail holds complete messages, written by the same function as a conversation's own, so a
// change to the Message form reaches both places.
void write(W& w, const SavedMessageVersion& s)
{
    w.beginObject();
    put(w, "anchor", s.anchor);
    putList(w, "tail", s.tail, writeMessage);
    put(w, "version", s.version);
    w.endObject();
}

void write(W& w, const Conversation& c)
{
    w.beginObject();
    put(w, "archived", c.archived);
    put(w, "assistantProfile", c.assistantProfile);
    put(w, "groupMembers", c.groupMembers);
    put(w, "id", c.id);
    put(w, "isDemo", c.isDemo);
    putList(w, "messages", c.messages, writeMessage);
    put(w, "pinned", c.pinned);
    put(w, "projectFolder", c.projectFolder);
    put(w, "projectID", c.projectID);
    putList(w, "savedVersions", c.savedVersions, [](W& out, const SavedMessageVersion& s) { write(out, s); });
    put(w, "title", c.title);
    w.endObject();
}

void write(W& w, const GatewayRetryNote& n)
{
    w.beginObject();
    put(w, "afterOperations", n.afterOperations);
    put(w, "speakerID", n.speakerID);
    put(w, "text", n.text);
    w.endObject();
}

void write(W& w, const Run& r)
{
    w.beginObject();
    put(w, "checkpoints", r.checkpoints());
    put(w, "collaborationError", r.collaborationError());
    put(w, "conversation", r.conversation);
    put(w, "created", r.created);
    put(w, "crossReview", r.crossReview());
    put(w, "dualDraft", r.dualDraft());
    put(w, "failedGatewayStatus", r.failedGatewayStatus());
    put(w, "finishedAt", r.finishedAt);
    putList(w, "gatewayRetryNotes", r.gatewayRetryNotes(), [](W& out, const GatewayRetryNote& n) { write(out, n); });
    put(w, "harmony", r.harmony());
    put(w, "id", r.id);
    put(w, "integrity", r.integrity());
    // asWritten() is asked first, and get() is called only when it has nothing to give, so
    // operations nobody has used are not decoded just to be saved. The bytes stand in for the
    // whole value, so they include the array's own brackets.
    if (const std::optional<QByteArray> asRead = r.operations.asWritten()) {
        // Left undecoded since the load, and checked then: the file's own bytes.
        w.key("operations");
        w.raw(*asRead);
    } else {
        putList(w, "operations", r.operations.get(), [](W& out, const ChatOperation& o) { write(out, o); });
    }
    put(w, "progressNote", r.progressNote());
    put(w, "requestID", r.requestID);
    put(w, "requestVersion", r.requestVersion);
    put(w, "status", r.status);
    put(w, "statusQuery", r.statusQuery);
    put(w, "steps", r.steps);
    put(w, "streamInterrupted", r.streamInterrupted);
    put(w, "thinkingMilestones", r.thinkingMilestones());
    put(w, "thought", r.thought);
    put(w, "title", r.title);
    put(w, "traceUpdatedAt", r.traceUpdatedAt);
    put(w, "unfinishedFile", r.unfinishedFile());
    w.endObject();
}

void write(W& w, const OutputFile& f)
{
    w.beginObject();
    put(w, "conversation", f.conversation);
    put(w, "created", f.created);
    put(w, "id", f.id);
    put(w, "inheritedDelivery", f.inheritedDelivery);
    put(w, "messageID", f.messageID);
    put(w, "runID", f.runID);
    put(w, "url", f.url);
    w.endObject();
}

void write(W& w, const QueuedTurn& t)
{
    w.beginObject();
    put(w, "addressedRoles", t.addressedRoles);
    put(w, "collaboration", t.collaboration);
    put(w, "command", t.command);
    put(w, "connectionID", t.connectionID);
    put(w, "conversation", t.conversation);
    put(w, "directory", t.directory);
    // The message is written unconditionally and in the same form as within a conversation, so it
    // needs only the key here.
    w.key("message");
    write(w, t.message);
    put(w, "model", t.model);
    put(w, "preferences", t.preferences);
    put(w, "projectDirectories", t.projectDirectories);
    put(w, "title", t.title);
    put(w, "useBrowser", t.useBrowser);
    put(w, "useTools", t.useTools);
    w.endObject();
}

// The root, its conversation and run lists' elements written by the two callables.
template <typename Conversations, typename Runs>
QByteArray encodeRoot(W& w, const History& h, Conversations conversations, Runs runs)
{
    // The order is by character code, where capitals come before small letters: "projectCommands",
    // "projectFolders", "projects", since C and F sort before s. The conversations callable
    // therefore always runs before the runs one.
    w.beginObject();
    w.key("conversations");
    w.beginArray();
    conversations(w);
    w.endArray();
    put(w, "directory", h.directory);
    putList(w, "files", h.files, [](W& out, const OutputFile& f) { write(out, f); });
    put(w, "generatedSkins", h.generatedSkins);
    put(w, "gptProfiles", h.gptProfiles);
    put(w, "hiddenStarterRoleIDs", h.hiddenStarterRoleIDs);
    if (h.preferredAccess)
        put(w, "preferredAccess", accessRawValue(*h.preferredAccess));
    put(w, "projectCommands", h.projectCommands);
    put(w, "projectFolders", h.projectFolders);
    put(w, "projects", h.projects);
    putList(w, "queuedTurns", h.queuedTurns, [](W& out, const QueuedTurn& t) { write(out, t); });
    // Written as one flat array in which ids and portrait keys alternate: two entries give four
    // elements, id, key, id, key. A reader has to take them in pairs.
    if (h.rolePortraits) {
        w.key("rolePortraits");
        w.beginArray();
        for (const auto& [id, portrait] : h.rolePortraits->entries()) {
            w.value(id);
            w.value(portrait.key());
        }
        w.endArray();
    }
    w.key("runs");
    w.beginArray();
    runs(w);
    w.endArray();
    put(w, "selected", h.selected);
    // Collected in a QJsonObject first because it keeps its keys sorted, so the output does not
    // depend on the order in which skinChanges is iterated.
    if (h.skinChanges) {
        QJsonObject changes;
        for (auto it = h.skinChanges->constBegin(); it != h.skinChanges->constEnd(); ++it)
            changes.insert(it.key(), it.value().toJson());
        put(w, "skinChanges", changes);
    }
    w.endObject();
    // Holds whatever is still in the writer: the whole document, or, when the callables cleared it
    // along the way, only what came after the last piece.
    return w.take();
}

// from and count are not checked against the list, so the caller must keep the range inside it. A
// count of 0 gives the two bytes [].
template <typename T>
QByteArray encodeRange(const QList<T>& items, qsizetype from, qsizetype count, QByteArray buffer = {})
{
    W w(std::move(buffer));
    w.beginArray();
    for (qsizetype i = from; i < from + count; ++i)
        write(w, items[i]);
    w.endArray();
    return w.take();
}

// A piece must be a complete array with both brackets, since the slice length is size - 2: "[1,2]"
// has 5 bytes, and sliced(1, 3) leaves "1,2".
void putPieces(W& w, const QList<QByteArray>& pieces)
{
    // Each piece's elements, without its brackets.
    for (const QByteArray& piece : pieces)
        w.raw(QByteArrayView(piece).sliced(1, piece.size() - 2));
}

// Asks for pieces 0, 1, 2 and so on until the source says there is none, and sends each on
// together with the writer's output that belongs before it.
void putPiecesTo(W& w, bool runs, const PieceSource& piece, const Sink& sink)
{
    for (qsizetype i = 0;; ++i) {
        const bool more = piece(runs, i, [&](QByteArray& bytes) {
            // Returns before beginRaw(), so that a piece without elements adds no comma. The loop
            // still goes on, because only the source's return value ends it.
            if (bytes.size() <= 2)
                return;  // no elements
            w.beginRaw();
            // A view into the writer's own buffer, valid until clearBytes() below. The sink must
            // be done with the bytes when it returns, as the piece's buffer is not kept for it
            // either.
            const QByteArrayView pending = w.bytes();
            char* data = bytes.data();
            // For a later piece only the separator is pending: "[3,4]" becomes ",3,4" with its
            // last byte left off. The first piece of a list has more before it, at least the
            // list's key and bracket, so it takes the two writes below.
            if (pending.size() == 1) {
                // The comma takes the bracket's place: one write.
                data[0] = pending[0];
                sink(QByteArrayView(data, bytes.size() - 1));
            } else {
                sink(pending);
                sink(QByteArrayView(data + 1, bytes.size() - 2));
            }
            // What was pending has gone to the sink; left in place, it would be sent again with
            // the next piece.
            w.clearBytes();
        });
        if (!more)
            return;
    }
}

}  // namespace

QByteArray encode(const History& h)
{
    W w(qsizetype(1) << 20);
    return encodeRoot(
        w, h,
        [&](W& out) {
            for (const Conversation& c : h.conversations)
                write(out, c);
        },
        [&](W& out) {
            for (const Run& r : h.runs)
                write(out, r);
        });
}

QByteArray encodeConversations(const QList<Conversation>& conversations, qsizetype from, qsizetype count)
{
    return encodeRange(conversations, from, count);
}

QByteArray encodeRuns(const QList<Run>& runs, qsizetype from, qsizetype count)
{
    return encodeRange(runs, from, count);
}

QByteArray encodeConversations(const QList<Conversation>& conversations, qsizetype from, qsizetype count,
                               QByteArray buffer)
{
    return encodeRange(conversations, from, count, std::move(buffer));
}

QByteArray encodeRuns(const QList<Run>& runs, qsizetype from, qsizetype count, QByteArray buffer)
{
    return encodeRange(runs, from, count, std::move(buffer));
}

// The pieces are trusted to match h: its own conversations and runs are not looked at here, while
// every other member of the root still comes from it.
QByteArray encode(const History& h, const QList<QByteArray>& conversations, const QList<QByteArray>& runs,
                  QByteArray buffer)
{
    W w(std::move(buffer));
    return encodeRoot(
        w, h, [&](W& out) { putPieces(out, conversations); }, [&](W& out) { putPieces(out, runs); });
}

// All conversation pieces are asked for before the first run piece, so a source that waits for its
// pieces must not hold back conversations until runs are taken.
void encodeTo(const History& h, const PieceSource& piece, const Sink& sink)
{
    W w(qsizetype(1) << 16);
    const QByteArray rest = encodeRoot(
        w, h, [&](W& out) { putPiecesTo(out, false, piece, sink); },
        [&](W& out) { putPiecesTo(out, true, piece, sink); });
    // The sink still lacks the end of the document, at least the closing brackets. When no piece
    // had elements, this one call carries the whole document.
    sink(rest);
}

}  // namespace historyjsonwriter
