// Owns one local server program and everything it starts:
//
//   keeper <program> <arguments...>
//
// The keeper is a child subreaper: a helper the server leaves in a process
// group or session of its own, or a daemon it forks, is the keeper's once its
// parent is gone. The server runs with the keeper's standard input, output
// and error (the keeper keeps no copy, so the output ends when the server's
// side closes) and environment. When the server exits, or the keeper gets
// SIGTERM, SIGINT or SIGHUP, or the app that started it ends, every process
// left under the keeper is killed and reaped, then the keeper exits: with the
// server's exit code, 128 + the signal that ended the server or the keeper,
// or 127 when the program could not be started.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The processes whose parent is this one, from /proc.
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char line[1024];
        const ssize_t n = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        line[n] = '\0';
        // "<pid> (<name>) <state> <ppid> ...": the name may hold anything but ends at the last ')'.
        const char* close = std::strrchr(line, ')');
        if (!close)
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            found.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return found;
}

void reapWaiting(pid_t server, int& serverStatus, bool& serverEnded)
{
    while (true) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            return;
        if (pid == server) {
            serverStatus = status;
            serverEnded = true;
        }
    }
}

// Kills and reaps everything under the keeper. Killing a process hands its
// own children to the keeper, so rounds go on until none is left.
void endAll(pid_t server, int& serverStatus, bool& serverEnded)
{
    for (int round = 0; round < 10'000; ++round) {
        const std::vector<pid_t> left = children();
        for (const pid_t pid : left) {
            ::kill(-pid, SIGKILL);  // the group it may lead
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, left.empty() ? WNOHANG : 0);
        if (pid == server) {
            serverStatus = status;
            serverEnded = true;
        }
        if (pid < 0 && errno == ECHILD)
            return;
        if (pid == 0 && left.empty())
            ::usleep(1000);  // a child that is not in /proc's list yet
    }
}

int exitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    sigset_t watched;
    sigemptyset(&watched);
    for (const int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&watched, sig);
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &watched, &previous);
    // Orphans below the keeper become its children; the app's end ends the keeper.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        return 126;
    const pid_t app = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != app)
        return 125;

    const pid_t server = ::fork();
    if (server < 0)
        return 126;
    if (server == 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::execv(argv[1], argv + 1);
        ::_exit(127);
    }
    // The server holds the streams; the keeper keeps none open.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd)
        if (null >= 0)
            ::dup2(null, fd);
    if (null > 2)
        ::close(null);

    int serverStatus = 0;
    bool serverEnded = false;
    int signalled = 0;
    while (!serverEnded && !signalled) {
        siginfo_t info{};
        const int sig = ::sigwaitinfo(&watched, &info);
        if (sig < 0)
            continue;
        if (sig == SIGCHLD)
            reapWaiting(server, serverStatus, serverEnded);
        else
            signalled = sig;
    }
    endAll(server, serverStatus, serverEnded);
    if (signalled)
        return 128 + signalled;
    return exitCode(serverStatus);
}
