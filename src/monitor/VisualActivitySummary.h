#pragma once

#include "trace/ChatOperation.h"
#include "trace/OperationVisualSnapshot.h"

#include <QList>
#include <QString>
#include <optional>

// What the visual card of a reply's trace shows: the snapshot that stands for
// the run's visual work and a line naming the first one or two things the
// agent inspected before it. Computed on every draw, never stored.
struct VisualActivitySummary {
    OperationVisualSnapshot snapshot;
    std::optional<QString> milestone;
    bool desktopMilestone = false;

    // None when the run has nothing to show: no snapshot at all, or (when not
    // live) none with a picture.
    static std::optional<VisualActivitySummary> make(const QList<ChatOperation>& rows,
                                                     const std::optional<ChatOperation>& current, bool live);

    // Tool names whose steps count as inspections.
    static bool isInspection(const QString& detail);

    bool operator==(const VisualActivitySummary&) const = default;
};
