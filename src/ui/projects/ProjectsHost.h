#pragma once

#include "ui/kit/ModuleHost.h"

struct LocalProject;

// What the project desk needs of the window: starting a chat in a project.
class ProjectsHost : public virtual ModuleHost {
public:
    virtual void startProjectChat(const LocalProject& project) = 0;
};
