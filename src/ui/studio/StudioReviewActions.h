#pragma once

#include "provider/ModelChoice.h"
#include "studio/records/StudioCrossReview.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The cross-review controls of one finished turn: its stored verdict, the
// reviewer running now, the reviewers on offer and what the controls do.
// Rebuilt by its owner on every redraw; it keeps no state of its own.
struct StudioReviewActions {
    std::optional<StudioCrossReview> review;
    std::optional<QString> active;  // the running reviewer's display name
    QList<ModelChoice> models;
    std::optional<ModelChoice> preferred;
    // None starts the default reviewer.
    std::function<void(const std::optional<ModelChoice>&)> start;
    std::function<void()> cancel;
    std::function<void(const StudioCrossReview&)> apply;
};
