#pragma once

#include "ui/kit/InterfaceSettings.h"

// How the composer toolbar arranges itself for a width: one row, a denser
// row, or two rows, and which controls take their compact form.
struct ComposerToolbarLayout {
    bool twoRows = false;
    int spacing = 4;
    bool contextCompact = false;
    bool modelCompact = false;
    bool collaborationCompact = false;
    bool actionsCompact = false;
    bool actionsDense = false;

    bool operator==(const ComposerToolbarLayout&) const = default;
    // studioContext: anything can be offered as context; busy: a run of the
    // chat is live and the draft is not empty.
    static ComposerToolbarLayout make(double width, bool studioContext, InterfaceLayout layout, bool busy);
};
