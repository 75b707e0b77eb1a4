#pragma once

#include "base/CancellationToken.h"
#include "platform/ChildProcess.h"
#include "projects/git/ProjectGit.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// Several git commands in one confinement: the TamselGitRunner program (see
// git-runner/main.cpp) starts inside it and runs batches of commands given on
// its standard input, the commands of a batch side by side, framing each
// one's exit, standard output and standard error back. Each command keeps its
// own timeout and the output limits of ProjectProcess.
namespace gitrunner {

struct Command {
    QStringList arguments;  // git's, without the program; file names in them as rawname keeps them
    double timeoutSeconds = 0;
};

// The runner program of the app's layout, empty when it is not there.
QString program();

// The runner's own arguments: git, then the limits.
QStringList arguments(const QString& git);

// A batch as the runner reads it, git as every command's first argument.
QByteArray request(const QString& git, const QList<Command>& commands);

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
// The whole records at the start of bytes, in order, and how many bytes they took; parsing stops at the
// first that is not well formed or names no command below count.
QList<Record> parse(const QByteArray& bytes, qsizetype count, qsizetype* used = nullptr);

// One started runner (in bubblewrap, whose arguments end with the runner and arguments()) and the batches
// given to it one after the other. Gone with the object: the whole process group is killed.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Throws FileError when executable cannot be started.
    void start(QString executable, QStringList arguments, QString directory, ChildEnvironment environment);

    // Each command's outcome as projectgit::run would give it: a ProjectResult with standard error apart,
    // WorkspaceError "命令执行超时。" at its timeout, FileError when git could not start, Cancelled. A command
    // the runner gave no record for (the runner or its confinement ended) has the launcher's exit and
    // standard error as its result; the session is then over. One batch at a time.
    QCoro::Task<QList<projectgit::Outcome>> run(QList<Command> commands, CancellationToken cancellation);

    // The runner still takes batches.
    bool isOpen() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace gitrunner
