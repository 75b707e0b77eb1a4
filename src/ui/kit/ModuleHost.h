#pragma once

#include "ui/kit/SkinPalette.h"

#include <functional>

class InterfaceSettings;
class ModuleRegistry;
class QObject;
class QWidget;
class Workspace;

// What every area page may ask of the window it is shown in. An area that
// needs more declares its own host beside its page, deriving virtually from
// this one; the window implements them all and the area's factory asks for
// its own with as<>().
class ModuleHost {
public:
    virtual ~ModuleHost() = default;

    virtual Workspace& workspace() const = 0;
    virtual InterfaceSettings& settings() const = 0;
    virtual SkinPalette ink() const = 0;
    // The window sheets and dialogs open over.
    virtual QWidget* window() const = 0;
    virtual const ModuleRegistry& modules() const = 0;
    // Lives as long as the host; late callbacks hold it in a QPointer before they reach the host.
    virtual QObject* lifetime() = 0;
    // Calls slot whenever the window's transient state changes, while receiver lives.
    virtual void onStateChanged(QObject* receiver, std::function<void()> slot) const = 0;

    // The area's own host, or nullptr when this window offers none.
    template <class Host>
    Host* as()
    {
        return dynamic_cast<Host*>(this);
    }
};
