#pragma once

#include "store/Area.h"
#include "ui/kit/ModuleHost.h"

#include <QString>
#include <QUuid>
#include <optional>

// What the roles area needs of the window: the selected role and the
// sidebar's query, which the window keeps, and the way back to the chat.
class RolesHost : public virtual ModuleHost {
public:
    virtual std::optional<QUuid> roleID() const = 0;
    virtual void setRoleID(std::optional<QUuid> id) = 0;
    virtual QString roleQuery() const = 0;
    // The sidebar filters itself as the user types; nothing else is redrawn.
    virtual void setRoleQuery(const QString& query) = 0;
    virtual void openArea(Area area) = 0;
};
