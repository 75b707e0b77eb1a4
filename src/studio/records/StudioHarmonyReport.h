#pragma once

#include "provider/ModelChoice.h"
#include "studio/records/StudioCrossReview.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The outcome of a harmony review kept on the turn's run.
struct StudioHarmonyReport {
    QString creatorModel;
    QString creatorDisplayName;
    QString reviewerModel;
    QString reviewerDisplayName;
    StudioCrossReview::Verdict initialVerdict = StudioCrossReview::Verdict::suggestions;
    QString reviewSummary;
    bool autoRepaired = false;
    std::optional<StudioCrossReview::Verdict> finalVerdict;
    std::optional<QString> creatorVendor;
    std::optional<QString> reviewerVendor;
    std::optional<QString> reviewError;

    // The report of a first review: display names, vendors, its verdict and
    // summary; not repaired yet.
    static StudioHarmonyReport first(const ModelChoice& creator, const ModelChoice& reviewer, const StudioCrossReview& review);

    // The one-line outcome shown in the reply's header.
    QString outcome() const;

    QJsonObject toJson() const;
    static StudioHarmonyReport fromJson(const QJsonObject& object);

    bool operator==(const StudioHarmonyReport&) const = default;
};
