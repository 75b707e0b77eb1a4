// Preloaded into a host under test: each listen() starts only after a pause,
// which holds the host between binding its socket and listening on it.
#include <dlfcn.h>
#include <sys/socket.h>
#include <time.h>

extern "C" int listen(int socket, int backlog)
{
    using Listen = int (*)(int, int);
    static const Listen real = reinterpret_cast<Listen>(::dlsym(RTLD_NEXT, "listen"));
    timespec pause{0, 600 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
    return real(socket, backlog);
}
