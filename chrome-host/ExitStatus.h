#pragma once

namespace chromehost {

// The program's only report is its exit status.
enum class ExitStatus : int {
    Done = 0,
    BadArgument = 2,   // bad argument or unsafe bridge folder
    SocketFailure = 3, // socket or lock failure
    RelayFailure = 4,
};

} // namespace chromehost
