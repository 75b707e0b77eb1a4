#pragma once

#include "base/RunContext.h"
#include "trace/OperationCodePreview.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

class Workspace;

// What a write into a file leaves in the run that made it, for the file
// tools and for what a card-less run's layer wrote. Main thread only.
namespace writtenfiles {

// The whole written file compared with the path's first state in the run's session.
OperationCodePreview snapshot(Workspace& workspace, const RunContext& context, const QString& path,
                              const std::optional<QString>& previous, const QString& content);
// The same against the first states session holds.
OperationCodePreview snapshot(ConversationSession& session, const QString& path, const std::optional<QString>& previous,
                              const QString& content);
// A new OutputFile of the current run at the front of the history (once per run and path).
void recordOutput(Workspace& workspace, const RunContext& context, const QString& path, const QUuid& conversation);
// recordOutput for each of paths, in one change of the history.
void recordOutputs(Workspace& workspace, const RunContext& context, const QStringList& paths, const QUuid& conversation);
// The same for the run runID, whether current or not.
void recordOutputs(Workspace& workspace, const QUuid& runID, const QStringList& paths, const QUuid& conversation);

}  // namespace writtenfiles
