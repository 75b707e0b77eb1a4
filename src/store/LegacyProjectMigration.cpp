/*
 * Gathers the folders a history mentions, makes a project of each distinct one, then points the
 * conversations at them. The two passes meet in byPath, keyed by the standardized path, so
 * spellings that standardize alike find the same project id.
 */
#include "store/LegacyProjectMigration.h"

#include "store/History.h"

#include <QHash>

namespace legacyprojects {

void migrate(History& history)
{
    if (history.projects)
        return;
    QList<StoredUrl> candidates = history.projectFolders.value_or(QList<StoredUrl>{});
    for (const Conversation& conversation : history.conversations)
        if (conversation.projectFolder)
            candidates.append(*conversation.projectFolder);
    if (history.directory)
        candidates.append(*history.directory);

    QList<LocalProject> projects;
    QHash<QString, QUuid> byPath;
    for (const StoredUrl& folder : LocalProject::uniqueFolders(candidates)) {
        LocalProject project;
        project.id = QUuid::createUuid();
        const QString path = folder.url().path();
        // The last path part is the name: /home/notes gives notes. A path ending in a slash, such
        // as /, has an empty last part.
        QString name = projectpaths::standardized(folder).section(QLatin1Char('/'), -1);
        if (name.isEmpty())
            name = path;
        project.name = name;
        project.folders = {folder};
        byPath.insert(projectpaths::standardized(folder), project.id);
        projects.append(project);
    }
    for (Conversation& conversation : history.conversations) {
        if (!conversation.projectFolder)
            continue;
        const auto found = byPath.constFind(projectpaths::standardized(*conversation.projectFolder));
        conversation.projectID = found == byPath.constEnd() ? std::nullopt : std::optional<QUuid>(found.value());
    }
    // Set even when no folder was found, so a later call sees a list and returns at once.
    history.projects = projects;
}

}  // namespace legacyprojects
