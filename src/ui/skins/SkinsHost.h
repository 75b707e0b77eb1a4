#pragma once

#include "skins/AppSkin.h"
#include "ui/kit/ModuleHost.h"

#include <QList>

// What the skin gallery needs of the window: the skin in use and the catalogue.
class SkinsHost : public virtual ModuleHost {
public:
    virtual AppSkin skin() const = 0;
    virtual void setSkin(const AppSkin& skin) = 0;
    virtual QList<AppSkin> skinCatalog() const = 0;
};
