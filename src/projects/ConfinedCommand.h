#pragma once

#include "base/CancellationToken.h"
#include "projects/ProjectResult.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The runner of the commands the scoped mode starts without a card: the same
// child as ProjectProcess::run, inside commandsandbox::scopedArguments. The
// working folders are writable, the rest of the file system read-only, the
// homes, /tmp and /run empty, no network. Time-out and output limits are the
// runner's.
namespace confinedcommand {

// Whether bubblewrap can make its namespaces here: asked once per program.
QCoro::Task<bool> available(CancellationToken cancellation = CancellationToken::none());

// Runs executable with arguments in directory, confined, with writable (the
// folders that exist, made canonical) bound read-write. The environment is
// the runner's for executable with HOME and TMPDIR in the private /tmp and
// git's safe configuration. When the output shows a write or a connection
// that the confinement refused, refusalNote() follows it on a line of its own.
// Throws as ProjectProcess::run.
QCoro::Task<ProjectResult> run(QString executable, QStringList arguments, QString directory, QStringList writable,
                               double timeoutSeconds, bool captureTerminalTail,
                               CancellationToken cancellation = CancellationToken::none());

// Whether output shows a write or a connection refused by the confinement.
bool showsRefusal(const QString& output);
QString refusalNote();

}  // namespace confinedcommand
