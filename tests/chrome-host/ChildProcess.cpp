/*
 * Starts a program with posix_spawn, waits for it with a time limit and keeps its wait status once
 * it is reaped. That stored status decides what the other calls may do: while it is empty the pid
 * still belongs to this child, so signalling it is allowed; once it is set the system may reuse
 * the pid, so no signal is sent. The free functions decode the status for the tests.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace chromehost::test {

namespace {

// The list points into the given strings, so they must outlive it; the closing null marks its end
// for posix_spawn.
std::vector<char*> pointers(const std::vector<std::string>& strings)
{
    std::vector<char*> list;
    for (const auto& s : strings)
        list.push_back(const_cast<char*>(s.c_str()));
    list.push_back(nullptr);
    return list;
}

void attach(posix_spawn_file_actions_t& actions, int from, int to)
{
    if (from >= 0)
        posix_spawn_file_actions_adddup2(&actions, from, to);
    else
        posix_spawn_file_actions_addopen(&actions, to, "/dev/null", O_RDWR, 0);
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, Streams streams)
{
    // A child that ends before reading its input makes writes to it fail instead of killing the caller.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    attach(actions, streams.in, STDIN_FILENO);
    attach(actions, streams.out, STDOUT_FILENO);
    attach(actions, streams.err, STDERR_FILENO);
    const int failed = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, pointers(argv).data(),
                                     pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + program);
}

ChildProcess::~ChildProcess()
{
    if (!m_status) {
        ::kill(m_pid, SIGKILL);
        wait(-1);
    }
}

std::optional<int> ChildProcess::wait(int timeoutMs)
{
    if (m_status)
        return m_status;
    // A pidfd becomes readable when the process ends, which lets poll apply the timeout; -1 waits
    // without limit.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (handle >= 0) {
        pollfd entry{handle, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&entry, 1, timeoutMs);
        while (ready < 0 && errno == EINTR);
        ::close(handle);
        // The child is still running and not reaped, so m_status stays empty and a later call can
        // wait again.
        if (ready == 0)
            return std::nullopt;
    }
    int status = 0;
    pid_t reaped;
    do
        reaped = ::waitpid(m_pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    if (reaped == m_pid)
        m_status = status;
    return m_status;
}

void ChildProcess::signal(int number)
{
    if (!m_status)
        ::kill(m_pid, number);
}

int exitCode(const std::optional<int>& status)
{
    // An empty status, from a child still running, also gives -1 and so never matches a real exit
    // code.
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

int endingSignal(const std::optional<int>& status)
{
    return status && WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
}

} // namespace chromehost::test
