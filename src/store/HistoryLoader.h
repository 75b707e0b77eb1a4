#pragma once

#include "store/DeferredOperations.h"
#include "store/History.h"

#include <QDateTime>
#include <QString>

// Reads workspace.json at start. A file that exists but cannot be decoded is
// moved aside ("workspace.json.unreadable-<time>") before anything new is
// written; a file that cannot be read at all (permission, I/O) is left alone
// and must not be written over.
struct HistoryLoad {
    enum class Outcome {
        missing,     // no file: the fallback history
        loaded,      // decoded
        movedAside,  // undecodable, kept under keptCopy; the fallback history
        unreadable,  // could not be read (or moved aside); the fallback history, saves refused
    };

    Outcome outcome = Outcome::missing;
    History history = History::fallback();
    QString keptCopy;  // movedAside
    QString problem;   // what went wrong (decode error or system error)
    // loaded: the runs' operations left undecoded, if any; finish() tells
    // whether the file must be read again whole.
    std::shared_ptr<DeferredOperations> deferred;

    bool refusesSaves() const { return outcome == Outcome::unreadable; }
    // The notice for the user, or empty.
    QString notice() const;
};

namespace historyloader {

// Reads and decodes path; does no repairs. Safe on any thread. threads: the
// threads that decode a large file, 0 for one per core. deferOperations: a
// large file's runs' operations may be left undecoded (see HistoryLoad).
HistoryLoad read(const QString& path, const QDateTime& now, int threads = 0, bool deferOperations = false);

// The name a corrupt file is kept under: <file>.unreadable-<yyyyMMdd-HHmmss>.
QString keptCopyName(const QString& path, const QDateTime& now);

}  // namespace historyloader
