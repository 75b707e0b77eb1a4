/*
 * Starts a program as the leader of its own session, reads its pipes through notifiers on the
 * event loop, and signals the end of the output and the leader's exit separately. The two can come
 * in either order; finished follows once the exit status is known and both read pipes are closed.
 * An ended leader stays a zombie until reap, which keeps its group id valid for signalGroup. start
 * comes first and once, and the waits return immediately when their event has already passed.
 */
#include "platform/ChildProcess.h"

#include "platform/ProcessHandles.h"

#include "base/Clock.h"
#include "base/RawName.h"
#include "base/FileError.h"
#include "base/OneShotWait.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

using processhandles::CStrings;
using processhandles::openPidFd;

namespace {

// Bytes read per chunk, and chunks per wake-up so a chatty child cannot starve the loop.
constexpr size_t kChunk = 8192;
// Together with kChunk this limits one call to 1 MiB (128 times 8192 bytes).
constexpr int kChunksPerWake = 128;
// The time a wake-up spends on the child's output before the loop goes on.
constexpr qint64 kWakeBudgetMs = 16;

// Resets the descriptor to -1, so a second call does nothing instead of closing a number since
// given to another file.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

ChildEnvironment currentEnvironment()
{
    ChildEnvironment env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray line(*entry);
        const auto eq = line.indexOf('=');
        // Entries without a name are skipped. Only the first '=' splits: A=b=c gives A the value
        // b=c.
        if (eq <= 0)
            continue;
        env.insert(QString::fromLocal8Bit(line.left(eq)), QString::fromLocal8Bit(line.mid(eq + 1)));
    }
    return env;
}

// Blocked and ignored signals would otherwise pass to the child through exec, the app's ignored
// SIGPIPE among them. The new session makes the child's pid its group id as well, which
// signalGroup relies on. The caller destroys the attributes.
void initSessionLeader(posix_spawnattr_t& attributes)
{
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

ChildProcess::ChildProcess(QObject* parent) : QObject(parent) {}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_reaped) {
        // A leader that ended on its own leaves its group alone; one still running goes with its group.
        if (!m_status)
            peekExit();
        if (!m_status)
            signalGroup(SIGKILL);
        // Blocks until the leader has ended, which is why one still running is killed first.
        reap();
    }
    // Notifiers go before the descriptors they watch.
    delete m_outputNotifier;
    delete m_errorNotifier;
    delete m_exitNotifier;
    closeFd(m_readFd);
    closeFd(m_errorFd);
    closeFd(m_pidFd);
    closeFd(m_writeFd);
}

// Prepares pipes, file actions and argument lists, spawns, then keeps only the parent's ends. On
// failure the pipes are closed, m_pid stays negative and a FileError carries the system's error
// number.
void ChildProcess::start(const Launch& launch)
{
    Q_ASSERT(m_pid < 0);
    int fds[2];
    // Close-on-exec keeps these ends out of other programs the app starts; the copies made by dup2
    // for the child do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw FileError(QStringLiteral("启动"), launch.program, errno);
    int errorFds[2] = {-1, -1};
    int inputFds[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* fd : {&fds[0], &fds[1], &errorFds[0], &errorFds[1], &inputFds[0], &inputFds[1]})
            closeFd(*fd);
    };
    if ((launch.separateErrors && ::pipe2(errorFds, O_CLOEXEC) != 0) ||
        (launch.inputPipe && ::pipe2(inputFds, O_CLOEXEC) != 0)) {
        // Saved first, since closing the descriptors may change errno.
        const int error = errno;
        closeAll();
        throw FileError(QStringLiteral("启动"), launch.program, error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (launch.inputPipe)
        posix_spawn_file_actions_adddup2(&actions, inputFds[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (launch.discardErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, launch.separateErrors ? errorFds[1] : fds[1], 2);
    // Has to follow the dup2 actions, whose source descriptors it closes. It also covers
    // descriptors opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Paths are names: a folder's or program's bytes that are not UTF-8 are given as they are.
    const QByteArray directory = rawname::encoded(launch.directory);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    posix_spawnattr_t attributes;
    initSessionLeader(attributes);

    const QByteArray program = rawname::encoded(launch.program);
    CStrings argv;
    argv.add(program);
    for (const auto& argument : launch.arguments)
        argv.add(launch.rawNames ? rawname::encoded(argument) : argument.toLocal8Bit());
    CStrings envp;
    const ChildEnvironment env = launch.environment ? *launch.environment : currentEnvironment();
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        envp.add(it.key().toLocal8Bit() + '=' + it.value().toLocal8Bit());

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.finish(), envp.finish());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While the parent held a write end itself, the pipes would never reach end of file.
    closeFd(fds[1]);
    closeFd(errorFds[1]);
    closeFd(inputFds[0]);
    if (rc != 0) {
        closeAll();
        // posix_spawn returns its error number instead of setting errno.
        throw FileError(QStringLiteral("启动"), launch.program, rc);
    }

    m_pid = pid;
    if (inputFds[1] >= 0) {
        m_writeFd = inputFds[1];
        ::fcntl(m_writeFd, F_SETFL, ::fcntl(m_writeFd, F_GETFL) | O_NONBLOCK);
    }
    // drain reads until EAGAIN; on a blocking descriptor that last read would stall the event
    // loop.
    m_readFd = fds[0];
    ::fcntl(m_readFd, F_SETFL, ::fcntl(m_readFd, F_GETFL) | O_NONBLOCK);
    m_outputNotifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    // Reading may have been paused before the start.
    m_outputNotifier->setEnabled(!m_readingPaused);
    connect(m_outputNotifier, &QSocketNotifier::activated, this, [this] { drain(kChunksPerWake, kWakeBudgetMs); });
    if (errorFds[0] >= 0) {
        m_errorFd = errorFds[0];
        ::fcntl(m_errorFd, F_SETFL, ::fcntl(m_errorFd, F_GETFL) | O_NONBLOCK);
        m_errorNotifier = new QSocketNotifier(m_errorFd, QSocketNotifier::Read, this);
        connect(m_errorNotifier, &QSocketNotifier::activated, this, [this] { drainErrors(kChunksPerWake, kWakeBudgetMs); });
    }

    // A pidfd becomes readable when its process ends; without one, a timer asks every 20 ms.
    m_pidFd = openPidFd(pid);
    if (m_pidFd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &ChildProcess::pollExit);
    } else {
        m_exitPoll = new QTimer(this);
        m_exitPoll->setInterval(20);
        connect(m_exitPoll, &QTimer::timeout, this, &ChildProcess::pollExit);
        m_exitPoll->start();
    }
}

// Writes all of data, suspending while the pipe is full; false means the input was closed or the
// write failed. The object must outlive the wait, because the loop reads m_writeFd again
// afterwards. Empty data gives true even without an input pipe.
QCoro::Task<bool> ChildProcess::writeInput(QByteArray data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        if (m_writeFd < 0)
            co_return false;
        // SIGPIPE is ignored: a reader that is gone shows as EPIPE.
        const ssize_t n = ::write(m_writeFd, data.constData() + written, size_t(data.size() - written));
        // A pipe may take only part of the data; the next write goes on behind it.
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The notifier's signal carries a private tag, so it is not awaited directly.
            OneShotWait<bool> writable;
            QSocketNotifier notifier(m_writeFd, QSocketNotifier::Write);
            QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&writable, &notifier] {
                notifier.setEnabled(false);
                writable.complete(true);
            });
            co_await writable.wait();
            continue;
        }
        co_return false;
    }
    co_return true;
}

// The negative id addresses the whole group, not just the leader. Once the leader is reaped the
// number may belong to a stranger, so nothing is sent.
void ChildProcess::signalGroup(int sig) const
{
    if (m_pid <= 0 || m_reaped)
        return;
    // ESRCH: every member is gone already.
    ::kill(-m_pid, sig);
}

bool ChildProcess::closeInput()
{
    if (m_writeFd < 0)
        return true;
    const int fd = m_writeFd;
    // Cleared before closing, and EINTR counts as closed: Linux releases the descriptor even then,
    // so a retry could close another file.
    m_writeFd = -1;
    return ::close(fd) == 0 || errno == EINTR;
}

// Unread output stays in the pipe while paused, so a child that keeps writing blocks once it is
// full. The flag also stops direct calls of drain, which the notifier alone would not.
void ChildProcess::setReadingPaused(bool paused)
{
    m_readingPaused = paused;
    if (m_outputNotifier)
        m_outputNotifier->setEnabled(!paused);
}

// Reads until the pipe is empty, ended or paused, or a limit is reached; whatever remains wakes
// the notifier again. A negative budget means no time limit, and the first read is made even when
// the budget is 0.
void ChildProcess::drain(int maxChunks, qint64 budgetMs)
{
    if (m_readFd < 0 || m_readingPaused)
        return;
    char buffer[kChunk];
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < maxChunks && (budgetMs < 0 || i == 0 || clock.elapsed() < budgetMs); ++i) {
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n > 0) {
            if (m_onOutput)
                m_onOutput(QByteArrayView(buffer, n));
            if (m_readFd < 0 || m_readingPaused)  // the handler closed or paused the output
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of file, or a read error that will not go away.
        endOutput();
        return;
    }
}

// The same loop for the separate error pipe, which pausing does not hold back.
void ChildProcess::drainErrors(int maxChunks, qint64 budgetMs)
{
    if (m_errorFd < 0)
        return;
    char buffer[kChunk];
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < maxChunks && (budgetMs < 0 || i == 0 || clock.elapsed() < budgetMs); ++i) {
        const ssize_t n = ::read(m_errorFd, buffer, sizeof buffer);
        if (n > 0) {
            if (m_onErrors)
                m_onErrors(QByteArrayView(buffer, n));
            if (m_errorFd < 0)
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        endErrors();
        return;
    }
}

void ChildProcess::readAvailable()
{
    drain(kChunksPerWake);
    drainErrors(kChunksPerWake);
}

// Takes what is waiting before closing, up to 128 chunks from each pipe. This ends the output even
// while a descendant of the leader still holds a write end.
void ChildProcess::closeOutput()
{
    drain(kChunksPerWake);
    drainErrors(kChunksPerWake);
    endOutput();
    endErrors();
}

// The notifier is switched off before its descriptor closes, and deleted later because this can
// run inside its own signal. Closing a pipe may be the last step finished waits for, hence the
// check.
void ChildProcess::endPipe(int& fd, QSocketNotifier*& notifier)
{
    if (fd < 0)
        return;
    if (notifier) {
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }
    closeFd(fd);
    checkFinished();
}

void ChildProcess::endErrors() { endPipe(m_errorFd, m_errorNotifier); }

// When the output is the last to end, endPipe emits finished before outputClosed follows here.
void ChildProcess::endOutput()
{
    if (m_readFd < 0)
        return;
    endPipe(m_readFd, m_outputNotifier);
    emit outputClosed();
}

// Records the exit status without reaping. info starts zeroed because si_pid stays 0 while the
// leader still runs.
bool ChildProcess::peekExit()
{
    siginfo_t info {};
    // WNOWAIT leaves the leader a zombie: its id cannot be reused while we may still signal the group.
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return false;
    // The exit code, or the signal number for a killed leader.
    m_status = info.si_status;
    m_signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    return true;
}

// Reached from the notifier or the timer; a status already recorded makes later calls return.
void ChildProcess::pollExit()
{
    if (m_pid <= 0 || m_status || !peekExit())
        return;
    if (m_exitNotifier) {
        m_exitNotifier->setEnabled(false);
        m_exitNotifier->deleteLater();
        m_exitNotifier = nullptr;
    }
    closeFd(m_pidFd);
    if (m_exitPoll) {
        m_exitPoll->stop();
        m_exitPoll->deleteLater();
        m_exitPoll = nullptr;
    }
    // Whatever the leader wrote last is in the pipe already.
    drain(kChunksPerWake);
    drainErrors(kChunksPerWake);
    // Pipes can still be open here, held by the leader's descendants; finished then waits for
    // them.
    emit exited();
    checkFinished();
}

void ChildProcess::checkFinished()
{
    if (m_finishedEmitted || !m_status || m_readFd >= 0 || m_errorFd >= 0)
        return;
    // Set before the signal, so a handler that leads back here cannot emit it twice.
    m_finishedEmitted = true;
    emit finished();
}

// Blocks until the leader has ended. A status found by peekExit is kept; otherwise it is worked
// out here: exit code 3 gives 3, death by SIGKILL gives 9 with m_signalled set.
void ChildProcess::reap()
{
    if (m_pid <= 0 || m_reaped)
        return;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
    if (!m_status) {
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : status;
        m_signalled = WIFSIGNALED(status);
    }
}

// The status is checked first because exited is emitted once: awaiting it afterwards would never
// resume.
QCoro::Task<> ChildProcess::waitExited()
{
    if (m_pid <= 0 || m_status)
        co_return;
    co_await qCoro(this, &ChildProcess::exited);
}

// Can last longer than waitExited, as long as a descendant keeps a pipe open.
QCoro::Task<> ChildProcess::waitFinished()
{
    if (m_pid <= 0 || m_finishedEmitted)
        co_return;
    co_await qCoro(this, &ChildProcess::finished);
}

// True when the leader has exited or none was started, false when ms pass first. The signal and
// the timer share one wait, and both are withdrawn once it is decided.
QCoro::Task<bool> ChildProcess::waitExited(qint64 ms)
{
    if (m_pid <= 0 || m_status)
        co_return true;
    OneShotWait<bool> wait;
    const auto connection = connect(this, &ChildProcess::exited, this, [wait]() mutable { wait.complete(true); });
    Clock& clock = Clock::current();
    const Clock::TimerId timer = clock.schedule(ms, [wait]() mutable { wait.complete(false); });
    const bool exited = co_await wait.wait();
    disconnect(connection);
    clock.cancel(timer);
    co_return exited;
}
