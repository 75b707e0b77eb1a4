/*
 * Runs the client program once with its three standard streams on pipes, feeding the input and
 * collecting both outputs in a single poll loop, so that a full pipe on one stream cannot stall
 * the others. The loop ends when both outputs are closed or the deadline passes, and the exit
 * status is taken after it. A separate function connects straight to the host's Unix socket.
 */
#include "ClientRun.h"

#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace chromehost::test {

ClientRun ClientRun::run(const BridgeHome& home, std::string_view input, const std::string& program,
                         const std::vector<std::string>& arguments)
{
    Pipe in = Pipe::make();
    Pipe out = Pipe::make();
    Pipe err = Pipe::make();
    ChildProcess process(program, arguments, home.environment(),
                         ChildProcess::Streams{in.read.get(), out.write.get(), err.write.get()});
    // The child has its own copies of these ends. If the parent kept the write ends open, the
    // reads below would never see end of file.
    in.read.reset();
    out.write.reset();
    err.write.reset();
    for (int fd : {in.write.get(), out.read.get(), err.read.get()})
        Pipe::setNonBlocking(fd);

    ClientRun result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (out.read.valid() || err.read.valid()) {
        if (input.empty())
            in.write.reset();
        // Entries for ends already closed rely on poll ignoring a negative descriptor and
        // reporting no events for it.
        pollfd waits[3] = {{in.write.get(), POLLOUT, 0}, {out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (::poll(waits, 3, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        // A client that closed its input shows up as an error event, so the write is tried on any
        // event and its failure drops the rest of the input.
        if (waits[0].revents != 0) {
            const ssize_t moved = ::write(in.write.get(), input.data(), input.size());
            if (moved > 0)
                input.remove_prefix(static_cast<std::size_t>(moved));
            else if (errno != EAGAIN && errno != EINTR)
                input = {}; // the client stopped reading
        }
        const std::pair<UniqueFd*, std::string*> readers[2] = {{&out.read, &result.output}, {&err.read, &result.errors}};
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, because end of file can arrive as a hang-up without
            // POLLIN.
            if (waits[i + 1].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t moved = ::read(readers[i].first->get(), buffer, sizeof buffer);
            if (moved > 0)
                readers[i].second->append(buffer, static_cast<std::size_t>(moved));
            else if (moved == 0 || (errno != EAGAIN && errno != EINTR))
                readers[i].first->reset();
        }
    }
    result.status = process.wait(kPatienceMs);
    return result;
}

UniqueFd connectToHost(const BridgeHome& home)
{
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = home.socketPath();
    // The path needs room for its terminating null: where sun_path holds 108 bytes, as on Linux,
    // 107 characters fit and 108 do not.
    if (path.size() >= sizeof address.sun_path)
        return {};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    Pipe::setNonBlocking(socket.get());
    return socket;
}

} // namespace chromehost::test
