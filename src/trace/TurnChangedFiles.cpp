/*
 * Folds a turn's operations into one entry per changed file. The locator supplies an item and an
 * id for each applied change; the id finds the file's earlier entry, if there is one, and its
 * counts are then added to or replaced.
 */
#include "trace/TurnChangedFiles.h"

#include "trace/InspectorFileLocator.h"

#include <QHash>

namespace turnchangedfiles {

QList<TurnChangedFile> from(const QList<ChatOperation>& operations, const std::optional<QUrl>& directory)
{
    QList<TurnChangedFile> files;
    QHash<QString, qsizetype> positions;
    InspectorFileLocator locator(directory);
    QString id;
    for (const ChatOperation& operation : operations) {
        // Only what reached the disk; a step without a recorded outcome did not.
        if (!operation.codePreview || operation.state != ChatOperation::State::applied)
            continue;
        const OperationCodePreview& preview = *operation.codePreview;
        InspectorFileItem item = locator.make(preview, ChatOperation::State::applied, false, &id);
        const auto known = positions.constFind(id);
        if (known == positions.cend()) {
            positions.insert(id, files.size());
            // Read before item is moved from. Later changes don't touch it, so a file created and
            // then edited in one turn stays new.
            const bool isNew = item.isNew();
            files.append(TurnChangedFile{std::move(item), isNew, preview.addedLines, preview.removedLines});
            continue;
        }
        TurnChangedFile& file = files[*known];
        file.item = std::move(item);
        // An unset flag counts as a snippet. Snippets of +3 and +2 give +5; a snapshot of +10 then
        // makes it +10, and a further snippet of +1 makes +11.
        if (preview.isFileSnapshot.value_or(false)) {
            file.added = preview.addedLines;
            file.removed = preview.removedLines;
        } else {
            file.added += preview.addedLines;
            file.removed += preview.removedLines;
        }
    }
    return files;
}

}  // namespace turnchangedfiles
