#pragma once

#include "ExitStatus.h"

namespace chromehost {

// Host mode, started by Chrome: owns bridge.lock and bridge.sock and relays the clients' requests
// to the extension on standard output as they arrive, and each answer back to its client.
class BridgeHost {
public:
    // `socket` is an unbound Unix stream socket; the working directory is the bridge folder.
    static ExitStatus run(int socket);
};

} // namespace chromehost
