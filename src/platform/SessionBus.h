#pragma once

namespace sessionbus {

// Asks the session bus named by DBUS_SESSION_BUS_ADDRESS for a first answer
// (its authentication, then Hello) on a thread of its own, every wait
// bounded. Called once, as the program starts; without the variable nothing
// is asked and the bus counts as answering.
void probeAhead();

// Called on the main thread once the application object exists, before the
// window is built: waits for the probe's answer, at most a short bound from
// its start. A bus that answered is connected ahead on a pool thread, so the
// first user on the main thread (ours, or the toolkit's accessibility bridge
// and menu bar) finds it made or under way. One that did not answer is never
// connected by the toolkit in this process: its connection fails at once for
// every user, who each go on without the bus, instead of waiting for it
// without end on the main thread.
void settle();

// Whether the session bus answered the probe; waits for it up to the same
// bound. True when no probe was made. Users outside the toolkit (the
// keychain's Secret Service) ask this before they call over the bus; a bus
// that answers late counts from then on.
bool answers();

}  // namespace sessionbus
