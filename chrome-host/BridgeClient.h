#pragma once

#include "ExitStatus.h"

namespace chromehost {

// Client mode: one request frame from standard input to the host, its reply to standard output.
class BridgeClient {
public:
    // `socket` is an unconnected Unix stream socket; the working directory is the bridge folder.
    static ExitStatus run(int socket);
};

} // namespace chromehost
