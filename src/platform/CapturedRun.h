#pragma once

#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Runs a helper program to completion on the calling (background) thread:
// an argument list, never a shell; standard input given or closed; standard output
// captured up to a cap; killed at the time-out or when the output passes the
// cap. Not for the main thread.
namespace capturedrun {

struct Result {
    int exitCode = -1;
    bool crashed = false;
    bool timedOut = false;
    bool overCap = false;
    QByteArray output;
};

// The program's absolute path from PATH, or none.
std::optional<QString> find(const QString& name);

// Throws WorkspaceError when the program cannot be started. A non-empty input
// is written to the program's standard input, which is then closed. Run in
// folder when one is given; with errors, standard error is captured after
// the output. With environment, that is the child's whole environment instead of the app's.
Result run(const QString& program, const QStringList& arguments, int timeoutMs, qsizetype outputCap,
           const QByteArray& input = {}, const QString& folder = {}, bool errors = false,
           const std::optional<ChildEnvironment>& environment = std::nullopt);

}  // namespace capturedrun
