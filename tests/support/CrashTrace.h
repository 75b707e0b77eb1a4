#pragma once

// On a fatal signal, prints the crashing thread's name and stack to stderr,
// then lets the signal end the process as it would have.
void installCrashTrace();
