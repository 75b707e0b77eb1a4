/*
 * Loads libvterm once into a static table; a failed load is kept as null, not retried.
 */
#include "platform/VtermLibrary.h"

const VtermLibrary* vtermLibrary()
{
    static const VtermLibrary* const loaded = []() -> const VtermLibrary* {
        static VtermLibrary table;
        return systemlibrary::load("libvterm.so.0", {TAMSEL_VTERM_FUNCTIONS(TAMSEL_LIBRARY_ENTRY)}) ? &table : nullptr;
    }();
    return loaded;
}
