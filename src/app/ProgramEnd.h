#pragma once

#include <chrono>

// The program's last step, once its event loop and the app's own end (which
// saved what must be saved) are over. A thread still busy then (a keychain
// call waiting for its unlock prompt, a lookup a peer holds, a read or a call
// into a library that never returns) would hold the toolkit's teardown, which
// waits for the shared pool without end, or run on under the libraries'
// teardown. They get one bounded moment together; when one still runs, the
// process ends at once with its code.
namespace programend {

inline constexpr std::chrono::seconds limit{3};

// Returns once nothing runs; otherwise does not return.
void settleOrExit(int code);

}  // namespace programend
