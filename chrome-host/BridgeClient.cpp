#include "BridgeClient.h"

#include "BridgeSocket.h"
#include "FrameRelay.h"

#include <cstdint>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace chromehost {

ExitStatus BridgeClient::run(int socket)
{
    // The request is read whole before connecting, so the host gets it as soon as it accepts.
    const std::optional<std::uint32_t> length = FrameRelay::readFrame(STDIN_FILENO);

    // Linux makes a connect wait while the host's backlog is full; it waits no longer than a transfer.
    timeval limit {};
    limit.tv_sec = FrameRelay::kWaitMs / 1000;
    limit.tv_usec = (FrameRelay::kWaitMs % 1000) * 1000;
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    const sockaddr_un address = bridgeAddress();
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return ExitStatus::SocketFailure;
    if (!length)
        return ExitStatus::RelayFailure;

    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0)
        return ExitStatus::RelayFailure;

    if (!FrameRelay::writeAll(socket, FrameRelay::frameData(), 4 + std::size_t{*length}))
        return ExitStatus::RelayFailure;
    if (FrameRelay::relay(socket, STDOUT_FILENO) != FrameRelay::Outcome::Relayed)
        return ExitStatus::RelayFailure;
    return ExitStatus::Done;
}

} // namespace chromehost
