#pragma once

#include <QUuid>

// The place the library shows: one user space (by id), all, mine, shared,
// drive or trash. Never stored.
struct LibrarySpaceSection {
    enum class Kind { space, all, mine, shared, drive, trash };
    Kind kind = Kind::all;
    QUuid space;  // for Kind::space only

    static LibrarySpaceSection inSpace(const QUuid& id) { return {Kind::space, id}; }
    static LibrarySpaceSection of(Kind kind) { return {kind, QUuid()}; }

    bool operator==(const LibrarySpaceSection& other) const
    {
        return kind == other.kind && (kind != Kind::space || space == other.space);
    }
};
