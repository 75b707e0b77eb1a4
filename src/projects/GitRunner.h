#pragma once

#include "base/CancellationToken.h"
#include "platform/ChildProcess.h"
#include "projects/ProjectGit.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Several git commands in one confinement: the TamselGitRunner program (see
// git-runner/main.cpp) starts inside it, runs the commands side by side and
// frames each one's exit, standard output and standard error back. Each
// command keeps its own timeout and the output limits of ProjectProcess.
namespace gitrunner {

struct Command {
    QStringList arguments;  // git's, without the program
    double timeoutSeconds = 0;
};

// The runner program of the app's layout, empty when it is not there.
QString program();

// The runner's arguments that run git with each command.
QStringList arguments(const QString& git, const QList<Command>& commands);

// One record of the runner's output.
struct Record {
    qsizetype index = 0;
    char end = 0;  // x exited, s signalled, t timed out, e not started
    qint32 status = 0;
    QByteArray output;
    bool outputCut = false;
    QByteArray errors;
    bool errorsCut = false;
};
// The whole records at the start of bytes, in order; parsing stops at the first that is not well formed or
// names no command below count.
QList<Record> parse(const QByteArray& bytes, qsizetype count);

// Runs executable (bubblewrap, ending its arguments with the runner and arguments()) in directory with
// environment and gives each command's outcome as projectgit::run would: a ProjectResult with standard
// error apart, WorkspaceError "命令执行超时。" at its timeout, FileError when git could not start, Cancelled.
// A command the runner gave no record for has the launcher's exit and standard error as its result.
QCoro::Task<QList<projectgit::Outcome>> run(QString executable, QStringList arguments, QString directory,
                                            ChildEnvironment environment, QList<Command> commands,
                                            CancellationToken cancellation);

}  // namespace gitrunner
