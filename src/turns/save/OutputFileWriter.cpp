/*
 * Puts bytes at a target in one of two ways: replacing a regular file, or creating one with a
 * write that refuses a taken name. The caller chooses the way, and the code does not switch when
 * the disk disagrees. File errors on both ways are turned into one message that carries the path.
 */
#include "turns/save/OutputFileWriter.h"

#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "files/LocalTextFile.h"
#include "turns/save/OutputFileName.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace outputfilewriter {

namespace {

WorkspaceError failure(const QString& why, const QString& path)
{
    return WorkspaceError(QStringLiteral("写入失败：") + why + u'\n' + path);
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // A slash at 0, as in "/a.txt", means the root; cutting there would leave an empty folder.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

Written replaceRegular(const QString& target, const QByteArray& bytes, bool readPrevious)
{
    // lstat does not follow links, so a link is refused instead of its target being examined. A
    // file that has vanished is refused too.
    struct stat info {};
    if (::lstat(QFile::encodeName(target).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        throw failure(QStringLiteral("只能替换普通文件。"), target);
    Written written{target, true, std::nullopt};
    try {
        // Read before the write, which replaces the old text; if the read fails, the file is still
        // untouched.
        if (readPrevious)
            written.previous = LocalFiles::readText(target);
        atomicfile::write(target, bytes, {.temporaryName = LocalFiles::temporaryName()});
    } catch (const FileError& error) {
        throw failure(error.reason(), target);
    } catch (const UserFacingError& error) {
        throw failure(error.message(), target);
    }
    return written;
}

Written create(const QString& target, const QByteArray& bytes, bool fresh)
{
    const QString folder = folderOf(target);
    const QString name = nameOf(target);
    QString candidate = target;
    // The plain name counts as the first, so numbering starts at 2: a.txt, a-2.txt, a-3.txt.
    for (int n = 2;; ++n) {
        try {
            atomicfile::write(candidate, bytes, {.noReplace = true, .temporaryName = LocalFiles::temporaryName()});
            return Written{candidate, false, std::nullopt};
        } catch (const FileError& error) {
            // Only a taken name in a fresh location leads to another try; every other error ends
            // the loop.
            if (error.code() != EEXIST || !fresh)
                throw failure(error.reason(), candidate);
        }
        // Numbered from the original name, not the last candidate, which would give a-2-3.txt.
        candidate = folder + u'/' + outputfilename::numbered(name, n);
    }
}

}  // namespace

Written write(const QString& target, const QByteArray& bytes, bool exists, bool fresh, bool readPrevious)
{
    if (exists)
        return replaceRegular(target, bytes, readPrevious);
    return create(target, bytes, fresh);
}

}  // namespace outputfilewriter
