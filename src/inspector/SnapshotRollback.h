#pragma once

#include "trace/InspectorFileItem.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class AsyncLock;

// Puts a file a turn wrote or edited back to its state before the turn.
namespace snapshotrollback {

// How a rollback reaches the disk; tests replace parts of it.
struct Hooks {
    // Runs after the file was checked and before it is replaced or trashed.
    std::function<void()> beforeChange;
};

// Refuses an item that cannot be rolled back within roots, a path through a
// symbolic link or one that changed, and a file that no longer holds the
// turn's text. A new file goes to the Trash and stays there only if the
// trashed copy still holds that text; an edited file gets its earlier text
// swapped in, and is swapped back unless the file swapped out held that text.
// Returns "已回退 " and the file name; throws WorkspaceError or FileError, and
// then the file is as it was. Runs on the calling thread.
QString rollback(const InspectorFileItem& item, const QList<QUrl>& roots, const Hooks& hooks = {});

}  // namespace snapshotrollback

// The inspector's rollbacks: each runs on a worker thread; a second one for
// the same file waits until the first has ended. Main thread only.
class SnapshotRollbacks {
public:
    SnapshotRollbacks();
    ~SnapshotRollbacks();
    SnapshotRollbacks(const SnapshotRollbacks&) = delete;
    SnapshotRollbacks& operator=(const SnapshotRollbacks&) = delete;

    static SnapshotRollbacks& shared();

    QCoro::Task<QString> run(InspectorFileItem item, QList<QUrl> roots, snapshotrollback::Hooks hooks = {});
    // A rollback of the file with this item id is running or waiting.
    bool isBusy(const QString& id) const { return m_locks.contains(id); }

private:
    QHash<QString, std::shared_ptr<AsyncLock>> m_locks;
};
