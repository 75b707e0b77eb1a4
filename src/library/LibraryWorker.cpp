/*
 * Moves blocking library work off the awaiting coroutine, and copies a file chunk by chunk into an
 * atomic write. Both report failure by exception, so copyFile() can serve as the work given to
 * run() and its errors still reach the awaiting caller.
 */
#include "library/LibraryWorker.h"

#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/OwnFile.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <exception>
#include <unistd.h>

namespace libraryworker {

QCoro::Task<> run(std::function<void()> work)
{
    // The exception travels as a plain return value, because a QFuture turns a throw that is not a
    // QException into QUnhandledException and the original type would be lost.
    std::exception_ptr error = co_await QtConcurrent::run([work = std::move(work)]() -> std::exception_ptr {
        try {
            work();
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
    if (error)
        std::rethrow_exception(error);
}

void copyFile(const QString& from, const QString& to, const QString& temporaryName)
{
    // Opened once, without waiting: a name swapped for a pipe or a device meanwhile is refused.
    ownfile::Read opened;
    const int fd = ownfile::open(from, opened);
    if (fd < 0) {
        if (opened.outcome == ownfile::Read::Outcome::notRegular)
            throw WorkspaceError(QStringLiteral("请选择可读取的普通文件。"));
        throw FileError(QStringLiteral("open"), from, opened.error ? opened.error : EIO);
    }
    QFile source;
    // With AutoCloseHandle the QFile owns the descriptor only once this open succeeds, so the
    // failure path closes it by hand.
    if (!source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(QStringLiteral("open"), from, EIO);
    }
    // The file as it was opened: what it grows by meanwhile is not copied.
    qint64 left = source.size();
    atomicfile::Options options;
    if (!temporaryName.isEmpty())
        options.temporaryName = temporaryName;
    atomicfile::write(
        to,
        [&](const atomicfile::Sink& sink) {
            QByteArray chunk(1 << 20, Qt::Uninitialized);
            while (left > 0) {
                // A file of 2.5 MiB is asked for as 1 MiB, 1 MiB and 0.5 MiB.
                const qint64 read = source.read(chunk.data(), std::min<qint64>(chunk.size(), left));
                if (read < 0)
                    throw FileError(QStringLiteral("read"), from, EIO);
                if (read == 0)
                    return;
                left -= read;
                sink(QByteArrayView(chunk.constData(), read));
            }
        },
        options);
}

}  // namespace libraryworker
