/*
 * Builds, words and stores the result of a harmony review. A report starts from the first review
 * through first(); the repair flag, final verdict and review error are separate fields that start
 * out unset. outcome() derives its line from these fields on each call, and since the line itself
 * is not saved, its wording can change without touching stored reports.
 */
#include "studio/records/StudioHarmonyReport.h"

#include "base/Json.h"
#include "provider/ModelNaming.h"
#include "provider/ModelVendor.h"

using Verdict = StudioCrossReview::Verdict;

// Takes just the verdict and summary from the review; its suggested fix and anchor are not kept in
// the report. Names and vendors are stored as text, so the report can be shown without the
// original model choices.
StudioHarmonyReport StudioHarmonyReport::first(const ModelChoice& creator, const ModelChoice& reviewer,
                                               const StudioCrossReview& review)
{
    StudioHarmonyReport report;
    report.creatorModel = creator.model;
    report.creatorDisplayName = modelnaming::displayName(creator);
    report.reviewerModel = reviewer.model;
    report.reviewerDisplayName = modelnaming::displayName(reviewer);
    report.initialVerdict = review.verdict;
    report.reviewSummary = review.summary;
    report.creatorVendor = modelvendor::rawValue(modelvendor::identify(creator));
    report.reviewerVendor = modelvendor::rawValue(modelvendor::identify(reviewer));
    return report;
}

QString StudioHarmonyReport::outcome() const
{
    // Comes first because a failed review outranks the verdicts: even an approved initial verdict
    // is then reported as incomplete.
    if (reviewError)
        return QStringLiteral("复验未完成");
    // Without a second verdict the first one still stands. Example: initial issuesFound, repaired,
    // final approved gives "已自动返修 1 轮并通过复验"; with no final verdict the same report reads "已返修 1
    // 轮，仍有隐患".
    const Verdict verdict = finalVerdict.value_or(initialVerdict);
    if (autoRepaired) {
        switch (verdict) {
        case Verdict::approved: return QStringLiteral("已自动返修 1 轮并通过复验");
        case Verdict::suggestions: return QStringLiteral("已返修 1 轮，仍有建议");
        case Verdict::issuesFound: return QStringLiteral("已返修 1 轮，仍有隐患");
        }
    }
    switch (verdict) {
    case Verdict::suggestions: return QStringLiteral("有优化建议");
    case Verdict::issuesFound: return QStringLiteral("发现隐患，待处理");
    // Leaves the switch because approval has two wordings, chosen below.
    case Verdict::approved: break;
    }
    // A final verdict means that a second review took place without an automatic repair; otherwise
    // the first review was enough.
    return finalVerdict ? QStringLiteral("复核通过，无需修改") : QStringLiteral("一次复核通过");
}

QJsonObject StudioHarmonyReport::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("creatorModel"), creatorModel);
    o.insert(QStringLiteral("creatorDisplayName"), creatorDisplayName);
    o.insert(QStringLiteral("reviewerModel"), reviewerModel);
    o.insert(QStringLiteral("reviewerDisplayName"), reviewerDisplayName);
    o.insert(QStringLiteral("initialVerdict"), StudioCrossReview::rawValue(initialVerdict));
    o.insert(QStringLiteral("reviewSummary"), reviewSummary);
    o.insert(QStringLiteral("autoRepaired"), autoRepaired);
    if (finalVerdict)
        o.insert(QStringLiteral("finalVerdict"), StudioCrossReview::rawValue(*finalVerdict));
    json::putOpt(o, QStringLiteral("creatorVendor"), creatorVendor);
    json::putOpt(o, QStringLiteral("reviewerVendor"), reviewerVendor);
    json::putOpt(o, QStringLiteral("reviewError"), reviewError);
    return o;
}

StudioHarmonyReport StudioHarmonyReport::fromJson(const QJsonObject& o)
{
    StudioHarmonyReport r;
    r.creatorModel = json::requireString(o, QStringLiteral("creatorModel"));
    r.creatorDisplayName = json::requireString(o, QStringLiteral("creatorDisplayName"));
    r.reviewerModel = json::requireString(o, QStringLiteral("reviewerModel"));
    r.reviewerDisplayName = json::requireString(o, QStringLiteral("reviewerDisplayName"));
    r.initialVerdict = StudioCrossReview::requireVerdict(o, QStringLiteral("initialVerdict"));
    r.reviewSummary = json::requireString(o, QStringLiteral("reviewSummary"));
    r.autoRepaired = json::requireBool(o, QStringLiteral("autoRepaired"));
    // The optional read merely tests for presence; requireVerdict then reads the field again and
    // throws for an unknown verdict, so a bad value is not taken for a missing one.
    if (json::optString(o, QStringLiteral("finalVerdict")))
        r.finalVerdict = StudioCrossReview::requireVerdict(o, QStringLiteral("finalVerdict"));
    r.creatorVendor = json::optString(o, QStringLiteral("creatorVendor"));
    r.reviewerVendor = json::optString(o, QStringLiteral("reviewerVendor"));
    r.reviewError = json::optString(o, QStringLiteral("reviewError"));
    return r;
}
