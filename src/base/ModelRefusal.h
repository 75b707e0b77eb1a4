#pragma once

#include "base/Errors.h"

// A tool's refusal addressed to the model (what to send instead): it goes
// back as the tool result and is not shown to the user as the run's progress.
class ModelRefusal : public WorkspaceError {
public:
    using WorkspaceError::WorkspaceError;
};
