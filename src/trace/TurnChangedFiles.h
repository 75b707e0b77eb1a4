#pragma once

#include "trace/InspectorFileItem.h"

#include <QList>
#include <QUrl>
#include <optional>

// One file a turn changed, with its line counts over the turn.
struct TurnChangedFile {
    InspectorFileItem item;  // of the file's latest applied change
    bool isNew = false;      // as the file's first applied change left it
    qint64 added = 0;
    qint64 removed = 0;

    QString id() const { return item.id(); }
    bool operator==(const TurnChangedFile&) const = default;
};

// The files a turn's applied changes touched, one entry per file in the order
// each was first changed. Snippet changes add their line counts up; a
// whole-file change's counts stand for the file and replace the sum so far.
namespace turnchangedfiles {
QList<TurnChangedFile> from(const QList<ChatOperation>& operations, const std::optional<QUrl>& directory);
}  // namespace turnchangedfiles
