// Runs batches of commands of one program, the commands of a batch side by
// side, and frames what each left behind on standard output in the order
// they end:
//
//   runner <program> <output limit> <error limit>
//
// Each batch comes on standard input as fields each ended by a zero byte:
// <count>, then for each command <timeout ms> <argc> <argv...>. The next
// batch is read once every record of one is out; the end of input ends the
// runner. Each command starts in a process group of its own with standard
// input from /dev/null; of its standard output and standard error at most the
// limits are kept (the rest is read and dropped). A command still running, or
// whose output is still open, at its timeout is killed with its group. Each
// record:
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

// The fields of standard input, one at a time.
class Input {
public:
    // The next field; false at the end of input or on a read error.
    bool field(std::string& out)
    {
        out.clear();
        for (;;) {
            if (m_at == m_size && !fill())
                return false;
            const char* begin = m_buffer + m_at;
            const void* zero = std::memchr(begin, 0, m_size - m_at);
            if (zero) {
                const size_t length = size_t(static_cast<const char*>(zero) - begin);
                out.append(begin, length);
                m_at += length + 1;
                return true;
            }
            out.append(begin, m_size - m_at);
            m_at = m_size;
            if (out.size() > 1 << 20)
                return false;
        }
    }

private:
    bool fill()
    {
        for (;;) {
            const ssize_t got = read(STDIN_FILENO, m_buffer, sizeof m_buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            m_at = 0;
            m_size = size_t(got);
            return true;
        }
    }
    char m_buffer[65536];
    size_t m_at = 0;
    size_t m_size = 0;
};

// The next batch; false at the end of input (ended) or when it is not well formed.
bool readBatch(Input& input, std::vector<std::string>& storage, std::vector<Command>& commands, bool& ended)
{
    std::string field;
    long long count = 0;
    ended = false;
    if (!input.field(field)) {
        ended = field.empty();
        return false;
    }
    if (!number(field.c_str(), 1024, count))
        return false;
    commands.assign(size_t(count), Command{});
    storage.clear();
    std::vector<std::vector<size_t>> places(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        long long arguments = 0;
        if (!input.field(field) || !number(field.c_str(), 24LL * 3600 * 1000, commands[i].timeoutMs))
            return false;
        if (!input.field(field) || !number(field.c_str(), 4096, arguments) || arguments < 1)
            return false;
        for (long long k = 0; k < arguments; ++k) {
            if (!input.field(field))
                return false;
            places[i].push_back(storage.size());
            storage.push_back(field);
        }
    }
    for (size_t i = 0; i < commands.size(); ++i) {
        for (const size_t place : places[i])
            commands[i].argv.push_back(storage[place].data());
        commands[i].argv.push_back(nullptr);
    }
    return true;
}

// Runs one batch to its last record; false when standard output is gone.
bool runBatch(std::vector<Command>& commands, const char* program, long long outLimit, long long errLimit)
{
    const long long started = nowMs();
    for (size_t i = 0; i < commands.size(); ++i) {
        Command& command = commands[i];
        command.deadline = started + command.timeoutMs;
        if (const int error = start(command, program)) {
            command.done = true;
            if (!report(i, 'e', error, command))
                return false;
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
                        return false;
                    continue;
                }
            }
            if (left <= 0) {
                if (!timedOut(i, command))
                    return false;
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
            return true;
        const int ready = poll(watched.data(), watched.size(), int(std::min<long long>(wait, INT_MAX)));
        if (ready < 0 && errno != EINTR)
            return false;
        for (size_t k = 0; ready > 0 && k < watched.size(); ++k) {
            if (!watched[k].revents || !streams[k])
                continue;
            Command& command = commands[owners[k]];
            const size_t limit = size_t(streams[k] == &command.out ? outLimit : errLimit);
            if (!drain(*streams[k], limit))
                closeStream(*streams[k]);
        }
    }
}

// As the confinement's first process: what a batch's commands left running
// ends with the batch, and every orphan is reaped, before the next batch.
void endLeftovers()
{
    if (getpid() != 1)
        return;
    kill(-1, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    long long outLimit = 0;
    long long errLimit = 0;
    if (argc != 4 || argv[1][0] != '/' || !number(argv[2], INT_MAX, outLimit) || !number(argv[3], INT_MAX, errLimit)) {
        std::fputs("usage: runner <program> <output limit> <error limit>, the batches on standard input\n", stderr);
        return 2;
    }
    Input input;
    std::vector<std::string> storage;
    std::vector<Command> commands;
    for (;;) {
        bool ended = false;
        if (!readBatch(input, storage, commands, ended)) {
            if (ended)
                return 0;
            std::fputs("runner: malformed batch\n", stderr);
            return 2;
        }
        if (!runBatch(commands, argv[1], outLimit, errLimit))
            return 1;
        endLeftovers();
    }
}
