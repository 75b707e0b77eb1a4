#pragma once

#include "store/KeptHistoryFile.h"
#include "store/RunOperations.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace runoperations {

// The bytes of a history document that deferred operations are decoded
// from; released (its owner's release called) when the last of them has
// been decoded or dropped.
class Source {
public:
    Source(const char* begin, qsizetype size, std::function<void()> release)
        : m_begin(begin), m_size(size), m_release(std::move(release))
    {
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source()
    {
        if (m_release)
            m_release();
    }

    const char* begin() const { return m_begin; }
    qsizetype size() const { return m_size; }

private:
    const char* m_begin;
    qsizetype m_size;
    std::function<void()> m_release;
};

// One run's operations as bytes: the array, and the whole run element around
// it, decoded through Qt's tree when the direct reader does not take the
// array, as a run loaded at once would be. Offsets in the file: in the
// source's memory until the load has checked every run (see keepInFile),
// read from the kept file after.
struct Pending {
    std::mutex where;  // guards source, file, checked, lost and copyKept
    std::shared_ptr<const Source> source;  // dropped once decoded or kept in the file
    std::shared_ptr<const KeptHistoryFile> file;  // the file the load read, if held
    bool checked = false;  // decodes, and the file is as read: may be written as it is
    // Failed to decode (a read of the file failed) when a save or an edit
    // needed them: saves go on without them, and one keeps the file that
    // holds them aside (copyKept then).
    bool lost = false;
    bool copyKept = false;
    qsizetype begin = 0;
    qsizetype end = 0;
    int depth = 0;  // the containers that enclose the array
    qsizetype runBegin = 0;
    qsizetype runEnd = 0;

    std::once_flag once;
    std::atomic<bool> decoded{false};
    bool failed = false;
    RunOperations::Value value;
};

// Decodes pending once (any thread); false when its bytes do not decode.
bool decode(Pending& pending);

// Whether pending's bytes decode, keeping nothing (any thread).
bool check(Pending& pending);

// Once every run checked out with the file unchanged: pending's bytes are
// read from the kept file from now on, and its source let go. False when no
// file is held.
bool keepInFile(Pending& pending);

// The array's bytes as the file holds them, for writing again, when they
// were checked and the file is still held (not decoded yet, or a later read
// of them failed); none otherwise, and when the file can no longer be read
// or changed.
std::optional<QByteArray> asWritten(Pending& pending);

// The same bytes as pending, not decoded yet: for a run to let go of what
// pending decoded and decode it again on next use. Null unless pending
// decoded them from the file the load checked, still held and as it was read.
std::shared_ptr<Pending> undecodedAgain(Pending& pending);

// Marks pending lost, once its decode failed (any thread); true when it is.
bool markLostIfFailed(Pending& pending);

// Whether pending is lost with no copy of the file holding it kept yet.
bool awaitsCopy(Pending& pending);
// Once a copy of the file holding pending was kept.
void copyKept(Pending& pending);

}  // namespace runoperations
