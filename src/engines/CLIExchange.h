#pragma once

#include <QByteArray>

// The answer of a line handler to one line of an engine's output.
struct CLIExchange {
    // Packets to write to the engine's standard input, in order.
    QByteArray data;
    // The turn is complete: the run stops reading (data is not sent).
    bool done = false;
    // The line was a refused engine request: data is written, then the run fails.
    bool denied = false;
};
