#pragma once

#include <initializer_list>

// C libraries of the system opened on first use, by their versioned file
// names, and never closed: they and the libraries they need stay out of the
// program's start. Each library's header lists the functions the app calls
// and declares a table of pointers to them, filled by `load`.
namespace systemlibrary {

struct Entry {
    const char* name;
    void** slot;
};

// Opens the library and fills every entry's slot with its function; false
// (and no slot to rely on) when the library or any function is missing.
bool load(const char* fileName, std::initializer_list<Entry> entries);

}  // namespace systemlibrary

// A table member for each listed function, typed as the function itself ...
#define TAMSEL_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
// ... and its entry for `load`, in a scope with the table named `table`.
#define TAMSEL_LIBRARY_ENTRY(name) systemlibrary::Entry{#name, reinterpret_cast<void**>(&table.name)},
