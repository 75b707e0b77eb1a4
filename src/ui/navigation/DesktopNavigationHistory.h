#pragma once

#include "ui/navigation/DesktopDestination.h"

#include <QList>
#include <functional>
#include <optional>

// The places visited, oldest first, with the position of the current one;
// at most 100 visits, kept in memory only.
struct DesktopNavigationHistory {
    static constexpr qsizetype limit = 100;

    QList<DesktopDestination> visits;
    qsizetype index = -1;

    // Appends destination after the current visit (dropping later ones),
    // unless it equals the current visit.
    void record(const DesktopDestination& destination);

    // The position a step of -1 or +1 reaches: the nearest visit in that
    // direction that still exists and differs from the current one.
    std::optional<qsizetype> target(int step, const std::function<bool(const DesktopDestination&)>& exists) const;
};
