#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The workbench's modes, stored by their labels.
enum class StudioMode { review, files, verification };

namespace studiomode {
QString rawValue(StudioMode mode);
std::optional<StudioMode> fromRawValue(const QString& raw);
const QList<StudioMode>& all();
}  // namespace studiomode

// The window's request to show the workbench in a mode and, for a dual
// draft, a slot. Every request has a fresh id, so two equal asks differ.
struct StudioRequest {
    StudioMode mode = StudioMode::review;
    QUuid id = QUuid::createUuid();
    std::optional<QString> slot;

    static StudioRequest make(StudioMode mode, std::optional<QString> slot = std::nullopt)
    {
        return StudioRequest{mode, QUuid::createUuid(), std::move(slot)};
    }
    bool operator==(const StudioRequest&) const = default;
};
