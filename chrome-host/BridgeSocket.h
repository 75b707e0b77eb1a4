#pragma once

#include <sys/socket.h>
#include <sys/un.h>

namespace chromehost {

// The socket's address: a name relative to the bridge folder, which is the working directory.
inline constexpr char kSocketName[] = "bridge.sock";
// The name the host listens under before the socket takes kSocketName.
inline constexpr char kPendingSocketName[] = "bridge.sock.new";

template <unsigned N>
sockaddr_un bridgeAddress(const char (&name)[N])
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    static_assert(N <= sizeof address.sun_path);
    for (unsigned i = 0; i < N; ++i)
        address.sun_path[i] = name[i];
    return address;
}

inline sockaddr_un bridgeAddress()
{
    return bridgeAddress(kSocketName);
}

} // namespace chromehost
