#include "platform/GioLibrary.h"

const GioLibrary* gioLibrary()
{
    static const GioLibrary* const loaded = []() -> const GioLibrary* {
        static GioLibrary table;
        return systemlibrary::load("libgio-2.0.so.0", {TAMSEL_GIO_FUNCTIONS(TAMSEL_LIBRARY_ENTRY)}) ? &table : nullptr;
    }();
    return loaded;
}
