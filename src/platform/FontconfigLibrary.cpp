/*
 * Fills one process-wide table of fontconfig functions and hands each caller the same pointer.
 */
#include "platform/FontconfigLibrary.h"

const FontconfigLibrary* fontconfigLibrary()
{
    // Initialised once even when threads race here; a null result is kept too, so a failed load is
    // not retried.
    static const FontconfigLibrary* const loaded = []() -> const FontconfigLibrary* {
        static FontconfigLibrary table;
        return systemlibrary::load("libfontconfig.so.1", {TAMSEL_FONTCONFIG_FUNCTIONS(TAMSEL_LIBRARY_ENTRY)}) ? &table
                                                                                                             : nullptr;
    }();
    return loaded;
}
