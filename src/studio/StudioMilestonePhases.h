#pragma once

#include "studio/StudioVerification.h"
#include "trace/ChatOperation.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// One step of a coding turn's milestone strip: sources explored, files
// changed, and where its verification stands.
struct StudioMilestonePhase {
    enum class State { done, pending, failed };

    QString title;
    State state = State::pending;

    bool operator==(const StudioMilestonePhase&) const = default;
};

namespace studiomilestones {

// The phases of a turn from its operation records, its working folder and a
// verification run by hand; empty when nothing changed and nothing verified.
// Pure: reads only its arguments.
QList<StudioMilestonePhase> phases(const QList<ChatOperation>& rows, const std::optional<QUrl>& directory,
                                   const std::optional<StudioVerification>& manual);

}  // namespace studiomilestones
