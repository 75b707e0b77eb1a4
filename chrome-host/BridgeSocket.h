#pragma once

#include <sys/socket.h>
#include <sys/un.h>

namespace chromehost {

// The socket's address: a name relative to the bridge folder, which is the working directory.
inline constexpr char kSocketName[] = "bridge.sock";

inline sockaddr_un bridgeAddress()
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    static_assert(sizeof kSocketName <= sizeof address.sun_path);
    for (unsigned i = 0; i < sizeof kSocketName; ++i)
        address.sun_path[i] = kSocketName[i];
    return address;
}

} // namespace chromehost
