#pragma once

#include <cstddef>

namespace chromehost {

// The private folder where the host's socket and lock live: $XDG_DATA_HOME/Tamsel/ChromeBridge,
// by default ~/.local/share/Tamsel/ChromeBridge.
class BridgeFolder {
public:
    static constexpr std::size_t kPathCapacity = 1024; // paths of 1,024 bytes or more are refused

    // Writes the folder's path from the environment; false when HOME is needed but unset or
    // relative, or when the path does not fit.
    static bool locate(char (&path)[kPathCapacity]);

    // Makes the folder the working directory if it is a real directory (not a symbolic link)
    // owned by this user with no group or other permission bits.
    static bool enter(const char* path);
};

} // namespace chromehost
