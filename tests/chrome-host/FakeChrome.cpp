/*
 * Starts the host on three pipes and keeps the opposite ends, through which a test exchanges
 * frames with it as the browser would. The ends for the host's input and output are made
 * non-blocking, because the frame functions depend on that for their timeouts.
 */
#include "FakeChrome.h"

#include <unistd.h>

namespace chromehost::test {

FakeChrome::FakeChrome(const BridgeHome& home, Options options)
{
    Pipe input = Pipe::make();
    Pipe output = Pipe::make();
    Pipe errors = Pipe::make();
    // With the only reader gone before the start, the host's first write fails instead of settling
    // in the pipe's buffer.
    if (options.closedBeforeStart)
        output.read.reset();
    m_process = std::make_unique<ChildProcess>(options.program, std::vector<std::string>{options.argument},
                                               home.environment(),
                                               ChildProcess::Streams{input.read.get(), output.write.get(),
                                                                     errors.write.get()});
    m_toHost = std::move(input.write);
    m_fromHost = std::move(output.read);
    m_errors = std::move(errors.read);
    if (m_toHost.valid())
        Pipe::setNonBlocking(m_toHost.get());
    if (m_fromHost.valid())
        Pipe::setNonBlocking(m_fromHost.get());
}

std::optional<std::string> FakeChrome::readFrame(int timeoutMs)
{
    if (!m_fromHost.valid())
        return std::nullopt;
    return test::readFrame(m_fromHost.get(), timeoutMs);
}

bool FakeChrome::write(std::string_view bytes)
{
    return m_toHost.valid() && writeExactly(m_toHost.get(), bytes, kPatienceMs);
}

std::string FakeChrome::errorOutput()
{
    std::string text;
    char buffer[4096];
    ssize_t moved;
    // Reads up to end of file, which comes only when no process holds the write end any more.
    while ((moved = ::read(m_errors.get(), buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(moved));
    return text;
}

} // namespace chromehost::test
