/*
 * Puts the current history file under a second name before a save replaces it. keep gathers the
 * lost operations and tries names until one is free; keepUnder links the file and falls back to
 * copying its bytes. The caller replaces the file only after keep returns, and calls kept only
 * after that replacement.
 */
#include "store/LostOperationsCopy.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "store/HistoryLoader.h"
#include "store/RunOperationsPending.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lostoperationscopy {

namespace {

// Copies path's bytes to a new file copy; throws FileError (EEXIST when copy exists).
void copyBytes(const QString& path, const QString& copy)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError(QStringLiteral("open"), path, errno);
    try {
        atomicfile::write(
            copy,
            [&](const atomicfile::Sink& sink) {
                // One buffer of 1 MiB is reused for the pieces, so a large history is never held
                // whole in memory.
                QByteArray piece(1 << 20, Qt::Uninitialized);
                for (;;) {
                    const ssize_t got = ::read(fd, piece.data(), size_t(piece.size()));
                    if (got > 0)
                        sink(QByteArrayView(piece.constData(), got));
                    else if (got == 0)
                        return;
                    else if (errno != EINTR)
                        throw FileError(QStringLiteral("read"), path, errno);
                }
            },
            {.noReplace = true, .mode = 0600});
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// Keeps path's file under copy; false when copy exists.
bool keepUnder(const QString& path, const QString& copy)
{
    // The link names the same file, so a later rename over path takes away only the old name and
    // the bytes stay under copy.
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(copy).constData()) == 0) {
        atomicfile::syncFolderOf(copy);
        return true;
    }
    // Saved at once, since later calls may overwrite errno. EEXIST sends keep to the next name and
    // ENOENT ends the attempt; other errors, such as a file system without links, lead to the
    // copy.
    const int error = errno;
    if (error == EEXIST)
        return false;
    if (error == ENOENT)
        throw FileError(QStringLiteral("link"), path, error);
    try {
        copyBytes(path, copy);
    } catch (const FileError& failure) {
        // The name was taken after the link failed, so this counts as a used name, not as a failed
        // copy.
        if (failure.code() == EEXIST)
            return false;
        throw;
    }
    return true;
}

}  // namespace

Kept keep(const History& snapshot, const QString& path, const QDateTime& now)
{
    Kept out;
    for (const Run& run : snapshot.runs)
        run.operations.awaitingCopy(out.held);
    // When path has no file, held can be filled while copy stays empty.
    if (out.held.empty() || !QFileInfo::exists(path))
        return out;
    const QString base = historyloader::keptCopyName(path, now);
    for (int attempt = 1;; ++attempt) {
        // The names tried are base, base-2, base-3 and so on up to base-1000, after which the save
        // is refused with EEXIST.
        const QString candidate = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
        if (keepUnder(path, candidate)) {
            out.copy = candidate;
            return out;
        }
        if (attempt >= 1000)
            throw FileError(QStringLiteral("link"), candidate, EEXIST);
    }
}

void kept(const Kept& kept)
{
    for (const std::shared_ptr<runoperations::Pending>& pending : kept.held)
        runoperations::copyKept(*pending);
}

QString notice(const QString& copy)
{
    return QStringLiteral("本地会话文件中有运行步骤无法读回，原文件已保留为 ") + copy + QStringLiteral("，其余内容照常保存。");
}

}  // namespace lostoperationscopy
