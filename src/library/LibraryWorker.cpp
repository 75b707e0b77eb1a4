#include "library/LibraryWorker.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <exception>

namespace libraryworker {

QCoro::Task<> run(std::function<void()> work)
{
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
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("open"), from, errno ? errno : EIO);
    atomicfile::Options options;
    if (!temporaryName.isEmpty())
        options.temporaryName = temporaryName;
    atomicfile::write(
        to,
        [&](const atomicfile::Sink& sink) {
            QByteArray chunk(1 << 20, Qt::Uninitialized);
            for (;;) {
                const qint64 read = source.read(chunk.data(), chunk.size());
                if (read < 0)
                    throw FileError(QStringLiteral("read"), from, EIO);
                if (read == 0)
                    return;
                sink(QByteArrayView(chunk.constData(), read));
            }
        },
        options);
}

}  // namespace libraryworker
