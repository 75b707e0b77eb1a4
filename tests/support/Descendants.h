#pragma once

#include <sys/types.h>

#include <vector>

// The processes started by this one and by its children, as /proc shows them
// now (those already left to init are not among them).
std::vector<pid_t> descendants();

// Kills them all. A test program ends with it: a helper left running (a web
// engine renderer stuck in its shutdown, a proxy whose owner was never
// destroyed) keeps the test's output open and the runner waits for it.
void killDescendants();
