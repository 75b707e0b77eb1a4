// Preloaded into a test's child: notes each syncfs and each rename, in the
// order made, one line each ("syncfs /path/of/the/descriptor", "rename"),
// in the file TAMSEL_DISK_WATCH_FILE names.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void note(const char* line)
{
    const char* path = getenv("TAMSEL_DISK_WATCH_FILE");
    if (!path)
        return;
    // Opened anew for each line; O_APPEND puts each line at the file's end, so several processes
    // can share the file without overwriting one another.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (write(fd, line, strlen(line)) < 0) {
    }
    close(fd);
}

int syncfs(int fd)
{
    char link[64];
    char target[4096] = {0};
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no terminator; the zeroed array, with two bytes kept back, supplies it.
    const ssize_t size = readlink(link, target, sizeof target - 2);
    char line[4200];
    snprintf(line, sizeof line, "syncfs %s\n", size > 0 ? target : "?");
    note(line);
    // RTLD_NEXT finds the definition after this library's; calling syncfs by name would come
    // straight back here.
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "syncfs");
    return real(fd);
}

int renameat2(int from, const char* old, int to, const char* new, unsigned int flags)
{
    // Noted before the real call, so a rename that fails leaves its line too, and the order is
    // that of the calls.
    note("rename\n");
    int (*real)(int, const char*, int, const char*, unsigned int) =
        (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    return real(from, old, to, new, flags);
}

int renameat(int from, const char* old, int to, const char* new)
{
    note("rename\n");
    int (*real)(int, const char*, int, const char*) = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    return real(from, old, to, new);
}
