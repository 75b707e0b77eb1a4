#pragma once

#include "mcp/CustomizationSelection.h"
#include "ui/kit/SkinPalette.h"

class InterfaceSettings;
class Workspace;

// What the composer card needs of the window around it: the workspace it
// shows, the colours and interface settings it draws and sends by, and the
// two places its menu leads to.
class ComposerHost {
public:
    virtual ~ComposerHost() = default;

    virtual Workspace& workspace() const = 0;
    virtual SkinPalette ink() const = 0;
    virtual InterfaceSettings& settings() const = 0;
    // Whether the in-app browser plugin is connected.
    virtual bool browserPluginConnected() const = 0;
    // Docks the in-app browser beside the chat.
    virtual void openBrowser() = 0;
    // Opens the customization area on selection.
    virtual void openCustomization(const CustomizationSelection& selection) = 0;
};
