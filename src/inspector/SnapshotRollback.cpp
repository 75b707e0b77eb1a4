/*
 * Undoes a recorded file change once the disk is found to hold the text that change wrote.
 * rollback() checks the path, compares the content, then trashes a new file or swaps the earlier
 * text into an edited one. Both helpers compare again after the file has been displaced, because
 * another program may write between check and change. SnapshotRollbacks::run moves this to a
 * worker thread and queues calls with the same item id on one lock.
 */
#include "inspector/SnapshotRollback.h"

#include "base/AsyncLock.h"
#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "files/LocalTextFile.h"
#include "inspector/InspectorItems.h"
#include "inspector/InspectorPaths.h"
#include "platform/Trash.h"
#include "studio/StudioFileAccess.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <exception>

namespace snapshotrollback {

namespace {

const QString kNotRollbackable = QStringLiteral("此文件不在当前项目或已交付文件中，或没有可回退的完整快照。");
const QString kPathChanged = QStringLiteral("文件路径已变化，已取消回退。");
const QString kChangedAgain = QStringLiteral("文件已被再次修改，未移入废纸篓。");
const QString kChanged = QStringLiteral("文件已变化，未覆盖，请重新读取。");

// The text of a file read through fd, or none when it is no longer a readable text file.
std::optional<QByteArray> bytesOf(int fd, const QString& path)
{
    if (fd < 0)
        return std::nullopt;
    try {
        return LocalFiles::readText(fd, path).toUtf8();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void trashNewFile(const QString& path, const QByteArray& content, const Hooks& hooks)
{
    if (hooks.beforeChange)
        hooks.beforeChange();
    const QString trashed = trash::moveToTrash(path);
    // What went to the Trash may not be what was compared: then it comes back.
    std::optional<QByteArray> moved;
    // A trashed file that cannot be read leaves moved empty, which differs from content, so it is
    // put back like a changed one.
    try {
        moved = LocalFiles::readText(trashed).toUtf8();
    } catch (const std::exception&) {
    }
    if (moved == content)
        return;
    trash::putBack(trashed, path);
    throw WorkspaceError(kChangedAgain);
}

void restoreEarlierText(const QString& path, const QByteArray& earlier, const QByteArray& content, const Hooks& hooks)
{
    if (hooks.beforeChange)
        hooks.beforeChange();
    try {
        atomicfile::exchange(path, earlier, [&](int displaced) {
            // Compares what was actually swapped out, so a write made just before the swap is
            // noticed. An unreadable file yields none and counts as changed.
            if (bytesOf(displaced, path) != content)
                throw WorkspaceError(kChanged);
        });
    } catch (const FileError& error) {
        // Just these two codes lead to the fallback; other file errors go to the caller.
        if (error.code() != EINVAL && error.code() != ENOSYS)
            throw;
        // A file system that cannot swap: the compared write, with its own check.
        LocalFiles::write(earlier, path, true, content);
    }
}

}  // namespace

QString rollback(const InspectorFileItem& item, const QList<QUrl>& roots, const Hooks& hooks)
{
    // The last two tests guard the dereferences of url and filePath below.
    if (!inspectoritems::canRollback(item, roots) || !item.url || !item.preview.filePath)
        throw WorkspaceError(kNotRollbackable);
    const QUrl resolved = inspectorpaths::resolved(*item.url);
    // The recorded location must already be its own resolved form; a symbolic link anywhere along
    // it makes the two differ.
    if (resolved != *item.url)
        throw WorkspaceError(kPathChanged);

    // The content comparisons below read through this handle, so they see the file that was opened
    // here even if the path is replaced meanwhile.
    const StudioFileAccess::CheckedFile file = StudioFileAccess::open(QUrl::fromLocalFile(*item.preview.filePath));
    const QUrl& checked = file.location();
    if (checked != resolved)
        throw WorkspaceError(kPathChanged);
    // A delivered file may lie outside the roots. Any other file has its containment tested again,
    // this time on the location that was opened.
    const bool delivered = item.recordedOutput && InspectorFileItem::standardized(*item.recordedOutput) == *item.url;
    if (!delivered && !inspectorpaths::insideAny(checked, roots))
        throw WorkspaceError(kPathChanged);

    const QString path = checked.toLocalFile();
    const QByteArray content = item.preview.content.toString().toUtf8();
    if (item.isNew()) {
        if (LocalFiles::readText(file.handle().fd, path).toUtf8() != content)
            throw WorkspaceError(kChangedAgain);
        trashNewFile(path, content, hooks);
    } else if (item.preview.oldText) {
        if (LocalFiles::readText(file.handle().fd, path).toUtf8() != content)
            throw WorkspaceError(kChanged);
        restoreEarlierText(path, item.preview.oldText->toString().toUtf8(), content, hooks);
    }
    return QStringLiteral("已回退 ") + item.preview.fileName;
}

}  // namespace snapshotrollback

SnapshotRollbacks::SnapshotRollbacks() = default;
SnapshotRollbacks::~SnapshotRollbacks() = default;

SnapshotRollbacks& SnapshotRollbacks::shared()
{
    static SnapshotRollbacks rollbacks;
    return rollbacks;
}

// The arguments are taken by value because the coroutine still needs them after it has suspended.
QCoro::Task<QString> SnapshotRollbacks::run(InspectorFileItem item, QList<QUrl> roots, snapshotrollback::Hooks hooks)
{
    const QString key = item.id();
    std::shared_ptr<AsyncLock>& slot = m_locks[key];
    if (!slot)
        slot = std::make_shared<AsyncLock>();
    // Other calls may change the hash while this one is suspended, which would invalidate the slot
    // reference. The copy also keeps the lock alive after its entry is removed.
    const std::shared_ptr<AsyncLock> lock = slot;
    AsyncLock::Guard guard = co_await lock->acquire();

    using Outcome = std::pair<QString, std::exception_ptr>;
    // The exception travels back as a value, so the release and cleanup below run after a failed
    // rollback too.
    const Outcome outcome = co_await QtConcurrent::run([item, roots, hooks]() -> Outcome {
        try {
            return {snapshotrollback::rollback(item, roots, hooks), nullptr};
        } catch (...) {
            return {QString(), std::current_exception()};
        }
    });
    guard.release();
    // Tested after the release, since this call's own guard would otherwise count as a holder.
    // With a waiter the entry must stay, or a later call would create a second lock for the same
    // file.
    if (!lock->isLocked() && lock->waiterCount() == 0)
        m_locks.remove(key);
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    co_return outcome.first;
}
