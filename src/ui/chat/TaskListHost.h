#pragma once

#include "ui/kit/ModuleHost.h"
#include "ui/navigation/TaskHistoryFilter.h"

// What the task list needs of the window beyond any page: the filter its sidebar sets.
class TaskListHost : public virtual ModuleHost {
public:
    virtual TaskHistoryFilter taskFilter() const = 0;
};
