#include "platform/FontConfigAhead.h"

#include "platform/FontconfigLibrary.h"

#include <mutex>
#include <system_error>
#include <thread>

namespace {

void setUp()
{
    if (const FontconfigLibrary* fontconfig = fontconfigLibrary())
        fontconfig->FcInit();
}

struct Ahead {
    std::mutex mutex;
    std::thread reading;

    // A start that never reached the font waits here, at exit, instead of
    // ending the program with a thread still joinable.
    ~Ahead()
    {
        if (reading.joinable())
            reading.join();
    }
};

Ahead& ahead()
{
    static Ahead state;
    return state;
}

}  // namespace

namespace fontconfigahead {

void start()
{
    Ahead& state = ahead();
    const std::lock_guard lock(state.mutex);
    if (state.reading.joinable())
        return;
    try {
        state.reading = std::thread(setUp);
    } catch (const std::system_error&) {
        // No thread: the toolkit sets fontconfig up when it first needs it.
    }
}

void finish()
{
    Ahead& state = ahead();
    const std::lock_guard lock(state.mutex);
    if (state.reading.joinable())
        state.reading.join();
}

}  // namespace fontconfigahead
