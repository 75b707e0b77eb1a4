#include "platform/FontConfigAhead.h"

#include "platform/SystemLibrary.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The toolkit's own fontconfig, opened by name: the program does not link it.
struct FontconfigLibrary {
    TAMSEL_LIBRARY_FUNCTION(FcInit)
};

void setUp()
{
    static FontconfigLibrary table;
    if (systemlibrary::load("libfontconfig.so.1", {TAMSEL_LIBRARY_ENTRY(FcInit)}))
        table.FcInit();
}

struct Ahead {
    std::mutex mutex;
    std::thread reading;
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
