#pragma once

#include "ui/kit/ModuleHost.h"

// What the review desk needs of the window: its folder chooser.
class ReviewHost : public virtual ModuleHost {
public:
    // The window's "选取目录"; cancelling changes nothing.
    virtual void pickFolder() = 0;
};
