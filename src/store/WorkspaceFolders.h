#pragma once

#include <QString>
#include <optional>

// Where the store keeps its files.
struct WorkspaceFolders {
    QString appFolder;                      // $XDG_DATA_HOME/Halvex
    QString historyFile;                    // workspace.json there, or the override
    std::optional<QString> automationFile;  // beside the override; absent: the scheduler's default
    QString managedProjectsRoot;            // projects the app creates
    QString chatImagesFolder;               // "chat-images" beside the history file

    // historyOverride makes a test store; smokeProjects is the smoke run's projects folder.
    static WorkspaceFolders resolve(const QString& appFolder, const QString& documentsFolder,
                                    const std::optional<QString>& historyOverride,
                                    const std::optional<QString>& smokeProjects);
};
