/*
 * Converts a dual-draft result, its two candidates and their staged writes to and from JSON, each
 * level calling the one below. Optional fields are left out when unset, while a missing required
 * field or an undecodable value makes the load of the whole result fail. The hash made here is
 * also what adoptDraft compares with, so hashing and encoding must stay in step with the saved
 * data.
 */
#include "studio/records/StudioDualDraftResult.h"

#include "base/Json.h"

#include <QCryptographicHash>

namespace {

// The object is fetched outside json::within and decoded inside it, so errors in the candidate's
// own fields are reported under candidateA or candidateB.
StudioDraftCandidate requireCandidate(const QJsonObject& o, const QString& key)
{
    const QJsonObject object = json::requireObject(o, key);
    return json::within(key, [&] { return StudioDraftCandidate::fromJson(object); });
}


}  // namespace

// An empty text still has a 32-byte hash, which keeps an existing empty file distinct from a new
// file, whose hash is absent. adoptDraft hashes the recorded old text with this same function, so
// a change of encoding or algorithm would make stored baselines stop matching.
QByteArray StagedWrite::hash(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

QJsonObject StagedWrite::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("path"), path);
    o.insert(QStringLiteral("content"), content);
    // JSON holds no raw bytes, so the hash is stored as Base64: 32 bytes become 44 characters.
    // Without a hash the key is omitted, which keeps "new file" intact through a save and load.
    if (baselineHash)
        o.insert(QStringLiteral("baselineHash"), QString::fromLatin1(baselineHash->toBase64()));
    return o;
}

StagedWrite StagedWrite::fromJson(const QJsonObject& o)
{
    StagedWrite w;
    w.path = json::requireString(o, QStringLiteral("path"));
    w.content = json::requireString(o, QStringLiteral("content"));
    if (const auto text = json::optString(o, QStringLiteral("baselineHash"))) {
        // By default Qt skips invalid characters when decoding Base64; the abort option reports
        // them, so a damaged hash fails here instead of turning into different bytes.
        const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw JsonDecodeError(QStringLiteral("not Base64"), QStringLiteral("baselineHash"));
        w.baselineHash = *decoded;
    }
    return w;
}

QJsonObject StudioDraftCandidate::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("slot"), slot);
    o.insert(QStringLiteral("model"), model);
    o.insert(QStringLiteral("displayName"), displayName);
    o.insert(QStringLiteral("connectionName"), connectionName);
    o.insert(QStringLiteral("summaryText"), summaryText);
    o.insert(QStringLiteral("operations"), json::encodeArray(operations, [](const ChatOperation& op) { return op.toJson(); }));
    o.insert(QStringLiteral("stagedWrites"), json::encodeArray(stagedWrites, [](const StagedWrite& w) { return w.toJson(); }));
    json::putOpt(o, QStringLiteral("error"), error);
    return o;
}

StudioDraftCandidate StudioDraftCandidate::fromJson(const QJsonObject& o)
{
    StudioDraftCandidate c;
    c.slot = json::requireString(o, QStringLiteral("slot"));
    c.model = json::requireString(o, QStringLiteral("model"));
    c.displayName = json::requireString(o, QStringLiteral("displayName"));
    c.connectionName = json::requireString(o, QStringLiteral("connectionName"));
    c.summaryText = json::requireString(o, QStringLiteral("summaryText"));
    // The array must be present even if the draft did nothing; toJson writes an empty list too.
    const QJsonArray operations = json::requireArray(o, QStringLiteral("operations"));
    c.operations = json::within(QStringLiteral("operations"), [&] {
        return json::decodeArray<ChatOperation>(operations, [](const QJsonValue& v) { return ChatOperation::fromJson(v); });
    });
    const QJsonArray writes = json::requireArray(o, QStringLiteral("stagedWrites"));
    c.stagedWrites = json::within(QStringLiteral("stagedWrites"), [&] {
        // Each element is first checked to be an object, because StagedWrite decodes from an
        // object whereas ChatOperation takes the JSON value itself.
        return json::decodeArray<StagedWrite>(writes, [](const QJsonValue& v) { return StagedWrite::fromJson(json::requireObjectValue(v)); });
    });
    c.error = json::optString(o, QStringLiteral("error"));
    return c;
}

// The result points into this object and is valid only while it lives and its candidates stay in
// place. The comparison is case-sensitive, so "a" does not find slot "A"; adoptDraft treats null
// as a refusal.
const StudioDraftCandidate* StudioDualDraftResult::candidate(const QString& slot) const
{
    if (candidateA.slot == slot)
        return &candidateA;
    if (candidateB.slot == slot)
        return &candidateB;
    return nullptr;
}

QJsonObject StudioDualDraftResult::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("prompt"), prompt);
    o.insert(QStringLiteral("candidateA"), candidateA.toJson());
    o.insert(QStringLiteral("candidateB"), candidateB.toJson());
    if (projectFolder)
        o.insert(QStringLiteral("projectFolder"), projectFolder->text());
    json::putOpt(o, QStringLiteral("adoptedSlot"), adoptedSlot);
    return o;
}

StudioDualDraftResult StudioDualDraftResult::fromJson(const QJsonObject& o)
{
    StudioDualDraftResult r;
    r.prompt = json::requireString(o, QStringLiteral("prompt"));
    r.candidateA = requireCandidate(o, QStringLiteral("candidateA"));
    r.candidateB = requireCandidate(o, QStringLiteral("candidateB"));
    // A missing folder is accepted and stays unset, but text that does not parse as a URL is an
    // error, so a damaged folder is not mistaken for a draft without a project.
    if (const auto text = json::optString(o, QStringLiteral("projectFolder"))) {
        const auto url = StoredUrl::parse(*text);
        if (!url)
            throw JsonDecodeError(QStringLiteral("not a URL"), QStringLiteral("projectFolder"));
        r.projectFolder = *url;
    }
    r.adoptedSlot = json::optString(o, QStringLiteral("adoptedSlot"));
    return r;
}
