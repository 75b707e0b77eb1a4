#include "support/CrashTrace.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <initializer_list>
#include <pthread.h>
#include <unistd.h>

namespace {

void write(const char* text)
{
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void onFatalSignal(int signal)
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    write("\n*** fatal signal ");
    write(strsignal(signal));
    write(" on thread \"");
    write(name);
    write("\"\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // The handler was reset on entry: raising again ends the process with the signal.
    std::raise(signal);
}

}  // namespace

void installCrashTrace()
{
    // Loads the unwinder now; it must not allocate inside the handler.
    void* warm[1];
    backtrace(warm, 1);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, nullptr);
}
