#pragma once

#include "tools/ToolFamily.h"

// The project tools (inspect_project, search_project_text and the five project
// actions) tied to the running turn: the cards, the shell step of build and
// test with their terminal results, and the step line of a successful call.
class ProjectToolFamily : public ToolFamily {
public:
    ToolPlace place() const override { return ToolPlace::project; }
    bool handles(const QString& name) const override;
    QList<SlottedSchema> definitions(const ToolListRequest& request) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;
};
