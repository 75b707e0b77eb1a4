#pragma once

#include "library/LibrarySpaceItem.h"

#include <QByteArray>
#include <QList>

// The whole content of library.json: spaces in creation order, items (trashed
// ones included) in insertion order.
struct LibraryIndex {
    QList<LibrarySpaceGroup> spaces;
    QList<LibrarySpaceItem> items;

    // Compact UTF-8 JSON.
    QByteArray encode() const;
    // All or nothing: throws JsonDecodeError on the first fault.
    static LibraryIndex decode(const QByteArray& bytes);

    bool operator==(const LibraryIndex&) const = default;
};
