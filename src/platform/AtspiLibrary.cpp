/*
 * Loads the function table once, on the first call, and returns the same pointer or null
 * afterwards.
 */
#include "platform/AtspiLibrary.h"

const AtspiLibrary* atspiLibrary()
{
    static const AtspiLibrary* const loaded = []() -> const AtspiLibrary* {
        static AtspiLibrary table;
        return systemlibrary::load("libatspi.so.0", {TAMSEL_ATSPI_FUNCTIONS(TAMSEL_LIBRARY_ENTRY)}) ? &table : nullptr;
    }();
    return loaded;
}
