#pragma once

#include "roles/records/PortraitAssignment.h"
#include "trace/Approval.h"
#include "ui/live/LiveTurnProgressModel.h"

#include <QJsonObject>
#include <optional>

class WorkspaceSessions;

// What the run-progress block shows of the current task, read afresh from
// the live session on every frame.
struct LiveRunState {
    LiveTurnInput card;
    std::optional<QJsonObject> speaker;  // the role answering in a group chat
    std::optional<RolePortrait> speakerPortrait;
    std::optional<QUuid> runID;          // the card's identity
    std::optional<Approval> approval;

    bool operator==(const LiveRunState&) const = default;
    static LiveRunState read(const WorkspaceSessions& sessions, Timestamp now,
                             const std::optional<RolePortraits>& portraits = std::nullopt);
};
