#include "BridgeHost.h"

#include "BridgeSocket.h"
#include "FrameRelay.h"
#include "RequestCheck.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace chromehost {

namespace {

constexpr char kLockName[] = "bridge.lock";
constexpr char kReadyBody[] = "{\"ready\":true}";
constexpr int kBacklog = 5;

// Set once this process holds the lock: from then on any bridge.sock is ours to remove.
volatile std::sig_atomic_t ownsSocket = 0;

void removeSocket()
{
    if (ownsSocket)
        ::unlink(kSocketName);
}

extern "C" void removeSocketAndDie(int signal)
{
    removeSocket();
    // The handler was reset on entry; the signal is delivered again once the handler returns.
    ::raise(signal);
}

void removeSocketOnTermination()
{
    struct sigaction action {};
    action.sa_handler = removeSocketAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    const int endings[] = {SIGTERM, SIGINT, SIGHUP};
    for (const int signal : endings)
        ::sigaction(signal, &action, nullptr);
}

bool takeLock()
{
    // Left open for the life of the process, which keeps the lock.
    const int lock = ::open(kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    return lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
}

bool listenOn(int socket)
{
    ::unlink(kSocketName); // left by a host that was killed
    const sockaddr_un address = bridgeAddress();
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    if (::listen(socket, kBacklog) != 0)
        return false;
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool sendReady()
{
    constexpr std::uint32_t length = sizeof kReadyBody - 1;
    unsigned char ready[4 + length];
    std::memcpy(ready, &length, 4);
    std::memcpy(ready + 4, kReadyBody, length);
    return FrameRelay::writeAll(STDOUT_FILENO, ready, sizeof ready);
}

// Serves one client; false when the host must stop.
bool serve(int client)
{
    // A client that has not sent its whole request at once costs only its own connection.
    const std::optional<std::uint32_t> length = FrameRelay::readFrame(client, FrameRelay::kClientWaitMs);
    if (!length)
        return true;
    const RequestCheck::Verdict verdict = RequestCheck::check(FrameRelay::frameBody(), *length);
    if (!verdict.refusal.empty()) {
        // Chrome never sees it; the client gets its refusal.
        char body[512];
        const std::size_t size = RequestCheck::refusalBody(verdict, body, sizeof body);
        if (size > 0)
            FrameRelay::writeFrame(client, body, static_cast<std::uint32_t>(size));
        return true;
    }
    if (!FrameRelay::writeAll(STDOUT_FILENO, FrameRelay::frameData(), 4 + std::size_t{*length}))
        return false; // Chrome may hold part of a frame: its stream is out of step
    return FrameRelay::relay(STDIN_FILENO, client) == FrameRelay::Outcome::Relayed;
}

void relayLoop(int listener)
{
    for (;;) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {listener, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Chrome closing the port, or writing while no request is in flight, ends the host.
        if (waits[0].revents != 0)
            return;
        if (waits[1].revents == 0)
            continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const bool goOn = serve(client);
        ::close(client);
        if (!goOn)
            return;
    }
}

} // namespace

ExitStatus BridgeHost::run(int socket)
{
    if (!takeLock())
        return ExitStatus::SocketFailure;
    ownsSocket = 1;
    removeSocketOnTermination();

    ExitStatus status = ExitStatus::Done;
    if (!listenOn(socket))
        status = ExitStatus::SocketFailure;
    else if (!sendReady())
        status = ExitStatus::RelayFailure;
    else
        relayLoop(socket);
    removeSocket();
    return status;
}

} // namespace chromehost
