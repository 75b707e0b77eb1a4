#include "platform/SystemLibrary.h"

#include <dlfcn.h>

namespace systemlibrary {

bool load(const char* fileName, std::initializer_list<Entry> entries)
{
    // Local: the library's names never stand in for the program's own.
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    for (const Entry& entry : entries) {
        // Looked up in the library and the libraries it needs.
        void* function = dlsym(handle, entry.name);
        if (!function)
            return false;
        *entry.slot = function;
    }
    return true;
}

}  // namespace systemlibrary
