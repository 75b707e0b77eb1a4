#pragma once

#include "base/RunContext.h"

#include <functional>

class TurnLifecycle;

// Stop, pause and resume of a run: of context's run (the shown session's
// context for the user's command). Part of one TurnLifecycle; main thread only.
class TurnStop {
public:
    using CursorRelease = std::function<void(const RunContext&)>;
    TurnStop(TurnLifecycle& turns, const CursorRelease& cursorRelease)
        : m_turns(turns), m_cursorRelease(cursorRelease)
    {
    }

    // Keeps what the run has shown so far, then cancels it.
    void stop(const RunContext& context);
    void pause();
    void resume();

private:
    TurnLifecycle& m_turns;
    const CursorRelease& m_cursorRelease;
};
