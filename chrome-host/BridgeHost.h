#pragma once

#include "ExitStatus.h"

namespace chromehost {

// Host mode, started by Chrome: owns bridge.lock and bridge.sock and relays one client at a time
// to the extension on standard output and the extension's answer back.
class BridgeHost {
public:
    // `socket` is an unbound Unix stream socket; the working directory is the bridge folder.
    static ExitStatus run(int socket);
};

} // namespace chromehost
