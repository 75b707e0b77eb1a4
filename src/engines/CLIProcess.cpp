/*
 * Runs an engine program to its end, or a shared server until the line handler says the turn is
 * done. Callbacks for output, exit, cancellation and timeout record what happened in a shared
 * State and wake its Gate. The coroutine then looks at everything again: it writes a piece of
 * input, handles what has arrived, checks for the end, and sleeps only if neither writing nor
 * reading got anywhere. Success and failure both pass through the same cleanup, which stops a
 * one-shot child but leaves a server running.
 */
#include "engines/CLIProcess.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/IcuRegex.h"
#include "base/MainThread.h"
#include "base/Text.h"
#include "provider/ConnectionError.h"

#include <QDir>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <coroutine>
#include <unistd.h>

namespace CLIProcess {

namespace {

// Most bytes written per look, so output is read between the pieces of a long prompt. An input of
// 40000 bytes can go out as 16384, 16384 and 7232.
constexpr qsizetype kWriteChunk = 16384;

// Wakes the run when anything it waits for happens; the run looks at everything again.
struct Gate {
    std::coroutine_handle<> waiter;
    bool signalled = false;

    // The flag is set even with no waiter, so an event that comes while the run is busy is not
    // lost. The waiter is cleared before it is resumed, so a second notify cannot schedule the
    // same handle again.
    void notify()
    {
        signalled = true;
        if (waiter) {
            const auto handle = waiter;
            waiter = {};
            resumeSoon(handle);
        }
    }

    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return gate->signalled; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiter = handle; }
        // Clearing the flag here merges several events into one wake-up, which is enough because
        // the run checks all of State each time.
        void await_resume() const noexcept { gate->signalled = false; }
    };
    Awaiter wait() { return {this}; }
};

// Owned by the run. Callbacks hold it weakly, so one that fires after the run has ended finds
// nothing and does nothing.
struct State {
    Gate gate;
    QByteArray incoming;
    bool outputEnded = false;
    bool exited = false;
    bool timedOut = false;
    bool cancelled = false;
};

// Writing to a pipe whose reader has gone raises SIGPIPE, which by default ends the whole
// application. When it is ignored, write returns -1 and the run reports an ordinary error. The
// static makes this happen once per process.
void ignoreBrokenPipes()
{
    static const bool done = [] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        return ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }();
    Q_UNUSED(done);
}

// Follows the shell convention: exit code 3 gives 3, death by signal 9 gives 137.
int statusOf(const ChildProcess& process)
{
    const int code = process.exitStatus().value_or(0);
    return process.endedBySignal() ? 128 + code : code;
}

// The version is the first dotted number within the first 128 bytes, so "tool 1.2.3 (x)" gives
// "1.2.3". With no output at all the result keeps its defaults, which differs from a catalog that
// was read.
Result captured(const Run& run, const QByteArray& kept, bool keptAny)
{
    Result result;
    if (!keptAny)
        return result;
    static const IcuRegex version(QStringLiteral("\\d+\\.\\d+(?:\\.\\d+)?"));
    const QString head = QString::fromUtf8(kept.left(128));
    if (const auto match = version.firstMatch(head))
        result.version = match->captured(head);
    if (run.capturePrefix) {
        const QString trimmed = text::trimmed(QString::fromUtf8(kept));
        // Only an absolute path is accepted, so an error message printed in its place is not taken
        // for a prefix.
        if (trimmed.startsWith(QLatin1Char('/')))
            result.prefix = trimmed;
    }
    if (run.captureCatalog)
        result.catalog = QString::fromUtf8(kept);
    return result;
}

}  // namespace

// Parameters are taken by value because the coroutine outlives the call expression and uses them
// after each suspension.
QCoro::Task<Result> run(EngineLocations locations, Run run, CancellationToken token)
{
    ignoreBrokenPipes();
    token.throwIfCancelled();
    const bool isServer = bool(run.server);
    std::shared_ptr<CLIChild> child = isServer ? run.server : std::make_shared<CLIChild>();
    auto state = std::make_shared<State>();
    std::unique_ptr<QSocketNotifier> writable;
    Clock& clock = Clock::current();
    Clock::TimerId deadline = 0;
    CancellationToken::Registration onCancel;
    QList<QMetaObject::Connection> connections;

    // Can run twice, when the cancellation check after a successful run throws, so each step must
    // bear repeating. A server keeps its process but loses this run's handler, and its reading is
    // paused so that later output waits for the next run.
    const auto cleanup = [&] {
        clock.cancel(deadline);
        for (const auto& connection : connections)
            QObject::disconnect(connection);
        writable.reset();
        if (ChildProcess* process = child->process()) {
            process->setOutputHandler({});
            process->setReadingPaused(true);
        }
        if (!isServer)
            child->stop();
    };

    try {
        // A server that is still alive is reused as it is; one that has ended is started again
        // here.
        if (!child->isRunning()) {
            const EngineLocations::Command command = locations.command(run.executable, run.arguments);
            child->start(locations, command.program, command.arguments, run.home, run.directory.value_or(QDir::tempPath()), run.proxy,
                         run.executable, isServer);
        }
        ChildProcess* process = child->process();
        const std::weak_ptr<State> weak = state;
        process->setOutputHandler([weak, process](QByteArrayView chunk) {
            if (auto s = weak.lock()) {
                s->incoming.append(chunk.data(), chunk.size());
                // Pausing after each chunk keeps a fast program from filling memory while the run
                // is busy with earlier lines. The loop resumes reading when it has dealt with the
                // chunk.
                process->setReadingPaused(true);
                s->gate.notify();
            }
        });
        connections << QObject::connect(process, &ChildProcess::outputClosed, [weak] {
            if (auto s = weak.lock()) {
                s->outputEnded = true;
                s->gate.notify();
            }
        });
        connections << QObject::connect(process, &ChildProcess::exited, [weak] {
            if (auto s = weak.lock()) {
                s->exited = true;
                s->gate.notify();
            }
        });
        onCancel = token.onCancel([weak, child] {
            // The group goes at once, also a server's; the run notices at its next look.
            if (ChildProcess* p = child->process())
                p->signalGroup(SIGKILL);
            if (auto s = weak.lock()) {
                s->cancelled = true;
                s->gate.notify();
            }
        });
        // The timeout is in seconds and the clock takes milliseconds: 1.5 becomes 1500.
        deadline = clock.schedule(qint64(run.timeout * 1000.0), [weak] {
            if (auto s = weak.lock()) {
                s->timedOut = true;
                s->gate.notify();
            }
        });

        // With nothing to send, input is closed at once so a program that reads to end of file
        // does not wait forever. Empty input stays open for an interactive run, whose line handler
        // may produce packets later.
        if (!run.input || (run.input->isEmpty() && !run.interactive)) {
            if (!process->closeInput())
                throw FileError(QStringLiteral("关闭"), run.executable, errno);
        }
        QByteArray pending = run.input.value_or(QByteArray());
        qsizetype written = 0;
        const qint64 cap = run.input ? kInputCap : kProbeCap;
        qint64 total = 0;
        bool denied = false;
        bool finishedByDone = false;
        QByteArray partial;
        QByteArray kept;
        bool keptAny = false;
        const bool keep = run.captureVersion || run.capturePrefix || run.captureCatalog;

        // Bytes that followed the end of the last run come before anything still in the pipe.
        // Reading therefore stays paused until the loop has handled them.
        if (isServer && !child->remainder.isEmpty()) {
            state->incoming = child->remainder;
            child->remainder.clear();
        }
        if (state->incoming.isEmpty())
            process->setReadingPaused(false);

        for (;;) {
            if (state->timedOut)
                throw WorkspaceError(QStringLiteral("本机引擎执行超时。"));
            bool progress = false;

            // Write step.
            if (written < pending.size()) {
                const int fd = process->inputFd();
                const qsizetype count = std::min(kWriteChunk, pending.size() - written);
                const ssize_t n = fd >= 0 ? ::write(fd, pending.constData() + written, size_t(count)) : -1;
                if (n > 0) {
                    written += n;
                    progress = true;
                    // A non-interactive program learns from the closed pipe that its input is
                    // complete. A refusal is thrown only now, after its last byte has been
                    // written.
                    if (written == pending.size()) {
                        if (!run.interactive && !process->closeInput())
                            throw FileError(QStringLiteral("关闭"), run.executable, errno);
                        pending.clear();
                        written = 0;
                        if (denied)
                            throw WorkspaceError(QStringLiteral("引擎请求了原生工具权限，已拒绝并停止。"));
                    }
                } else if (fd < 0 || (errno != EAGAIN && errno != EINTR)) {
                    throw WorkspaceError(QStringLiteral("引擎未能接收完整请求。"));
                } else if (!writable) {
                    writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
                    QObject::connect(writable.get(), &QSocketNotifier::activated, [weak, w = writable.get()] {
                        // A writable pipe would keep firing this notifier, so it turns itself off
                        // after one event and is enabled again only when a write next blocks.
                        w->setEnabled(false);
                        if (auto s = weak.lock())
                            s->gate.notify();
                    });
                } else {
                    writable->setEnabled(true);
                }
            }

            // Read step: everything that arrived since the last look is one chunk.
            if (!state->incoming.isEmpty()) {
                progress = true;
                const QByteArray chunk = std::exchange(state->incoming, QByteArray());
                total += chunk.size();
                // Counts all output of this run, including a server's remainder. Reaching the cap
                // exactly is still allowed.
                if (total > cap)
                    throw WorkspaceError(QStringLiteral("引擎返回内容过大。"));
                if (run.line) {
                    qsizetype from = 0;
                    for (;;) {
                        const qsizetype newline = chunk.indexOf('\n', from);
                        if (newline < 0) {
                            // The unfinished line is kept as bytes and decoded only when whole, so
                            // a UTF-8 character split between two chunks survives.
                            partial.append(chunk.constData() + from, chunk.size() - from);
                            break;
                        }
                        partial.append(chunk.constData() + from, newline - from);
                        from = newline + 1;
                        if (partial.isEmpty())
                            continue;
                        const QString line = QString::fromUtf8(partial);
                        partial.clear();
                        const CLIExchange answer = co_await run.line(line);
                        if (answer.done) {
                            // A server's unread bytes belong to its next run: first the rest of
                            // this chunk, then whatever arrived while the handler was suspended.
                            // The answer's data is not written.
                            if (isServer)
                                child->remainder = chunk.mid(from) + std::exchange(state->incoming, QByteArray());
                            finishedByDone = true;
                            break;
                        }
                        if (!answer.data.isEmpty()) {
                            // Packets are added behind a write still in progress, so they go out
                            // whole and in order.
                            if (written == 0 && pending.isEmpty())
                                pending = answer.data;
                            else
                                pending.append(answer.data);
                        }
                        if (answer.denied) {
                            denied = true;
                            // No further line of this chunk is handled. The loop goes on so the
                            // write step can deliver the refusal, and then throws there.
                            partial = chunk.mid(from);
                            // Nothing left to write: the refusal is complete already.
                            if (written >= pending.size())
                                throw WorkspaceError(QStringLiteral("引擎请求了原生工具权限，已拒绝并停止。"));
                            break;
                        }
                    }
                    if (finishedByDone)
                        break;
                } else if (keep) {
                    kept.append(chunk);
                    keptAny = true;
                }
                if (!state->outputEnded)
                    process->setReadingPaused(false);
            }

            // A server's output must not end in the middle of a run. For other programs both the
            // end of output and the exit are needed, since the status is read afterwards;
            // isRunning catches an exit whose signal has not arrived yet.
            if (state->outputEnded && state->incoming.isEmpty()) {
                if (isServer)
                    throw ConnectionError::interruptedStream();
                if (!state->exited && !process->isRunning())
                    state->exited = true;
                if (state->exited)
                    break;
            }
            if (state->cancelled || token.isCancelled())
                throw Cancelled();
            // Sleeps only when nothing moved. An event that came during this look has left the
            // gate signalled, so the wait then returns at once.
            if (!progress)
                co_await state->gate.wait();
        }

        Result result;
        if (!finishedByDone) {
            // The program ended without taking all its input, so its output cannot be trusted as
            // an answer to the whole request.
            if (written < pending.size())
                throw WorkspaceError(QStringLiteral("引擎未能接收完整请求。"));
            // The last line may lack a newline. Its answer is dropped because the program has
            // ended and can receive nothing.
            if (run.line && !partial.isEmpty())
                (void)co_await run.line(QString::fromUtf8(partial));
            result = captured(run, kept, keptAny);
            // Must be read before cleanup, which destroys the process of a one-shot child.
            result.status = statusOf(*process);
        }
        cleanup();
        // A cancellation that arrived too late for the loop still wins over a finished result.
        token.throwIfCancelled();
        co_return result;
    } catch (...) {
        // The exception is held while cleanup runs and then passed on unchanged, so callers see
        // the original error type.
        const std::exception_ptr failure = std::current_exception();
        cleanup();
        std::rethrow_exception(failure);
    }
}

}  // namespace CLIProcess
