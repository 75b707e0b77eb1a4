#pragma once

#include "ui/kit/ModuleHost.h"

class LibrarySpaceStore;

// What the files area needs of the window: the document library it shows.
class LibraryHost : public virtual ModuleHost {
public:
    // None in windows without one.
    virtual LibrarySpaceStore* library() const = 0;
};
