#include "trace/TurnChangedFiles.h"

#include <QDir>
#include <algorithm>

namespace turnchangedfiles {

std::optional<QUrl> fileURL(const OperationCodePreview& preview, const std::optional<QUrl>& directory)
{
    QString path = preview.filePath.value_or(preview.fileName);
    if (path.isEmpty())
        return std::nullopt;
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    if (QDir::isAbsolutePath(path))
        return InspectorFileItem::standardized(QUrl::fromLocalFile(path));
    if (!directory || !directory->isLocalFile())
        return std::nullopt;
    return InspectorFileItem::standardized(QUrl::fromLocalFile(directory->toLocalFile() + u'/' + path));
}

QList<TurnChangedFile> from(const QList<ChatOperation>& operations, const std::optional<QUrl>& directory)
{
    QList<TurnChangedFile> files;
    for (const ChatOperation& operation : operations) {
        // Only what reached the disk: a stopped write is as unapplied as a failed one.
        if (!operation.codePreview || operation.state == ChatOperation::State::failed ||
            operation.state == ChatOperation::State::draft || operation.state == ChatOperation::State::interrupted)
            continue;
        const OperationCodePreview& preview = *operation.codePreview;
        TurnChangedFile file;
        file.item.preview = preview;
        file.item.state = operation.state;
        file.item.url = fileURL(preview, directory);
        file.item.filePath = preview.filePath.value_or(preview.fileName);
        auto same = std::find_if(files.begin(), files.end(),
                                 [&](const TurnChangedFile& known) { return known.id() == file.id(); });
        if (same == files.end()) {
            file.isNew = preview.createdNewFile.value_or(false);
            file.added = preview.addedLines;
            file.removed = preview.removedLines;
            files.append(file);
            continue;
        }
        same->item.preview = preview;
        same->item.state = operation.state;
        same->added += preview.addedLines;
        same->removed += preview.removedLines;
    }
    return files;
}

}  // namespace turnchangedfiles
