#include "store/HistoryLoader.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/Json.h"
#include "store/HistoryDocument.h"
#include "store/HugePageBuffer.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString HistoryLoad::notice() const
{
    switch (outcome) {
    case Outcome::missing:
    case Outcome::loaded:
        return QString();
    case Outcome::movedAside:
        return QStringLiteral("本地会话文件无法解析，原文件已保留为 ") + keptCopy + QStringLiteral("，现从空白会话开始。");
    case Outcome::unreadable:
        return QStringLiteral("无法读取本地会话：") + problem + QStringLiteral("。原文件保持不动，本次不会保存会话。");
    }
    return QString();
}

namespace historyloader {

namespace {

enum class ReadResult { ok, missing, failed };

ReadResult readWhole(const QString& path, QByteArray& bytes, QString& problem)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return ReadResult::missing;
        problem = QString::fromStdString(FileError(QStringLiteral("open"), path, error).what());
        return ReadResult::failed;
    }
    // Read straight into the buffer: a size one more than the file's lets
    // the first reads meet its end without growing.
    struct stat info {};
    qsizetype room = 1 << 16;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        room = qsizetype(info.st_size) + 1;
    bytes.resize(room);
    hugepagebuffer::advise(bytes);
    qsizetype size = 0;
    for (;;) {
        if (size == bytes.size())
            bytes.resize(size * 2);
        const ssize_t got = ::read(fd, bytes.data() + size, size_t(bytes.size() - size));
        if (got > 0) {
            size += got;
            continue;
        }
        if (got == 0) {
            bytes.resize(size);
            break;
        }
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        problem = QString::fromStdString(FileError(QStringLiteral("read"), path, error).what());
        return ReadResult::failed;
    }
    ::close(fd);
    return ReadResult::ok;
}

}  // namespace

QString keptCopyName(const QString& path, const QDateTime& now)
{
    return path + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

HistoryLoad read(const QString& path, const QDateTime& now)
{
    HistoryLoad load;
    QByteArray bytes;
    switch (readWhole(path, bytes, load.problem)) {
    case ReadResult::missing:
        load.outcome = HistoryLoad::Outcome::missing;
        return load;
    case ReadResult::failed:
        load.outcome = HistoryLoad::Outcome::unreadable;
        return load;
    case ReadResult::ok:
        break;
    }

    try {
        load.history = historydocument::decode(bytes);
        load.outcome = HistoryLoad::Outcome::loaded;
        return load;
    } catch (const JsonDecodeError& error) {
        load.problem = error.message();
    }

    // Keep the undecodable file under a name of its own, never over an earlier copy.
    const QString base = keptCopyName(path, now);
    for (int attempt = 1;; ++attempt) {
        const QString candidate = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
        try {
            atomicfile::renameNoReplace(path, candidate);
            load.outcome = HistoryLoad::Outcome::movedAside;
            load.keptCopy = candidate;
            return load;
        } catch (const FileError& error) {
            if (error.code() == EEXIST && attempt < 1000)
                continue;
            load.outcome = HistoryLoad::Outcome::unreadable;
            load.problem = QString::fromStdString(error.what());
            return load;
        }
    }
}

}  // namespace historyloader
