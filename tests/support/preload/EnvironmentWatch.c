// Preloaded into a started app by a test: notes each change of the
// environment made while the process runs more than one thread, one line per
// change ("setenv NAME 3"), in the file TAMSEL_ENV_WATCH_FILE names.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char watchFile[4096];

__attribute__((constructor)) static void start(void)
{
    const char* path = getenv("TAMSEL_ENV_WATCH_FILE");
    if (path && strlen(path) < sizeof watchFile)
        strcpy(watchFile, path);
}

static int threads(void)
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    for (struct dirent* entry = readdir(tasks); entry; entry = readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(tasks);
    return count;
}

static void note(const char* call, const char* name)
{
    const int count = threads();
    if (count == 1 || !watchFile[0])
        return;
    char line[512];
    const size_t nameLength = strcspn(name ? name : "", "=");
    const int length = snprintf(line, sizeof line, "%s %.*s %d\n", call, (int)(nameLength > 300 ? 300 : nameLength),
                                name ? name : "", count);
    const int fd = open(watchFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (length > 0 && write(fd, line, (size_t)length) < 0) {
        // Nothing to do: the test sees the line missing.
    }
    close(fd);
}

int setenv(const char* name, const char* value, int overwrite)
{
    note("setenv", name);
    int (*real)(const char*, const char*, int) = (int (*)(const char*, const char*, int))dlsym(RTLD_NEXT, "setenv");
    return real(name, value, overwrite);
}

int unsetenv(const char* name)
{
    note("unsetenv", name);
    int (*real)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "unsetenv");
    return real(name);
}

int putenv(char* text)
{
    note("putenv", text);
    int (*real)(char*) = (int (*)(char*))dlsym(RTLD_NEXT, "putenv");
    return real(text);
}

int clearenv(void)
{
    note("clearenv", "");
    int (*real)(void) = (int (*)(void))dlsym(RTLD_NEXT, "clearenv");
    return real();
}
