#pragma once

#include "BridgeHome.h"
#include "ChildProcess.h"
#include "FrameIo.h"
#include "HostPrograms.h"
#include "UniqueFd.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace chromehost::test {

// Plays Chrome: starts the long-lived host with its standard input and output on pipes.
class FakeChrome {
public:
    struct Options {
        std::string program = hostProgram();
        std::string argument = kOrigin;
        bool closedBeforeStart = false; // the host's standard output has no reader from the start
    };

    explicit FakeChrome(const BridgeHome& home) : FakeChrome(home, Options{}) {}
    FakeChrome(const BridgeHome& home, Options options);

    // The next frame the host wrote, or nullopt on end of file, a bad frame or silence.
    std::optional<std::string> readFrame(int timeoutMs = kPatienceMs);
    bool write(std::string_view bytes);
    bool answer(std::string_view body) { return write(frame(body)); }
    // Chrome closes the port: the host's standard input ends.
    void closePort() { m_toHost.reset(); }
    // Chrome stops reading: writes to the host's standard output fail.
    void stopReading() { m_fromHost.reset(); }

    std::optional<int> finish(int timeoutMs = kPatienceMs) { return m_process->wait(timeoutMs); }
    void signal(int number) { m_process->signal(number); }
    // What the host wrote to standard error; read once it has ended.
    std::string errorOutput();

private:
    UniqueFd m_toHost;
    UniqueFd m_fromHost;
    UniqueFd m_errors;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace chromehost::test
