#pragma once

#include "base/CancellationToken.h"
#include "platform/ChildProcess.h"
#include "projects/process/ProjectResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The one runner of tool child processes: a program started directly (no
// shell unless named as the program) in its own process group, output
// drained as it comes, cut at 96,000 bytes, and the whole group killed with
// SIGKILL on time-out or cancellation.
namespace ProjectProcess {

inline constexpr qsizetype kMaxOutputBytes = 96000;
inline constexpr qsizetype kMaxErrorBytes = 16000;

// Runs executable (an absolute path) with arguments in directory. environment,
// when given, is the child's complete environment; otherwise the runner's own
// is used (see environment() below). Throws Cancelled when cancellation fires
// (also before the start), WorkspaceError "命令执行超时。" when timeoutSeconds
// pass, and FileError when the program cannot be started.
QCoro::Task<ProjectResult> run(QString executable, QStringList arguments, QString directory, double timeoutSeconds,
                               bool captureTerminalTail, std::optional<ChildEnvironment> environment = std::nullopt,
                               CancellationToken cancellation = CancellationToken::none());

// As run, without a terminal tail, but standard error is kept apart in
// ProjectResult::errors so output holds standard output alone, for callers
// that parse what a program prints.
QCoro::Task<ProjectResult> runApart(QString executable, QStringList arguments, QString directory, double timeoutSeconds,
                                    CancellationToken cancellation = CancellationToken::none());
// The same with the child's complete environment.
QCoro::Task<ProjectResult> runApart(QString executable, QStringList arguments, QString directory, double timeoutSeconds,
                                    ChildEnvironment environment, CancellationToken cancellation = CancellationToken::none());

// As run without a terminal tail (separateErrors false) or runApart (true), the arguments holding file names as
// rawname keeps them, each given with its own bytes (ChildProcess::Launch::rawNames): the app's own git.
QCoro::Task<ProjectResult> runNaming(QString executable, QStringList arguments, QString directory, double timeoutSeconds,
                                     bool separateErrors, std::optional<ChildEnvironment> environment = std::nullopt,
                                     CancellationToken cancellation = CancellationToken::none());

// A stream's bytes kept up to limit; cut once more came.
struct KeptBytes {
    QByteArray bytes;
    bool cut = false;
    void append(QByteArrayView chunk, qsizetype limit);
};

// What a finished child with standard error apart left: the kept bytes of each, with the cut marker after one
// that was cut.
ProjectResult resultOf(qint32 status, const QByteArray& output, bool outputCut, const QByteArray& errors,
                       bool errorsCut);

// The runner's environment: the app's own with "/opt/homebrew/bin",
// "/usr/local/bin", the inherited PATH (or "/usr/bin:/bin"), ~/.local/node/bin,
// ~/.volta/bin and ~/.local/bin as PATH, GIT_TERMINAL_PROMPT=0,
// GIT_OPTIONAL_LOCKS=0, and for exactly "/usr/bin/git" LC_ALL=C and the rest of
// gitcommand::environment.
ChildEnvironment environment(const QString& executable);
ChildEnvironment environment(const QString& executable, const ChildEnvironment& inherited, const QString& home);

}  // namespace ProjectProcess
