#include "store/HistoryLoader.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/Json.h"
#include "base/OwnFile.h"
#include "store/HistoryDocument.h"
#include "store/HistoryJsonReader.h"
#include "store/HugePageBuffer.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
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

// Reads fd from size on into bytes, growing it, up to the end.
bool readRest(int fd, QByteArray& bytes, qsizetype size, int& error)
{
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
            return true;
        }
        if (errno == EINTR)
            continue;
        error = errno;
        return false;
    }
}

int openFile(const QString& path, ReadResult& result, QString& problem)
{
    // Only a regular file (or a link to one) is opened, and without blocking:
    // a FIFO or device in its place is named and left as it is.
    ownfile::Read refused;
    const int fd = ownfile::open(path, refused);
    if (fd < 0) {
        result = refused.outcome == ownfile::Read::Outcome::missing ? ReadResult::missing : ReadResult::failed;
        if (refused.outcome == ownfile::Read::Outcome::notRegular)
            problem = QStringLiteral("「%1」不是普通文件").arg(path);
        else if (result == ReadResult::failed)
            problem = QString::fromStdString(FileError(QStringLiteral("open"), path, refused.error).what());
    }
    return fd;
}

// Room for the whole file and one byte more, so that the reads meet its end
// without growing; 0 when its size is not known.
qsizetype roomFor(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        return qsizetype(info.st_size) + 1;
    return 0;
}

// Files at least this large are decoded while they are read.
constexpr qsizetype overlappedFrom = 4 << 20;
constexpr size_t readPiece = 2 << 20;

// The file of fd held open on a descriptor of its own, with its identity
// then; null when no descriptor is left.
std::shared_ptr<const KeptHistoryFile> keptFile(int fd, const QString& path, const struct stat& identity)
{
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0)
        return nullptr;
    return std::make_shared<const KeptHistoryFile>(path, kept, identity);
}

// Reads path whole and decodes it while the reads go on: a thread reads it
// in pieces into one buffer, and the decoder splits what came. A file that
// grows meanwhile is read to its end and decoded again whole. Returns false
// when the file could not be read (problem set).
bool readDecoding(int fd, const QString& path, qsizetype room, int threads, bool deferOperations, HistoryLoad& load)
{
    // The file as it is before the reads: operations left undecoded are read
    // from it again later only while it stays so.
    struct stat identity {};
    if (deferOperations && ::fstat(fd, &identity) != 0)
        deferOperations = false;
    // Held by the operations left undecoded, if any.
    const auto buffer = std::make_shared<QByteArray>();
    QByteArray& bytes = *buffer;
    bytes.resize(room);
    hugepagebuffer::advise(bytes);
    historyjsonreader::ArrivingBytes arriving;
    qsizetype size = 0;
    int error = 0;
    bool full = false;
    std::thread reader;
    try {
        reader = std::thread([&] {
            for (;;) {
                if (size == room) {
                    full = true;  // the file grew
                    break;
                }
                const ssize_t got = ::read(fd, bytes.data() + size, std::min(readPiece, size_t(room - size)));
                if (got > 0) {
                    size += got;
                    arriving.arrived(size, false);
                    continue;
                }
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    error = errno;
                break;
            }
            arriving.arrived(size, true);
        });
    } catch (const std::system_error&) {
        // No thread: the reads and the decode in turn.
        if (!readRest(fd, bytes, 0, error)) {
            load.problem = QString::fromStdString(FileError(QStringLiteral("read"), path, error).what());
            return false;
        }
        try {
            load.history = historydocument::decode(bytes);
            load.outcome = HistoryLoad::Outcome::loaded;
        } catch (const JsonDecodeError& failure) {
            load.problem = failure.message();
        }
        return true;
    }

    std::exception_ptr thrown;
    std::optional<History> history;
    const auto source = deferOperations ? std::make_shared<runoperations::Source>(bytes.constData(), room, [buffer] {})
                                        : nullptr;
    const auto file = deferOperations ? keptFile(fd, path, identity) : nullptr;
    try {
        history = historyjsonreader::decode(bytes.constData(), arriving, threads, nullptr, source);
    } catch (...) {
        thrown = std::current_exception();
    }
    reader.join();
    if (thrown && source && !full && error == 0) {
        // The error a decode of everything meets first.
        try {
            history = historyjsonreader::decode(QByteArray::fromRawData(bytes.constData(), size), threads);
            thrown = nullptr;
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    if (error != 0) {
        load.problem = QString::fromStdString(FileError(QStringLiteral("read"), path, error).what());
        return false;
    }
    try {
        if (full) {
            history.reset();
            thrown = nullptr;
            if (!readRest(fd, bytes, size, error)) {
                load.problem = QString::fromStdString(FileError(QStringLiteral("read"), path, error).what());
                return false;
            }
            history = historydocument::decode(bytes);
        } else if (thrown) {
            std::rethrow_exception(thrown);
        }
        load.history = std::move(*history);
        load.outcome = HistoryLoad::Outcome::loaded;
        if (source && !full)
            load.deferred = DeferredOperations::of(load.history, source, file);
    } catch (const JsonDecodeError& failure) {
        load.problem = failure.message();
    }
    return true;
}

// Whether every page of the mapping is in the page cache.
bool cached(void* mapped, size_t size)
{
    const auto page = size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    if (::mincore(mapped, size, resident.data()) != 0)
        return false;
    return std::all_of(resident.begin(), resident.end(), [](unsigned char bits) { return (bits & 1) != 0; });
}

// Decodes a large file through a read-only mapping of it: its bytes come
// straight from the page cache, without a buffer the kernel must first clear
// and then copy them into. The app replaces the file by renaming, never in
// place, so the mapped bytes stay as they were. False (load untouched) when
// it cannot be mapped, is not wholly in the page cache (a read would meet a
// disk error as an error, where a mapping meets it as a fatal signal) or
// changed while it was decoded: the caller then reads it as before.
bool decodeMapped(int fd, const QString& path, int threads, bool deferOperations, HistoryLoad& load)
{
    struct stat before {};
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode) || before.st_size < overlappedFrom)
        return false;
    const auto size = size_t(before.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    if (!cached(mapped, size)) {
        ::munmap(mapped, size);
        return false;
    }
    // The mapping, kept while operations left undecoded are checked, and the
    // file, held open for them after.
    const auto file = deferOperations ? keptFile(fd, path, before) : nullptr;
    const auto source = std::make_shared<runoperations::Source>(static_cast<const char*>(mapped), qsizetype(size),
                                                                [mapped, size] { ::munmap(mapped, size); });
    const auto unchanged = [before](int descriptor) {
        struct stat after {};
        return ::fstat(descriptor, &after) == 0 && after.st_size == before.st_size && after.st_ino == before.st_ino
               && after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
    };
    const QByteArray bytes = QByteArray::fromRawData(source->begin(), source->size());
    std::optional<History> history;
    std::optional<JsonDecodeError> failure;
    try {
        // Every record copies what it keeps: nothing but the operations left
        // undecoded refers to the mapping after this.
        history = historyjsonreader::decode(bytes, threads, nullptr, file ? source : nullptr);
    } catch (const JsonDecodeError& error) {
        failure = error;
    } catch (...) {
        return false;
    }
    if (failure && file) {
        // The error a decode of everything meets first.
        try {
            history = historyjsonreader::decode(bytes, threads);
            failure.reset();
        } catch (const JsonDecodeError& error) {
            failure = error;
        } catch (...) {
            return false;
        }
    }
    if (!unchanged(fd))
        return false;
    if (failure) {
        load.problem = failure->message();
        return true;
    }
    load.history = std::move(*history);
    load.outcome = HistoryLoad::Outcome::loaded;
    if (file)
        load.deferred = DeferredOperations::of(load.history, source, file);
    return true;
}

ReadResult readWhole(int fd, const QString& path, qsizetype room, QByteArray& bytes, QString& problem)
{
    bytes.resize(room > 0 ? room : qsizetype(1) << 16);
    hugepagebuffer::advise(bytes);
    int error = 0;
    if (!readRest(fd, bytes, 0, error)) {
        problem = QString::fromStdString(FileError(QStringLiteral("read"), path, error).what());
        return ReadResult::failed;
    }
    return ReadResult::ok;
}

}  // namespace

QString keptCopyName(const QString& path, const QDateTime& now)
{
    return path + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

HistoryLoad read(const QString& path, const QDateTime& now, int threads, bool deferOperations)
{
    HistoryLoad load;
    ReadResult result = ReadResult::ok;
    const int fd = openFile(path, result, load.problem);
    if (fd < 0) {
        load.outcome = result == ReadResult::missing ? HistoryLoad::Outcome::missing : HistoryLoad::Outcome::unreadable;
        return load;
    }
    const qsizetype room = roomFor(fd);
    if (room >= overlappedFrom && decodeMapped(fd, path, threads, deferOperations, load)) {
        ::close(fd);
        if (load.outcome == HistoryLoad::Outcome::loaded)
            return load;
    } else if (room >= overlappedFrom) {
        const bool read = readDecoding(fd, path, room, threads, deferOperations, load);
        ::close(fd);
        if (!read) {
            load.outcome = HistoryLoad::Outcome::unreadable;
            return load;
        }
        if (load.outcome == HistoryLoad::Outcome::loaded)
            return load;
    } else {
        QByteArray bytes;
        result = readWhole(fd, path, room, bytes, load.problem);
        ::close(fd);
        if (result == ReadResult::failed) {
            load.outcome = HistoryLoad::Outcome::unreadable;
            return load;
        }
        try {
            load.history = historydocument::decode(bytes);
            load.outcome = HistoryLoad::Outcome::loaded;
            return load;
        } catch (const JsonDecodeError& error) {
            load.problem = error.message();
        }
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
