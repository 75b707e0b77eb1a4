#pragma once

#include "ui/live/TurnChangedFilesCard.h"

#include <QList>
#include <QUrl>
#include <optional>

// The files a turn wrote or edited, one entry per file in the order each was
// first touched, with the line counts summed over the turn. A file counts as
// new when the turn's first change of it created it.
namespace turnchangedfiles {
QList<TurnChangedFile> from(const QList<ChatOperation>& operations, const std::optional<QUrl>& directory);
// The file URL of a preview's path: "~" expanded, relative paths under directory.
std::optional<QUrl> fileURL(const OperationCodePreview& preview, const std::optional<QUrl>& directory);
}  // namespace turnchangedfiles
