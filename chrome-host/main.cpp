/*
 * One program with two roles, chosen by the first argument: the extension's origin runs the host,
 * --request runs the client. Both enter the bridge folder first and then get a fresh, unconnected
 * Unix socket; any other argument ends the program before it touches either.
 */
#include "BridgeClient.h"
#include "BridgeFolder.h"
#include "BridgeHost.h"
#include "ExitStatus.h"

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>

using chromehost::ExitStatus;

namespace {

constexpr char kClientArgument[] = "--request";
// Derived at build time from the public key the extension ships.
constexpr char kExtensionOrigin[] = TAMSEL_CHROME_EXTENSION_ORIGIN;

int exitWith(ExitStatus status)
{
    return static_cast<int>(status);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return exitWith(ExitStatus::BadArgument);
    const bool client = std::strcmp(argv[1], kClientArgument) == 0;
    if (!client && std::strcmp(argv[1], kExtensionOrigin) != 0)
        return exitWith(ExitStatus::BadArgument);

    // A write to a peer that has hung up then fails with an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    ::umask(077);

    char folder[chromehost::BridgeFolder::kPathCapacity];
    if (!chromehost::BridgeFolder::locate(folder) || !chromehost::BridgeFolder::enter(folder))
        return exitWith(ExitStatus::BadArgument);

    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return exitWith(ExitStatus::SocketFailure);

    return exitWith(client ? chromehost::BridgeClient::run(socket) : chromehost::BridgeHost::run(socket));
}
