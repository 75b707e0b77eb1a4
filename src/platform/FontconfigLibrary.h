#pragma once

#include "platform/SystemLibrary.h"

#include <fontconfig/fontconfig.h>

// What the app calls of fontconfig itself (the toolkit links it): its set-up
// and the listing of the fonts by family.
#define TAMSEL_FONTCONFIG_FUNCTIONS(X)                                                                          \
    X(FcInit)                                                                                                   \
    X(FcPatternCreate)                                                                                          \
    X(FcPatternAddString)                                                                                       \
    X(FcPatternGetString)                                                                                       \
    X(FcPatternDestroy)                                                                                         \
    X(FcObjectSetCreate)                                                                                        \
    X(FcObjectSetAdd)                                                                                           \
    X(FcObjectSetDestroy)                                                                                       \
    X(FcFontList)                                                                                               \
    X(FcFontSetDestroy)

struct FontconfigLibrary {
    TAMSEL_FONTCONFIG_FUNCTIONS(TAMSEL_LIBRARY_FUNCTION)
};

// fontconfig, opened on the first call; null when it or a function is missing.
const FontconfigLibrary* fontconfigLibrary();
