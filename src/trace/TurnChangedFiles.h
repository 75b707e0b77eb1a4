#pragma once

#include "trace/InspectorFileItem.h"

#include <QList>
#include <QUrl>
#include <optional>

// One file a turn changed, with its line counts over the turn.
struct TurnChangedFile {
    InspectorFileItem item;
    bool isNew = false;
    qint64 added = 0;
    qint64 removed = 0;

    QString id() const { return item.url ? item.url->path() : item.filePath; }
    bool operator==(const TurnChangedFile&) const = default;
};

// The files a turn wrote or edited, one entry per file in the order each was
// first touched, with the line counts summed over the turn. A file counts as
// new when the turn's first change of it created it.
namespace turnchangedfiles {
QList<TurnChangedFile> from(const QList<ChatOperation>& operations, const std::optional<QUrl>& directory);
// The file URL of a preview's path: "~" expanded, relative paths under directory.
std::optional<QUrl> fileURL(const OperationCodePreview& preview, const std::optional<QUrl>& directory);
}  // namespace turnchangedfiles
