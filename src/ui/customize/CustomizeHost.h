#pragma once

#include "mcp/CustomizationSelection.h"
#include "ui/kit/ModuleHost.h"

// What the customization area needs of the window: the place it shows, which the window keeps.
class CustomizeHost : public virtual ModuleHost {
public:
    virtual CustomizationSelection customization() const = 0;
    virtual void setCustomization(CustomizationSelection selection) = 0;
};
