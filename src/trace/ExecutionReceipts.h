#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

// What one turn's side-effecting steps left behind: which have a success
// receipt and which failed, so the loop can ask for one repair round and refuse
// a final reply that claims a change no tool made. Never stored.
struct ExecutionReceipts {
    struct Action {
        enum class Case { edit, batchEdit, write, project };
        Case kind = Case::write;
        QString path;                          // edit, batchEdit, write
        QString replacement;                   // edit
        std::optional<QString> deletedText;    // edit: the old text of a deletion
        bool replaceAll = false;               // edit
        QList<Action> hunks;                   // batchEdit: edits
        QString name;                          // project: the tool name
        std::optional<QString> directory;      // project
        std::optional<QString> commandID;      // project

        QString label() const;
        bool operator==(const Action&) const = default;
    };

    // The program and argument lists that run a project action in a folder.
    struct ProjectCommands {
        QString program;
        QList<QStringList> argumentLists;
    };

    // The services of the file, shell and project tools that naming an action needs.
    struct Resolvers {
        // The file-system path of a file tool's "path" and "base" arguments
        // against the working directory; none when they do not resolve.
        std::function<std::optional<QString>(const QJsonObject& arguments, const std::optional<QString>& directory)>
            filePath;
        // The folder a command runs in from its "cwd" and the bound directory; none when refused.
        std::function<std::optional<QString>(const std::optional<QString>& cwd, const std::optional<QString>& directory)>
            commandFolder;
        // The detected commands of "test_project" or "build_project" in a folder; none when undetected.
        std::function<std::optional<ProjectCommands>(const QString& folder, const QString& action)> projectCommands;
    };

    // The action of a model tool call, or none.
    static std::optional<Action> action(const QString& name, const QJsonObject& arguments,
                                        const std::optional<QString>& directory, const Resolvers& resolvers);
    // The project build or test that a run_command call amounts to, or none.
    static std::optional<Action> projectCheck(const QJsonObject& arguments, const std::optional<QString>& directory,
                                              const Resolvers& resolvers);

    void observed(const QString& tool);
    void recordSuccess(const std::optional<Action>& action);
    void recordFailure(const std::optional<Action>& action, const QString& error);
    // Grants the one recovery round of the turn.
    bool requestRecovery();
    QString failureReport() const;
    // Whether a final reply claims an edit, build, test or deployment that no tool made.
    bool claimsUnperformedChange(const QString& reply) const;

    QList<std::pair<Action, QString>> failures;  // last error text per exact action
    QSet<QString> successful;                    // labels
    bool requestedRecovery = false;
    bool onlyInspected = true;
};
