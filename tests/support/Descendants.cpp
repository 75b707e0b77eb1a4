/*
 * Finds all processes below this one from a snapshot of /proc and kills them. descendants reads
 * each process's parent once and then walks down from the own pid; killDescendants takes that
 * snapshot twice, because the tree can change while it works.
 */
#include "support/Descendants.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

// The parent of a process, from /proc/<pid>/stat ("pid (name) state ppid ...";
// the name may hold spaces and parentheses, so the last ')' ends it).
pid_t parentOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* file = std::fopen(path, "r");
    if (!file)
        return 0;
    // One byte is kept free for the terminator that strrchr needs.
    char line[1024];
    const size_t read = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[read] = '\0';
    const char* end = std::strrchr(line, ')');
    if (!end)
        return 0;
    char state = 0;
    int parent = 0;
    if (std::sscanf(end + 1, " %c %d", &state, &parent) != 2)
        return 0;
    return pid_t(parent);
}

}  // namespace

std::vector<pid_t> descendants()
{
    std::unordered_multimap<pid_t, pid_t> children;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            // Skips names that are not entirely a positive number.
            if (pid <= 0 || *end != '\0')
                continue;
            // 0 stands for no parent or a process that ended meanwhile.
            if (const pid_t parent = parentOf(pid_t(pid)); parent > 0)
                children.emplace(parent, pid_t(pid));
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    // The own pid is only the starting point and is not returned. With 100 here, its child 200 and
    // grandchild 300, the result is 200 and 300.
    std::vector<pid_t> next{getpid()};
    while (!next.empty()) {
        const pid_t parent = next.back();
        next.pop_back();
        const auto [from, to] = children.equal_range(parent);
        for (auto it = from; it != to; ++it) {
            found.push_back(it->second);
            next.push_back(it->second);
        }
    }
    return found;
}

void killDescendants()
{
    // Stopped first, so that none starts another meanwhile.
    const std::vector<pid_t> all = descendants();
    for (pid_t pid : all)
        kill(pid, SIGSTOP);
    // Catches children started before their parent was stopped.
    for (pid_t pid : descendants())
        kill(pid, SIGKILL);
    // Repeats the first list, since a process whose parent has died moves to another parent and
    // may be absent from the second snapshot.
    for (pid_t pid : all)
        kill(pid, SIGKILL);
}
