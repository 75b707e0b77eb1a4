/*
 * Converts a cross review to and from JSON. Verdicts are stored as fixed strings, and rawValue is
 * the single place that spells them: verdictFrom searches by it, and requireVerdict turns a failed
 * search into a decode error. StudioHarmonyReport uses the same functions for its own verdicts, so
 * a changed string affects both records.
 */
#include "studio/records/StudioCrossReview.h"

#include "base/Json.h"

QString StudioCrossReview::rawValue(Verdict verdict)
{
    switch (verdict) {
    case Verdict::approved: return QStringLiteral("approved");
    case Verdict::suggestions: return QStringLiteral("suggestions");
    case Verdict::issuesFound: return QStringLiteral("issuesFound");
    }
    return {};
}

std::optional<StudioCrossReview::Verdict> StudioCrossReview::verdictFrom(const QString& raw)
{
    // A new verdict has to be added to this list as well as to rawValue, or it would be written
    // but rejected on reading.
    for (const Verdict verdict : {Verdict::approved, Verdict::suggestions, Verdict::issuesFound})
        if (rawValue(verdict) == raw)
            return verdict;
    return std::nullopt;
}

// Passes the key to the error, so that the message names the field as well as the unknown text.
StudioCrossReview::Verdict StudioCrossReview::requireVerdict(const QJsonObject& object, const QString& key)
{
    const QString raw = json::requireString(object, key);
    const auto verdict = verdictFrom(raw);
    if (!verdict)
        throw JsonDecodeError(QStringLiteral("unknown verdict: ") + raw, key);
    return *verdict;
}

QJsonObject StudioCrossReview::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("reviewerModel"), reviewerModel);
    o.insert(QStringLiteral("reviewerDisplayName"), reviewerDisplayName);
    o.insert(QStringLiteral("connectionName"), connectionName);
    o.insert(QStringLiteral("verdict"), rawValue(verdict));
    o.insert(QStringLiteral("summary"), summary);
    json::putOpt(o, QStringLiteral("suggestedFixPrompt"), suggestedFixPrompt);
    // Left out when absent, which fromJson reads back as no anchor.
    if (suggestedAnchor)
        o.insert(QStringLiteral("suggestedAnchor"), suggestedAnchor->toJson());
    o.insert(QStringLiteral("createdAt"), createdAt.toJson());
    return o;
}

StudioCrossReview StudioCrossReview::fromJson(const QJsonObject& o)
{
    StudioCrossReview r;
    r.reviewerModel = json::requireString(o, QStringLiteral("reviewerModel"));
    r.reviewerDisplayName = json::requireString(o, QStringLiteral("reviewerDisplayName"));
    r.connectionName = json::requireString(o, QStringLiteral("connectionName"));
    r.verdict = requireVerdict(o, QStringLiteral("verdict"));
    r.summary = json::requireString(o, QStringLiteral("summary"));
    r.suggestedFixPrompt = json::optString(o, QStringLiteral("suggestedFixPrompt"));
    // A missing key and an explicit null both mean no anchor. Any other value is handed to the
    // anchor's own decoder, under the key "suggestedAnchor" for its errors, instead of being
    // ignored.
    if (const auto anchor = o.value(QStringLiteral("suggestedAnchor")); !anchor.isUndefined() && !anchor.isNull())
        r.suggestedAnchor = json::within(QStringLiteral("suggestedAnchor"), [&] { return CodeSelectionAnchor::fromJson(anchor); });
    // Required and numeric, unlike the optional fields above: a review without its time fails to
    // load.
    r.createdAt = Timestamp{json::requireDouble(o, QStringLiteral("createdAt"))};
    return r;
}
