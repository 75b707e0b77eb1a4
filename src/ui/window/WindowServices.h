#pragma once

#include "ui/chat/ChatTurnActions.h"
#include "ui/kit/ModuleRegistry.h"

#include <functional>

class DesktopView;
class QWidget;

// What the app hands a main window when it makes it: the areas' pages, the
// chat columns' turn operations and the right pane's two contents. A window
// given none shows the chat alone, and its composer sends nowhere.
struct WindowServices {
    using Factory = std::function<QWidget*(DesktopView& view, QWidget* parent)>;

    ModuleRegistry modules;
    chatturns::Services turns;
    Factory workbench;
    Factory browser;
    // Whether the in-app browser plugin is connected; unset: it is not.
    std::function<bool()> browserPluginConnected;
};
