#pragma once

#include "store/OutputFile.h"
#include "store/QueuedTurn.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

// Small services on the workspace's records.
namespace workspaceservices {

// The line a queued turn is listed by: its text, else its first image's name, else its title.
QString queuedTurnPreview(const QueuedTurn& turn);
// Whether a delivered file belongs to a run's inspector list (inherited copies never do).
bool deliveredByRun(const OutputFile& file, const QUuid& runID);
// The checked-out branch of the repository holding a folder; none for no
// folder, a URL that is not a local file, no repository or a detached head.
// Reads files: call it off the main thread.
std::optional<QString> gitBranch(const std::optional<QUrl>& folder);

}  // namespace workspaceservices
