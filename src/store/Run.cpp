/*
 * Creates runs, gathers their reasoning text and converts them to and from JSON. The common fields
 * sit in the run itself; the rarely set ones are read through const accessors and written through
 * extras(), which makes their storage on first use. Operations may still be undecoded when a run
 * is saved, and decoding them can in turn call fromJson on the whole run.
 */
#include "store/Run.h"

#include "base/Json.h"
#include "base/Text.h"
#include "store/HistoryCoding.h"

using namespace historycoding;

// The caller supplies the status; steps start empty and the optional fields unset. Title and
// status are taken by value so that they can be moved in.
Run Run::make(const QUuid& conversation, QString title, QString status)
{
    Run run;
    run.id = json::newId();
    run.conversation = conversation;
    run.title = std::move(title);
    run.created = Timestamp::now();
    run.status = std::move(status);
    return run;
}

void Run::retainThought(const QString& reasoning)
{
    const QString trimmed = text::trimmed(reasoning);
    // Blank reasoning must not wipe or pad a thought already kept.
    if (trimmed.isEmpty())
        return;
    if (!thought || thought->isEmpty()) {
        thought = trimmed;
        return;
    }
    const QString blankLine = QStringLiteral("\n\n");
    // The blank line is part of the test: with "A" kept, "A\n\nB" replaces it, but "AB" does not
    // count as an extension and ends up appended as "A\n\nAB".
    if (trimmed.startsWith(*thought + blankLine)) {
        thought = trimmed;
        return;
    }
    // Catches a repeat of the whole thought, which the test above misses for want of a blank line,
    // as well as of its last part: with "A\n\nB" kept, "B" changes nothing, while "C" gives
    // "A\n\nB\n\nC".
    if (thought->endsWith(trimmed))
        return;
    thought = *thought + blankLine + trimmed;
}

QJsonObject Run::toJson() const
{
    QJsonObject o;
    json::putId(o, QStringLiteral("id"), id);
    json::putId(o, QStringLiteral("conversation"), conversation);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("created"), created.toJson());
    o.insert(QStringLiteral("status"), status);
    o.insert(QStringLiteral("steps"), QJsonArray::fromStringList(steps));
    // get() decodes deferred operations first, so a save through here may do that work; those that
    // fail to decode are passed on as none.
    putOptList(o, QStringLiteral("operations"), operations.get());
    json::putOpt(o, QStringLiteral("thought"), thought.optional());
    putOptTextList(o, QStringLiteral("thinkingMilestones"), thinkingMilestones());
    json::putOpt(o, QStringLiteral("progressNote"), progressNote().optional());
    putOptDate(o, QStringLiteral("finishedAt"), finishedAt.optional());
    json::putOptId(o, QStringLiteral("requestID"), requestID);
    json::putOpt(o, QStringLiteral("requestVersion"), requestVersion);
    json::putOpt(o, QStringLiteral("statusQuery"), statusQuery);
    putOptList(o, QStringLiteral("checkpoints"), checkpoints().optional());
    putOptDate(o, QStringLiteral("traceUpdatedAt"), traceUpdatedAt.optional());
    putOptList(o, QStringLiteral("gatewayRetryNotes"), gatewayRetryNotes().optional());
    json::putOpt(o, QStringLiteral("failedGatewayStatus"), failedGatewayStatus().optional());
    json::putOpt(o, QStringLiteral("streamInterrupted"), streamInterrupted);
    // The const accessor only looks, so saving a run does not create the extras it lacks.
    if (unfinishedFile())
        o.insert(QStringLiteral("unfinishedFile"), unfinishedFile()->toJson());
    if (crossReview())
        o.insert(QStringLiteral("crossReview"), crossReview()->toJson());
    if (integrity())
        o.insert(QStringLiteral("integrity"), integrity()->toJson());
    if (harmony())
        o.insert(QStringLiteral("harmony"), harmony()->toJson());
    json::putOpt(o, QStringLiteral("collaborationError"), collaborationError().optional());
    if (dualDraft())
        o.insert(QStringLiteral("dualDraft"), dualDraft()->toJson());
    return o;
}

// Also the fallback of decodeInto in RunOperations.cpp, which decodes a whole run and keeps just
// its operations. An exception thrown from here then counts as a failed decode.
Run Run::fromJson(const QJsonObject& o)
{
    Run r;
    r.id = json::requireId(o, QStringLiteral("id"));
    r.conversation = json::requireId(o, QStringLiteral("conversation"));
    r.title = json::requireString(o, QStringLiteral("title"));
    r.created = requireDate(o, QStringLiteral("created"));
    r.status = json::requireString(o, QStringLiteral("status"));
    r.steps = requireTextList(o, QStringLiteral("steps"));
    // Decoded at once, never deferred: the fallback takes this list as its result, so it must not
    // wait on another decode.
    r.operations = optList<ChatOperation>(o, QStringLiteral("operations"));
    r.thought = json::optString(o, QStringLiteral("thought"));
    // extras() is called only once a value is found, here and for the other rare fields below, so
    // that a run with none of them does not create that part.
    if (auto milestones = optTextList(o, QStringLiteral("thinkingMilestones")))
        r.extras().thinkingMilestones = std::move(*milestones);
    if (auto note = json::optString(o, QStringLiteral("progressNote")))
        r.extras().progressNote = std::move(*note);
    r.finishedAt = optDate(o, QStringLiteral("finishedAt"));
    r.requestID = json::optId(o, QStringLiteral("requestID"));
    r.requestVersion = json::optInt(o, QStringLiteral("requestVersion"));
    r.statusQuery = json::optBool(o, QStringLiteral("statusQuery"));
    if (auto checkpoints = optList<TaskCheckpoint>(o, QStringLiteral("checkpoints")))
        r.extras().checkpoints = std::move(*checkpoints);
    r.traceUpdatedAt = optDate(o, QStringLiteral("traceUpdatedAt"));
    if (auto notes = optList<GatewayRetryNote>(o, QStringLiteral("gatewayRetryNotes")))
        r.extras().gatewayRetryNotes = std::move(*notes);
    if (const auto status = json::optInt(o, QStringLiteral("failedGatewayStatus")))
        r.extras().failedGatewayStatus = *status;
    r.streamInterrupted = json::optBool(o, QStringLiteral("streamInterrupted"));
    if (const auto draft = optRecord(o, QStringLiteral("unfinishedFile")))
        r.extras().unfinishedFile = json::within(QStringLiteral("unfinishedFile"), [&] { return InterruptedFileDraft::fromJson(*draft); });
    if (const auto review = optRecord(o, QStringLiteral("crossReview")))
        r.extras().crossReview = json::within(QStringLiteral("crossReview"), [&] { return StudioCrossReview::fromJson(*review); });
    if (const auto receipt = optRecord(o, QStringLiteral("integrity")))
        r.extras().integrity = json::within(QStringLiteral("integrity"), [&] { return ExecutionIntegrityReceipt::fromJson(*receipt); });
    if (const auto report = optRecord(o, QStringLiteral("harmony")))
        r.extras().harmony = json::within(QStringLiteral("harmony"), [&] { return StudioHarmonyReport::fromJson(*report); });
    if (auto error = json::optString(o, QStringLiteral("collaborationError")))
        r.extras().collaborationError = std::move(*error);
    if (const auto result = optRecord(o, QStringLiteral("dualDraft")))
        r.extras().dualDraft = json::within(QStringLiteral("dualDraft"), [&] { return StudioDualDraftResult::fromJson(*result); });
    return r;
}
