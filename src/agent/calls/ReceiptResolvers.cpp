/*
 * Builds one shared set of three callbacks that turn a call's raw arguments into a file path, a
 * command folder or project command lines. Each callback answers with an empty optional when its
 * lookup throws a std::exception, so arguments that cannot be resolved yield no name instead of an
 * error.
 */
#include "agent/calls/ReceiptResolvers.h"

#include "files/LocalFilePaths.h"
#include "projects/ProjectAction.h"
#include "shell/AgentShell.h"

namespace receiptresolvers {

const ExecutionReceipts::Resolvers& standard()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The lambdas capture nothing and hold no state of a turn.
    static const ExecutionReceipts::Resolvers resolvers = [] {
        ExecutionReceipts::Resolvers r;
        r.filePath = [](const QJsonObject& arguments, const std::optional<QString>& directory) -> std::optional<QString> {
            try {
                return LocalFiles::path(arguments.value(QStringLiteral("path")), arguments.value(QStringLiteral("base")),
                                        directory);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
        r.commandFolder = [](const std::optional<QString>& cwd,
                             const std::optional<QString>& directory) -> std::optional<QString> {
            try {
                return AgentShell::resolveDirectory(cwd, directory);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
        r.projectCommands = [](const QString& folder,
                               const QString& action) -> std::optional<ExecutionReceipts::ProjectCommands> {
            const std::optional<ProjectAction> parsed = projectaction::fromRawValue(action);
            // An action name that does not parse is settled here, before the folder is looked at.
            if (!parsed)
                return std::nullopt;
            try {
                const projectaction::CommandLines lines = projectaction::commands(*parsed, folder, true);
                return ExecutionReceipts::ProjectCommands{lines.executable, lines.lines};
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
        return r;
    }();
    return resolvers;
}

}  // namespace receiptresolvers
