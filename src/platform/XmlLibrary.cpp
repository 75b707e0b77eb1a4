/*
 * Loads libxml2 once into a static table; a failed load stays null for good.
 */
#include "platform/XmlLibrary.h"

const XmlLibrary* xmlLibrary()
{
    static const XmlLibrary* const loaded = []() -> const XmlLibrary* {
        static XmlLibrary table;
        return systemlibrary::load("libxml2.so.2", {TAMSEL_XML_FUNCTIONS(TAMSEL_LIBRARY_ENTRY)}) ? &table : nullptr;
    }();
    return loaded;
}
