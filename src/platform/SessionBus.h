#pragma once

namespace sessionbus {

// Starts the connection to the session bus on a pool thread, right after the
// application object exists. The first user on the main thread (the
// toolkit's accessibility bridge, woken while the window is built) then finds
// it made or under way instead of making it, with the wait for the bus (or
// for the bus being launched, where none runs) while the window is built.
void connectAhead();

}  // namespace sessionbus
