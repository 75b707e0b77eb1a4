/*
 * Runs a child process, gathers its output under fixed limits and turns it into a ProjectResult.
 * run, runApart and runNaming differ only in the options they pass to runChild, which does the
 * work: handlers fill KeptBytes as chunks arrive, the timer and the cancellation token share one
 * stop function, and resultOf decodes what was kept once the child has finished. A stopped run
 * ends in an exception, so a non-zero status in a result is the caller's to judge.
 */
#include "projects/process/ProjectProcess.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "platform/AppPaths.h"
#include "platform/GitCommand.h"
#include "trace/TerminalOutputBuffer.h"

#include <QByteArrayView>
#include <QStringList>

#include <cmath>
#include <csignal>
#include <limits>

namespace ProjectProcess {

ChildEnvironment environment(const QString& executable, const ChildEnvironment& inherited, const QString& home)
{
    ChildEnvironment env = inherited;
    // The order decides which program of a name is found first: the two fixed folders come before
    // the inherited PATH, those under home after it. An inherited "/a:/b" therefore stands third,
    // ahead of home's ".local/bin".
    const QStringList path{
        QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/usr/local/bin"),
        inherited.contains(QStringLiteral("PATH")) ? inherited.value(QStringLiteral("PATH")) : QStringLiteral("/usr/bin:/bin"),
        home + QStringLiteral("/.local/node/bin"),
        home + QStringLiteral("/.volta/bin"),
        home + QStringLiteral("/.local/bin"),
    };
    env.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    env.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    // The whole path is compared, so a git installed elsewhere keeps the inherited locale.
    // LC_ALL=C keeps git's messages untranslated.
    if (executable == gitcommand::executable()) {
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env = gitcommand::environment(std::move(env));
    }
    return env;
}

ChildEnvironment environment(const QString& executable)
{
    return environment(executable, currentEnvironment(), apppaths::home());
}

namespace {

const QString kCutMarker = QStringLiteral("\n（其余输出已截断）");

// The parameters are taken by value because they must live in the coroutine's frame; references
// could dangle after the first suspension.
QCoro::Task<ProjectResult> runChild(QString executable, QStringList arguments, QString directory, double timeoutSeconds,
                                    bool captureTerminalTail, std::optional<ChildEnvironment> environment,
                                    CancellationToken cancellation, bool separateErrors, bool rawNames = false)
{
    // Checked before the child exists, so a run cancelled beforehand starts nothing.
    cancellation.throwIfCancelled();

    KeptBytes kept;
    TerminalOutputBuffer tail;
    ChildProcess child;
    child.setOutputHandler([&](QByteArrayView chunk) {
        // The tail gets every chunk, also after kept is full, so it can show the end of an output
        // whose text was cut long before.
        if (captureTerminalTail)
            tail.append(chunk);
        kept.append(chunk, kMaxOutputBytes);
    });
    KeptBytes errors;
    child.setErrorHandler([&](QByteArrayView chunk) { errors.append(chunk, kMaxErrorBytes); });
    ChildProcess::Launch launch{executable, arguments, directory,
                                environment ? *environment : ProjectProcess::environment(executable), separateErrors};
    launch.rawNames = rawNames;
    child.start(launch);

    // Stopping kills the whole group, also when the leader has exited and a
    // descendant still holds the pipe; the leader stays unreaped till then, so
    // its group id cannot belong to anyone else.
    bool stopped = false;
    auto stop = [&] {
        // A child that finished while its waiter was still to be resumed is not stopped.
        if (stopped || (child.exitStatus() && child.outputEnded()))
            return;
        stopped = true;
        child.signalGroup(SIGKILL);
        child.closeOutput();
    };
    Clock& clock = Clock::current();
    // Rounded up so that a short limit does not become zero: 0.0015 s gives 2 ms. A negative limit
    // counts as 0, and a huge one is held at the largest int, about 24 days.
    const double ms = std::ceil(std::max(0.0, timeoutSeconds) * 1000.0);
    const qint64 delay = ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : qint64(ms);
    const Clock::TimerId deadline = clock.schedule(delay, stop);
    CancellationToken::Registration onCancel = cancellation.onCancel(stop);

    co_await child.waitFinished();
    // The timer and the registration are dropped as soon as the child is done, since stop refers
    // to locals of this frame and must not be called after it is gone.
    clock.cancel(deadline);
    onCancel.reset();

    if (stopped) {
        // Cancellation is asked first, so a run that timed out and was also cancelled by now
        // reports Cancelled.
        if (cancellation.isCancelled())
            throw Cancelled();
        throw WorkspaceError(QStringLiteral("命令执行超时。"));
    }

    ProjectResult result = resultOf(child.exitStatus().value_or(-1), kept.bytes, kept.cut, errors.bytes, errors.cut);
    if (captureTerminalTail)
        result.terminalTail = tail.preview();
    co_return result;
}

}  // namespace

void KeptBytes::append(QByteArrayView chunk, qsizetype limit)
{
    // With a limit of 10 and 8 bytes held, a chunk of 5 adds 2 and sets cut, while a chunk of 2
    // fills the buffer exactly and leaves cut alone. Once full, further chunks only set cut.
    const qsizetype room = limit - bytes.size();
    if (room < chunk.size())
        cut = true;
    if (room > 0)
        bytes.append(chunk.first(std::min(room, chunk.size())));
}

ProjectResult resultOf(qint32 status, const QByteArray& output, bool outputCut, const QByteArray& errors,
                       bool errorsCut)
{
    ProjectResult result;
    result.status = status;
    result.output = QString::fromUtf8(output);
    if (outputCut)
        result.output += kCutMarker;
    result.errors = QString::fromUtf8(errors);
    if (errorsCut)
        result.errors += kCutMarker;
    // Judged on the kept bytes: the limit may split a multi-byte character, so a cut output can
    // give false although the child wrote valid text.
    result.isValidUTF8 = QByteArrayView(output).isValidUtf8();
    result.bytes = output;
    // Speaks of output alone; errors that were cut show it only by their marker.
    result.truncated = outputCut;
    return result;
}

QCoro::Task<ProjectResult> run(QString executable, QStringList arguments, QString directory, double timeoutSeconds,
                               bool captureTerminalTail, std::optional<ChildEnvironment> environment,
                               CancellationToken cancellation)
{
    return runChild(std::move(executable), std::move(arguments), std::move(directory), timeoutSeconds,
                    captureTerminalTail, std::move(environment), std::move(cancellation), false);
}

QCoro::Task<ProjectResult> runApart(QString executable, QStringList arguments, QString directory, double timeoutSeconds,
                                    CancellationToken cancellation)
{
    return runChild(std::move(executable), std::move(arguments), std::move(directory), timeoutSeconds, false,
                    std::nullopt, std::move(cancellation), true);
}

QCoro::Task<ProjectResult> runApart(QString executable, QStringList arguments, QString directory, double timeoutSeconds,
                                    ChildEnvironment environment, CancellationToken cancellation)
{
    return runChild(std::move(executable), std::move(arguments), std::move(directory), timeoutSeconds, false,
                    std::move(environment), std::move(cancellation), true);
}

// The one entry that sets rawNames; the others leave it false.
QCoro::Task<ProjectResult> runNaming(QString executable, QStringList arguments, QString directory, double timeoutSeconds,
                                     bool separateErrors, std::optional<ChildEnvironment> environment,
                                     CancellationToken cancellation)
{
    return runChild(std::move(executable), std::move(arguments), std::move(directory), timeoutSeconds, false,
                    std::move(environment), std::move(cancellation), separateErrors, true);
}

}  // namespace ProjectProcess
