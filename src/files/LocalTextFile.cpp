/*
 * Reads and writes small UTF-8 text files, refusing content that is not plain text. Both ways of
 * reading end in the same checks on an open descriptor, so what is checked is the file that was
 * opened, not whatever the path names later. Writing first tries to create the target; only when
 * the name is taken does it read the old text, compare it with the expected bytes if given, and
 * replace it.
 */
#include "files/LocalTextFile.h"

#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/RawName.h"
#include "files/LocalFilePaths.h"

#include <QFile>
#include <QStringDecoder>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalFiles {

namespace {

// Closes the descriptor on scope exit, so it is released also when a check in readText throws.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString parentOf(const QString& path)
{
    // "/a/b.txt" gives "/a"; "/b.txt" and a path without a slash both give "/".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

}  // namespace

QString temporaryName()
{
    return QStringLiteral(".halvex-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString readText(const QString& path)
{
    Descriptor file;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, so the regular-file
    // check can refuse it. O_NOFOLLOW makes a link as the last component fail here.
    file.fd = ::open(rawname::encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (file.fd < 0)
        throw FileError(QStringLiteral("open"), path, errno);
    return readText(file.fd, path);
}

QString readText(int fd, const QString& path)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw FileError(QStringLiteral("stat"), path, errno);
    if (!S_ISREG(info.st_mode))
        throw WorkspaceError(QStringLiteral("请选择常规文本文件：") + path);
    if (info.st_size > kTextLimit)
        throw WorkspaceError(QStringLiteral("文件超过 1 MB，请选取较小的文本文件。"));

    // One byte more than the limit, so a file that grew after fstat still shows up as too large.
    QByteArray bytes(kTextLimit + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(QStringLiteral("read"), path, errno);
        }
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);

    const QString refused = QStringLiteral("文件应为 1 MB 以内的 UTF-8 纯文本。");
    if (bytes.size() > kTextLimit || bytes.contains('\0'))
        throw WorkspaceError(refused);
    // An initial byte-order mark stays in the text, so the text's bytes are the file's.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw WorkspaceError(refused);
    return text;
}

ModelRefusal existingFileRefusal(const QString& target)
{
    const QString exists = QStringLiteral("同名文件已存在：") + target + QStringLiteral("。");
    return ModelRefusal(exists + QStringLiteral("替换现有文本需要用户在任务中提出，随后传 replace_existing=true。"),
                        exists + QStringLiteral("未覆盖原文件。"));
}

std::optional<QString> write(const QByteArray& bytes, const QString& target, bool replace,
                             const std::optional<QByteArray>& expected)
{
    const QString folder = parentOf(target);
    struct stat info {};
    if (::lstat(rawname::encoded(folder).constData(), &info) != 0)
        createFolders(folder);

    if (!expected) {
        try {
            atomicfile::write(target, bytes, {.noReplace = true, .temporaryName = temporaryName()});
            return std::nullopt;
        } catch (const FileError& error) {
            // Only a taken name goes on to the replacement path; other failures reach the caller.
            if (error.code() != EEXIST)
                throw;
        }
    }
    if (!replace)
        throw existingFileRefusal(target);

    QString current = readText(target);
    // The kept byte-order mark makes this a comparison of the file's exact bytes.
    if (expected && current.toUtf8() != *expected)
        throw WorkspaceError(QStringLiteral("文件已变化，未覆盖，请重新读取。"));
    atomicfile::write(target, bytes, {.temporaryName = temporaryName()});
    return current;
}

}  // namespace LocalFiles
