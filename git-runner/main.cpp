// Runs several commands of one program side by side and frames what each left
// behind on standard output, in the order they end:
//
//   runner <program> <output limit> <error limit> <count> { <timeout ms> <argc> <argv...> } * count
//
// Each command starts in a process group of its own with standard input from
// /dev/null; of its standard output and standard error at most the limits are
// kept (the rest is read and dropped). A command still running, or whose
// output is still open, at its timeout is killed with its group. Each record:
//
//   <index> <end> <status> <output bytes> <output cut> <error bytes> <error cut>\n<output><error>
//
// end is x (exited, status its code), s (signalled, status the signal), t (timed
// out) or e (not started, status the errno).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Stream {
    int fd = -1;
    std::string kept;
    bool cut = false;
};

struct Command {
    long long timeoutMs = 0;
    std::vector<char*> argv;
    pid_t pid = -1;
    // Readable once the leader has exited; -1 where the kernel has none (then looked at every 2 ms).
    int exitFd = -1;
    Stream out;
    Stream err;
    long long deadline = 0;
    bool done = false;
};

long long nowMs()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return (long long)time.tv_sec * 1000 + time.tv_nsec / 1000000;
}

bool number(const char* text, long long max, long long& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno || *end || parsed < 0 || parsed > max)
        return false;
    value = parsed;
    return true;
}

bool writeAll(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool report(size_t index, char end, long long status, const Command& command)
{
    char header[160];
    const int length = std::snprintf(header, sizeof header, "%zu %c %lld %zu %d %zu %d\n", index, end, status,
                                     command.out.kept.size(), command.out.cut ? 1 : 0, command.err.kept.size(),
                                     command.err.cut ? 1 : 0);
    return writeAll(header, size_t(length)) && writeAll(command.out.kept.data(), command.out.kept.size()) &&
           writeAll(command.err.kept.data(), command.err.kept.size());
}

void closeStream(Stream& stream)
{
    if (stream.fd >= 0)
        close(stream.fd);
    stream.fd = -1;
}

// Reads what the pipe holds; false at its end.
bool drain(Stream& stream, size_t limit)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(stream.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return true;
        if (got <= 0)
            return false;
        const size_t room = limit > stream.kept.size() ? limit - stream.kept.size() : 0;
        if (size_t(got) > room)
            stream.cut = true;
        stream.kept.append(buffer, std::min(room, size_t(got)));
    }
}

int start(Command& command, const char* program)
{
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return errno;
    if (pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        close(out[0]);
        close(out[1]);
        return error;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int error = posix_spawn(&command.pid, program, &actions, &attributes, command.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    close(err[1]);
    if (error != 0) {
        close(out[0]);
        close(err[0]);
        command.pid = -1;
        return error;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    command.out.fd = out[0];
    command.err.fd = err[0];
    command.exitFd = int(syscall(SYS_pidfd_open, command.pid, 0));
    return 0;
}

// The record of a command whose leader ended with status.
bool ended(size_t index, Command& command, int status)
{
    command.done = true;
    if (command.exitFd >= 0)
        close(command.exitFd);
    if (WIFSIGNALED(status))
        return report(index, 's', WTERMSIG(status), command);
    return report(index, 'x', WEXITSTATUS(status), command);
}

// A command at its timeout: its group killed, its leader reaped.
bool timedOut(size_t index, Command& command)
{
    kill(-command.pid, SIGKILL);
    closeStream(command.out);
    closeStream(command.err);
    int status = 0;
    while (waitpid(command.pid, &status, 0) < 0 && errno == EINTR) {
    }
    command.done = true;
    if (command.exitFd >= 0)
        close(command.exitFd);
    return report(index, 't', 0, command);
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    long long outLimit = 0;
    long long errLimit = 0;
    long long count = 0;
    if (argc < 5 || argv[1][0] != '/' || !number(argv[2], INT_MAX, outLimit) || !number(argv[3], INT_MAX, errLimit) ||
        !number(argv[4], 1024, count)) {
        std::fputs("usage: runner <program> <output limit> <error limit> <count> {<timeout ms> <argc> <argv...>}...\n",
                   stderr);
        return 2;
    }
    const char* program = argv[1];
    std::vector<Command> commands(static_cast<size_t>(count));
    int next = 5;
    for (Command& command : commands) {
        long long arguments = 0;
        if (next + 1 >= argc || !number(argv[next], 24LL * 3600 * 1000, command.timeoutMs) ||
            !number(argv[next + 1], argc - next - 2, arguments) || arguments < 1) {
            std::fputs("runner: malformed command list\n", stderr);
            return 2;
        }
        next += 2;
        command.argv.assign(argv + next, argv + next + arguments);
        command.argv.push_back(nullptr);
        next += int(arguments);
    }
    if (next != argc) {
        std::fputs("runner: malformed command list\n", stderr);
        return 2;
    }

    const long long started = nowMs();
    for (size_t i = 0; i < commands.size(); ++i) {
        Command& command = commands[i];
        command.deadline = started + command.timeoutMs;
        if (const int error = start(command, program)) {
            command.done = true;
            if (!report(i, 'e', error, command))
                return 1;
        }
    }
    for (;;) {
        std::vector<pollfd> watched;
        std::vector<Stream*> streams;
        std::vector<size_t> owners;
        long long wait = -1;
        for (size_t i = 0; i < commands.size(); ++i) {
            Command& command = commands[i];
            if (command.done)
                continue;
            const long long left = command.deadline - nowMs();
            if (command.out.fd < 0 && command.err.fd < 0) {
                // Output ended: done once the leader has exited too.
                int status = 0;
                if (waitpid(command.pid, &status, WNOHANG) == command.pid) {
                    if (!ended(i, command, status))
                        return 1;
                    continue;
                }
            }
            if (left <= 0) {
                if (!timedOut(i, command))
                    return 1;
                continue;
            }
            wait = wait < 0 ? left : std::min(wait, left);
            if (command.out.fd < 0 && command.err.fd < 0) {
                if (command.exitFd >= 0) {
                    watched.push_back({command.exitFd, POLLIN, 0});
                    streams.push_back(nullptr);
                    owners.push_back(i);
                } else {
                    wait = std::min(wait, 2LL);
                }
            }
            for (Stream* stream : {&command.out, &command.err}) {
                if (stream->fd < 0)
                    continue;
                watched.push_back({stream->fd, POLLIN, 0});
                streams.push_back(stream);
                owners.push_back(i);
            }
        }
        if (wait < 0)
            break;
        const int ready = poll(watched.data(), watched.size(), int(std::min<long long>(wait, INT_MAX)));
        if (ready < 0 && errno != EINTR)
            return 1;
        for (size_t k = 0; ready > 0 && k < watched.size(); ++k) {
            if (!watched[k].revents || !streams[k])
                continue;
            Command& command = commands[owners[k]];
            const size_t limit = size_t(streams[k] == &command.out ? outLimit : errLimit);
            if (!drain(*streams[k], limit))
                closeStream(*streams[k]);
        }
    }
    return 0;
}
