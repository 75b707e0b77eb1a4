#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace chromehost::test {

// A started program with a chosen environment and standard streams (-1: the null device).
class ChildProcess {
public:
    struct Streams {
        int in = -1;
        int out = -1;
        int err = -1;
    };

    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, Streams streams);
    ~ChildProcess(); // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The wait status, or nullopt when the child is still running after `timeoutMs`.
    std::optional<int> wait(int timeoutMs);
    void signal(int number);

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The exit code, or -1 when the child did not exit normally.
int exitCode(const std::optional<int>& status);
// The terminating signal, or 0.
int endingSignal(const std::optional<int>& status);

} // namespace chromehost::test
