#include "BridgeHost.h"

#include "BridgeSocket.h"
#include "HostClient.h"
#include "FrameRelay.h"
#include "RequestCheck.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
constexpr std::size_t kMaxClients = 16;
constexpr std::string_view kNoId = "请求缺少编号，连接程序没有转给 Chrome。";
constexpr std::string_view kSameId = "已有相同编号的请求在等待 Chrome，连接程序没有转给 Chrome。";

// Set once this process holds the lock: from then on any bridge.sock is ours to remove.
volatile std::sig_atomic_t ownsSocket = 0;

void removeSocket()
{
    if (ownsSocket) {
        ::unlink(kSocketName);
        ::unlink(kPendingSocketName);
    }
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

// The socket listens under a name of its own first and then takes the bridge's
// name, over one a killed host left behind: bridge.sock is there only while a
// host takes connections on it.
bool listenOn(int socket)
{
    ::unlink(kPendingSocketName); // left by a host that was killed
    const sockaddr_un address = bridgeAddress(kPendingSocketName);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    const int flags = ::fcntl(socket, F_GETFL);
    if (::listen(socket, kBacklog) != 0 || flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::unlink(kPendingSocketName);
        return false;
    }
    if (::rename(kPendingSocketName, kSocketName) != 0) {
        ::unlink(kPendingSocketName);
        return false;
    }
    return true;
}

bool sendReady()
{
    constexpr std::uint32_t length = sizeof kReadyBody - 1;
    unsigned char ready[4 + length];
    std::memcpy(ready, &length, 4);
    std::memcpy(ready + 4, kReadyBody, length);
    return FrameRelay::writeAll(STDOUT_FILENO, ready, sizeof ready);
}

using Clients = std::vector<std::unique_ptr<HostClient>>;

// The request's id as routing needs it: plain characters, no escapes.
bool routable(std::string_view id)
{
    return !id.empty() && id.find('\\') == std::string_view::npos;
}

bool waitingFor(const Clients& clients, std::string_view id)
{
    for (const auto& client : clients)
        if (client->state() == HostClient::State::Waiting && client->id() == id)
            return true;
    return false;
}

void refuse(HostClient& client, RequestCheck::Verdict verdict)
{
    char body[4 + 512];
    const std::size_t size = RequestCheck::refusalBody(verdict, body + 4, sizeof body - 4);
    if (size == 0) {
        client.finish();
        return;
    }
    const auto length = static_cast<std::uint32_t>(size);
    std::memcpy(body, &length, 4);
    client.answer(reinterpret_cast<const unsigned char*>(body), 4 + size, FrameRelay::nowMs() + FrameRelay::kWaitMs);
}

// A whole request: refused to the client, or passed to Chrome; false when the host must stop.
bool forward(HostClient& client, const Clients& clients)
{
    const std::vector<unsigned char>& frame = client.request();
    RequestCheck::Verdict verdict = RequestCheck::check(frame.data() + 4, client.bodyLength());
    if (verdict.refusal.empty() && !routable(verdict.id))
        verdict.refusal = kNoId;
    else if (verdict.refusal.empty() && waitingFor(clients, verdict.id))
        verdict.refusal = kSameId;
    if (!verdict.refusal.empty()) {
        // Chrome never sees it; the client gets its refusal.
        refuse(client, verdict);
        return true;
    }
    std::string id(verdict.id);
    if (!FrameRelay::writeAll(STDOUT_FILENO, frame.data(), frame.size()))
        return false; // Chrome may hold part of a frame: its stream is out of step
    client.wait(std::move(id), FrameRelay::nowMs() + FrameRelay::kWaitMs);
    return true;
}

// Says on standard error, which Chrome keeps in its log, why the message Chrome sent could not be
// taken; true when Chrome only closed the port between messages, which is the host's ordinary end.
bool closedCleanly()
{
    const char* why = nullptr;
    switch (FrameRelay::lastReadEnd()) {
    case FrameRelay::ReadEnd::None:
    case FrameRelay::ReadEnd::Closed:
        return true;
    case FrameRelay::ReadEnd::BadLength:
        why = "长度不在 1 到 2097152 字节之间";
        break;
    case FrameRelay::ReadEnd::Cut:
        why = "没有传完连接就关闭了";
        break;
    case FrameRelay::ReadEnd::Silent:
        why = "传到一半停了下来";
        break;
    case FrameRelay::ReadEnd::Broken:
        why = "无法读取";
        break;
    }
    char line[256];
    const int size = std::snprintf(line, sizeof line, "TamselChromeHost：Chrome 发来的消息%s，消息格式错误，连接程序已退出。\n", why);
    if (size > 0)
        static_cast<void>(!::write(STDERR_FILENO, line, std::min(static_cast<std::size_t>(size), sizeof line - 1)));
    return false;
}

enum class Routed { Taken, Closed, Malformed };

// One answer from Chrome, routed to the client that waits for its id.
Routed route(Clients& clients)
{
    const std::optional<std::uint32_t> length = FrameRelay::readFrame(STDIN_FILENO);
    if (!length)
        return closedCleanly() ? Routed::Closed : Routed::Malformed; // Chrome's stream is closed, or out of step
    const RequestCheck::Verdict verdict = RequestCheck::check(FrameRelay::frameBody(), *length);
    HostClient* only = nullptr;
    int waiting = 0;
    for (auto& client : clients) {
        if (client->state() != HostClient::State::Waiting)
            continue;
        if (client->id() == verdict.id) {
            only = client.get();
            waiting = 1;
            break;
        }
        only = client.get();
        ++waiting;
    }
    // An answer without a known id goes to the one request in flight, whose client judges it, as
    // when requests were served one at a time; with several in flight it cannot be placed.
    if (waiting == 1)
        only->answer(FrameRelay::frameData(), 4 + std::size_t{*length}, FrameRelay::nowMs() + FrameRelay::kWaitMs);
    return Routed::Taken;
}

bool anyWaiting(const Clients& clients)
{
    for (const auto& client : clients)
        if (client->state() == HostClient::State::Waiting)
            return true;
    return false;
}

// Accepts clients up to kMaxClients and serves their requests side by side, each answer to the
// client whose request it echoes. Chrome writing while no request is in flight, closing the port,
// or leaving a request unanswered past kWaitMs ends the host; a message of Chrome's that is no
// whole frame ends it with a relay failure.
ExitStatus relayLoop(int listener)
{
    Clients clients;
    std::vector<pollfd> waits;
    for (;;) {
        long long next = -1;
        waits.assign({{STDIN_FILENO, POLLIN, 0}, {listener, static_cast<short>(clients.size() < kMaxClients ? POLLIN : 0), 0}});
        for (const auto& client : clients) {
            waits.push_back({client->fd(), client->events(), 0});
            next = next < 0 ? client->deadline() : std::min(next, client->deadline());
        }
        const int timeout = next < 0 ? -1 : static_cast<int>(std::clamp(next - FrameRelay::nowMs(), 0LL, 60000LL));
        if (::poll(waits.data(), waits.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            return ExitStatus::Done;
        }
        if (waits[0].revents != 0) {
            // Unasked, Chrome's message is still read whole, so that a malformed one is told apart.
            const Routed routed = anyWaiting(clients) ? route(clients)
                                  : FrameRelay::readFrame(STDIN_FILENO) || closedCleanly() ? Routed::Closed
                                                                                           : Routed::Malformed;
            if (routed == Routed::Malformed)
                return ExitStatus::RelayFailure;
            if (routed == Routed::Closed)
                return ExitStatus::Done;
        }
        const std::size_t known = clients.size();
        if (waits[1].revents != 0) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0)
                clients.push_back(std::make_unique<HostClient>(fd, FrameRelay::nowMs() + FrameRelay::kClientWaitMs));
        }
        const long long now = FrameRelay::nowMs();
        for (std::size_t i = 0; i < known; ++i) {
            HostClient& client = *clients[i];
            const short events = waits[i + 2].revents;
            switch (client.state()) {
            case HostClient::State::Reading:
                if (events != 0)
                    client.readSome();
                else if (now >= client.deadline())
                    client.finish(); // a client that does not send its request at once costs only itself
                if (client.state() == HostClient::State::Ready && !forward(client, clients))
                    return ExitStatus::Done;
                break;
            case HostClient::State::Waiting:
                if (now >= client.deadline())
                    return ExitStatus::Done; // Chrome did not answer in time: its stream can no longer be trusted
                if ((events & (POLLHUP | POLLERR)) != 0)
                    client.leave();
                break;
            case HostClient::State::Writing:
                if (events != 0)
                    client.writeSome();
                else if (now >= client.deadline())
                    client.finish();
                break;
            case HostClient::State::Ready:
            case HostClient::State::Done:
                break;
            }
        }
        std::erase_if(clients, [](const auto& client) { return client->state() == HostClient::State::Done; });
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
        status = relayLoop(socket);
    removeSocket();
    return status;
}

} // namespace chromehost
