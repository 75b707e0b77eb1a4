#pragma once

#include "base/CancellationToken.h"
#include "engines/CLIChild.h"
#include "engines/CLIExchange.h"
#include "engines/EngineLocations.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace CLIProcess {

struct Result {
    // The exit code, 128 plus the signal number, or 0 for a run ended by a done answer.
    int status = 0;
    std::optional<QString> version;
    std::optional<QString> prefix;
    std::optional<QString> catalog;
};

using LineHandler = std::function<QCoro::Task<CLIExchange>(QString line)>;

struct Run {
    QString executable;
    QStringList arguments;
    QString home;
    // Absent: the temporary folder.
    std::optional<QString> directory;
    // Absent: standard input is closed at once.
    std::optional<QByteArray> input;
    double timeout = 1800;
    bool captureVersion = false;
    bool capturePrefix = false;
    bool captureCatalog = false;
    // Keep standard input open for the handler's answers.
    bool interactive = false;
    CLISystemProxy proxy;
    // A long-lived child to use instead of a private one; started when it runs nothing, never stopped.
    std::shared_ptr<CLIChild> server;
    // Called with every non-empty output line; its answer is awaited before another byte is read.
    LineHandler line;
};

// Output caps: with input (chat turns) and without (probes, installer steps).
inline constexpr qint64 kInputCap = 16 * 1024 * 1024;
inline constexpr qint64 kProbeCap = 64 * 1024;

// Runs an engine program on the main thread's event loop, waking on pipe
// readiness, the exit and the deadline (Clock::current()); never busy. Throws
// WorkspaceError ("本机引擎执行超时。", "引擎未能接收完整请求。", "引擎返回内容过大。",
// "引擎请求了原生工具权限，已拒绝并停止。"), FileError (start, I/O), the
// handler's errors, ConnectionError::interruptedStream (end of a server's
// output) or Cancelled. A private child is stopped on every way out.
QCoro::Task<Result> run(EngineLocations locations, Run run, CancellationToken token);

}  // namespace CLIProcess
