/*
 * Learns the PATH that the user's shells set up by running them and reading what they print.
 * readShells starts every shell, polls their pipes together until both markers have come or the
 * deadline passes, and returns the distinct entry lists. started() runs it on a pool thread and
 * keeps the future in State, under a lock; start, ready, folders and searchPaths all go through
 * it, so whichever comes first begins the read and the rest share its result. readAgain drops that
 * future. parseEntries and parse only work on the text they are given.
 */
#include "platform/ShellPath.h"

#include "platform/ChildProcess.h"

#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QFile>
#include <QFuture>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace shellpath {

namespace {

// More than any PATH: a shell that prints past it is not read further.
constexpr qsizetype kOutputCap = 256 * 1024;

// An empty `reading` means no read has begun. The lock covers both that check and the assignment,
// so two threads cannot start two reads.
struct State {
    std::mutex lock;
    std::optional<QFuture<QList<QStringList>>> reading;
};

State& state()
{
    static State shared;
    return shared;
}

// The account's shells: the passwd entry's first, then $SHELL when it names another.
QList<QByteArray> shells(const ChildEnvironment& environment)
{
    QList<QByteArray> out;
    // Takes an absolute, executable path once. The names skipped are programs set as a shell to
    // refuse logins: they would exit without running the command.
    const auto add = [&](const QByteArray& shell) {
        const QByteArray name = shell.mid(shell.lastIndexOf('/') + 1);
        if (!shell.startsWith('/') || out.contains(shell) || name == "nologin" || name == "false" || name == "true" ||
            ::access(shell.constData(), X_OK) != 0)
            return;
        out.append(shell);
    };
    passwd entry {};
    passwd* found = nullptr;
    // The strings of the passwd entry point into this buffer, so it has to live until pw_shell has
    // been copied.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell)
        add(QByteArray(found->pw_shell));
    add(QFile::encodeName(environment.value(QStringLiteral("SHELL"))));
    return out;
}

// One running shell. `fd` is the read end of its output pipe, open until `done` is set; `pid`
// still has to be waited for after that.
struct Child {
    pid_t pid = -1;
    int fd = -1;
    QByteArray output;
    bool done = false;
};

// On failure the returned child has pid -1 and owns nothing; on success the caller must close fd
// and wait for pid. The parent's copy of the write end is closed right after the spawn, since the
// pipe reports its end only when no writer is left.
Child spawn(const QByteArray& shell, const QList<QByteArray>& flags, const QByteArray& command, const std::vector<QByteArray>& environment)
{
    Child child;
    int fds[2];
    // Close-on-exec keeps this pipe out of the other shells, which would otherwise hold its write
    // end open.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A start-up file that asks for input reads an end of file at once instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The actions run in the order they were added: the pipe must be duplicated onto 1 before
    // everything from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    // A session of its own: no terminal an interactive shell could take over.
    initSessionLeader(attributes);
    std::vector<char*> argv{const_cast<char*>(shell.constData())};
    for (const QByteArray& flag : flags)
        argv.push_back(const_cast<char*>(flag.constData()));
    argv.push_back(const_cast<char*>("-c"));
    argv.push_back(const_cast<char*>(command.constData()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const QByteArray& variable : environment)
        envp.push_back(const_cast<char*>(variable.constData()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, shell.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return child;
    }
    child.pid = pid;
    child.fd = fds[0];
    return child;
}

// Runs on the pool thread. The shells run side by side, so one deadline covers them all: two
// shells with two sets of flags make four children.
QList<QStringList> readShells(const ChildEnvironment& environment)
{
    std::vector<QByteArray> variables;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        variables.push_back(QFile::encodeName(it.key()) + '=' + QFile::encodeName(it.value()));
    // A marker no start-up file can know, around what the shell itself says.
    const QByteArray marker = "tamsel-path-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    // With marker M the output looks like "welcome M/usr/bin:/bin\nM". printenv gives the
    // exported, colon-separated text whatever syntax the shell has for its own variables.
    const QByteArray command = "printf '%s' '" + marker + "'; printenv PATH; printf '%s' '" + marker + "'";
    std::vector<Child> children;
    for (const QByteArray& shell : shells(environment)) {
        for (const QList<QByteArray>& flags : {QList<QByteArray>{"-l", "-i"}, QList<QByteArray>{"-i"}}) {
            Child child = spawn(shell, flags, command, variables);
            if (child.pid > 0)
                children.push_back(std::move(child));
        }
    }
    const QDeadlineTimer deadline(kDeadlineMs);
    // Called once for each child and before its waitpid, so the pid cannot have passed to another
    // process. The negative pid names the process group, which the shell leads because it began a
    // session.
    const auto finish = [](Child& child) {
        child.done = true;
        ::close(child.fd);
        child.fd = -1;
        // What the start-up files left running in the shell's group goes with it.
        ::kill(-child.pid, SIGKILL);
    };
    // Both vectors are rebuilt each round and share their indexes. The owners point into
    // `children`, which must not grow in this loop.
    for (;;) {
        std::vector<pollfd> watched;
        std::vector<Child*> owners;
        for (Child& child : children) {
            if (!child.done) {
                watched.push_back({child.fd, POLLIN, 0});
                owners.push_back(&child);
            }
        }
        if (watched.empty() || deadline.hasExpired())
            break;
        // Waits at least 1 ms, even if the deadline passes just after the check above. A timeout
        // or an interruption leaves every revents at 0, so nothing is read and the loop checks the
        // deadline again.
        const int ready = ::poll(watched.data(), nfds_t(watched.size()), int(std::max<qint64>(1, deadline.remainingTime())));
        if (ready < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < watched.size(); ++i) {
            if (!watched[i].revents)
                continue;
            Child& child = *owners[i];
            char chunk[4096];
            const ssize_t got = ::read(child.fd, chunk, sizeof chunk);
            if (got > 0)
                child.output.append(chunk, got);
            // The second marker ends the read without waiting for the end of file, which a
            // background process holding the pipe could delay. The whole output is searched, so a
            // marker split over two chunks is found.
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN) || child.output.size() > kOutputCap ||
                child.output.count(marker) >= 2)
                finish(child);
        }
    }
    QList<QStringList> out;
    // Shells that missed the deadline are ended here, and each child is waited for so that no
    // zombie stays. Output without both markers parses to nothing and is left out.
    for (Child& child : children) {
        if (!child.done)
            finish(child);
        int status = 0;
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        const QStringList entries = parseEntries(child.output, marker);
        if (!entries.isEmpty() && !out.contains(entries))
            out.append(entries);
    }
    return out;
}

QFuture<QList<QStringList>> started()
{
    State& shared = state();
    const std::lock_guard guard(shared.lock);
    // The environment is taken on the calling thread. The caller gets a copy of the future and
    // waits on it after the lock is released.
    if (!shared.reading)
        shared.reading = QtConcurrent::run(readShells, currentEnvironment());
    return *shared.reading;
}

}  // namespace

void start()
{
    started();
}

QCoro::Task<> ready(CancellationToken cancellation)
{
    cancellation.throwIfCancelled();
    QFuture<QList<QStringList>> reading = started();
    if (!reading.isFinished())
        co_await reading;
    cancellation.throwIfCancelled();
}

// Merges the lists in shell order: "/a:/b" and "/b:.:/c" give /a, /b, /c.
QStringList folders()
{
    QStringList out;
    for (const QStringList& entries : started().result()) {
        for (const QString& folder : entries) {
            if (folder.startsWith(u'/') && !out.contains(folder))
                out.append(folder);
        }
    }
    return out;
}

QList<QStringList> searchPaths()
{
    return started().result();
}

// Only joins text and does not look whether a folder exists; home comes without a trailing slash.
QStringList userProgramFolders(const QString& home)
{
    QStringList out;
    for (const char* folder : {"/bin", "/.local/bin", "/go/bin", "/.cargo/bin", "/.deno/bin", "/.bun/bin", "/.volta/bin",
                               "/.local/node/bin", "/.npm-global/bin", "/.npm/bin", "/.yarn/bin", "/.config/yarn/global/node_modules/.bin",
                               "/.local/share/pnpm", "/.pyenv/bin", "/.pyenv/shims", "/.rbenv/bin", "/.rbenv/shims", "/.asdf/bin",
                               "/.asdf/shims", "/.local/share/mise/shims", "/.nix-profile/bin", "/.dotnet/tools", "/.composer/vendor/bin",
                               "/.config/composer/vendor/bin", "/.gem/bin", "/.nimble/bin", "/.ghcup/bin", "/.cabal/bin",
                               "/.juliaup/bin", "/.pixi/bin", "/.krew/bin", "/.elan/bin", "/.foundry/bin", "/.wasmtime/bin",
                               "/.sdkman/bin", "/.linuxbrew/bin", "/miniconda3/bin", "/anaconda3/bin", "/miniforge3/bin",
                               "/mambaforge/bin", "/perl5/bin"})
        out.append(home + QString::fromLatin1(folder));
    return out;
}

// With marker M, "hiM/usr/bin::binM" gives "/usr/bin", "." and "bin". Fewer than two markers give
// an empty list.
QStringList parseEntries(const QByteArray& output, const QByteArray& marker)
{
    const qsizetype begin = output.indexOf(marker);
    const qsizetype end = begin < 0 ? -1 : output.indexOf(marker, begin + marker.size());
    if (end < 0)
        return {};
    QByteArray path = output.mid(begin + marker.size(), end - begin - marker.size());
    if (path.endsWith('\n'))
        path.chop(1);
    QStringList out;
    // Splitting an empty text yields one empty entry, which would turn into ".".
    if (path.isEmpty())
        return out;
    for (const QByteArray& entry : path.split(':'))
        out.append(entry.isEmpty() ? QStringLiteral(".") : QFile::decodeName(entry));
    return out;
}

QStringList parse(const QByteArray& output, const QByteArray& marker)
{
    QStringList out;
    for (const QString& folder : parseEntries(output, marker)) {
        if (folder.startsWith(u'/') && !out.contains(folder))
            out.append(folder);
    }
    return out;
}

// False before the first read has begun as well as after it has ended.
bool reading()
{
    State& shared = state();
    const std::lock_guard guard(shared.lock);
    return shared.reading && !shared.reading->isFinished();
}

void readAgain()
{
    State& shared = state();
    const std::lock_guard guard(shared.lock);
    // Waiting first keeps two reads from running at once. The lock is held meanwhile, which cannot
    // deadlock because readShells never takes it.
    if (shared.reading)
        shared.reading->waitForFinished();
    shared.reading.reset();
}

}  // namespace shellpath
