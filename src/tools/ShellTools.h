#pragma once

#include "projects/SavedProjectCommand.h"
#include "tools/ToolFamily.h"

#include <QCoroTask>
#include <QString>

// The working-folder and shell branch: bind_project_directory,
// run_command, manage_background_command, read_terminal_output and
// run_saved_project_command.
struct History;
class ToolHost;

class ShellTools : public ToolFamily {
public:
    ToolPlace place() const override { return ToolPlace::shell; }
    bool handles(const QString& name) const override;
    QList<SlottedSchema> definitions(const ToolListRequest& request) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;

    // The saved commands of folder, in stored order (folders compared as standardised paths).
    static QList<SavedProjectCommand> savedCommands(const History& history, const QString& folder);

    explicit ShellTools(ToolHost& host) : m_host(host) {}

private:
    static QCoro::Task<QString> bind(ToolCall& call);
    static QCoro::Task<QString> runCommand(ToolCall& call);
    static QCoro::Task<QString> readTerminal(ToolCall& call);
    static QCoro::Task<QString> runSaved(ToolCall& call);

    ToolHost& m_host;
};
