#pragma once

#include "platform/SystemLibrary.h"

#include <fontconfig/fontconfig.h>

// What the app calls of fontconfig itself (the toolkit links it): its set-up.
#define TAMSEL_FONTCONFIG_FUNCTIONS(X) X(FcInit)

struct FontconfigLibrary {
    TAMSEL_FONTCONFIG_FUNCTIONS(TAMSEL_LIBRARY_FUNCTION)
};

// fontconfig, opened on the first call; null when it or a function is missing.
const FontconfigLibrary* fontconfigLibrary();
