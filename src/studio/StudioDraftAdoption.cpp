/*
 * Applies staged writes to a project folder so that either all of them land or the earlier files
 * come back. apply() opens the folder, prepares a temporary file beside each target, swaps them
 * all in, then awaits commit. Adoption holds the descriptors, temporary names and created folders,
 * and its destructor cleans up on success and failure alike. Work after the first open goes
 * through folder descriptors, so renaming a parent folder midway does not redirect it.
 */
#include "studio/StudioDraftAdoption.h"

#include "base/Errors.h"
#include "base/FileError.h"
#include "files/LocalTextFile.h"
#include "studio/StudioDraftRules.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace StudioDraftAdoption {

namespace {

// fd is the target's parent folder, borrowed from Adoption's m_folders and closed there. After an
// exchange, temp names the earlier content instead of the draft.
struct Entry {
    int fd = -1;
    QString name;
    QString temp;
    std::optional<QByteArray> hash;  // present: the target is replaced
    QByteArray draftHash;            // what the target holds once the entry is in place
};

[[noreturn]] void fail(const QString& text)
{
    throw WorkspaceError(text);
}

QByteArray bytes(const QString& text)
{
    return text.toUtf8();
}

int openFolderWithoutLinks(const QByteArray& path)
{
    open_how how{};
    how.flags = static_cast<__u64>(O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // RESOLVE_NO_SYMLINKS refuses a link in any component of the path, where O_NOFOLLOW would
    // check only the last one.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd;
    do {
        fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The hash of name's text in folder; none when there is no such name.
std::optional<QByteArray> currentHash(int folder, const QString& name)
{
    // O_NOFOLLOW makes a link fail with an error other than ENOENT, so it is reported instead of
    // passing for a missing file. O_NONBLOCK keeps the open from hanging on a FIFO.
    const int fd = ::openat(folder, bytes(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(QStringLiteral("目标不可读或包含符号链接：") + name);
    }
    // Closes the descriptor also when readText throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    return StagedWrite::hash(LocalFiles::readText(fd, name));
}

bool renameIn(int folder, const QString& from, const QString& to, unsigned int flags)
{
    return ::renameat2(folder, bytes(from).constData(), folder, bytes(to).constData(), flags) == 0;
}

void writeAll(int fd, const QByteArray& data, const QString& path)
{
    // write may take fewer bytes than asked, so the loop goes on from done until all are written.
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(QStringLiteral("write"), path, errno);
        }
        done += n;
    }
    if (::fdatasync(fd) != 0)
        throw FileError(QStringLiteral("fdatasync"), path, errno);
}

// One call's open folders, created folders and prepared entries, released on every exit.
class Adoption {
public:
    // The order matters: temporary files go first so that created folders can be empty, folders go
    // deepest first, and descriptors close last because both steps use them. Temporary names in
    // m_conflicts are kept, as they may hold the only copy of the earlier content.
    ~Adoption()
    {
        for (const Entry& entry : m_entries) {
            if (!m_conflicts.contains(entry.temp))
                ::unlinkat(entry.fd, bytes(entry.temp).constData(), 0);
        }
        if (!m_committed) {
            // AT_REMOVEDIR fails on a folder that is not empty, so files others put there
            // meanwhile survive.
            for (auto it = m_created.crbegin(); it != m_created.crend(); ++it)
                ::unlinkat(it->first, bytes(it->second).constData(), AT_REMOVEDIR);
        }
        for (const int fd : std::as_const(m_folders))
            ::close(fd);
    }

    void openProject(const QByteArray& path)
    {
        const int fd = openFolderWithoutLinks(path);
        if (fd < 0)
            fail(QStringLiteral("目标目录不存在或包含符号链接。"));
        m_folders.insert(QString(), fd);
    }

    // Walks to the target's folder, creating what is missing, then checks the target and writes
    // the draft beside it. For src/ui/a.cpp the folders are cached under /src and /src/ui, so a
    // second file in src/ui reuses the open descriptor. No target is touched yet.
    void prepare(const StagedWrite& write)
    {
        studiodraft::validate(write.path);
        const QStringList pieces = write.path.split(QLatin1Char('/'));
        int folder = m_folders.value(QString());
        QString key;
        for (qsizetype k = 0; k + 1 < pieces.size(); ++k) {
            const QString& piece = pieces[k];
            key += QLatin1Char('/') + piece;
            if (const auto it = m_folders.constFind(key); it != m_folders.cend()) {
                folder = *it;
                continue;
            }
            const QByteArray name = bytes(piece);
            // Only folders made here are recorded for removal; EEXIST means the name was there
            // before, and the open below then checks that it is a real folder.
            if (::mkdirat(folder, name.constData(), 0755) == 0)
                m_created.append({folder, piece});
            else if (errno != EEXIST)
                fail(QStringLiteral("无法创建目录 ") + piece);
            const int next = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                fail(QStringLiteral("目录无效或包含符号链接：") + piece);
            m_folders.insert(key, next);
            folder = next;
        }
        const QString name = pieces.last();
        // Both sides are optional: without a baseline the target must be absent, with one its text
        // must hash to the same value.
        if (currentHash(folder, name) != write.baselineHash)
            fail(QStringLiteral("文件已变化，未采纳：") + write.path);

        const QString temp = temporaryName();
        const int fd = ::openat(folder, bytes(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        if (fd < 0)
            fail(QStringLiteral("无法暂存 ") + write.path);
        const QByteArray content = bytes(write.content);
        // Recorded before the write, so that the destructor deletes the temporary file if writing
        // fails.
        m_entries.append({folder, name, temp, write.baselineHash, StagedWrite::hash(write.content)});
        try {
            writeAll(fd, content, write.path);
            // The exchange puts a new inode under the target's name, so the old permission bits
            // are copied over beforehand.
            if (write.baselineHash) {
                struct stat status {};
                if (::fstatat(folder, bytes(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
                    && ::fchmod(fd, status.st_mode & 0777) != 0)
                    fail(QStringLiteral("无法保留原文件权限。"));
            }
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (::close(fd) != 0)
            throw FileError(QStringLiteral("close"), write.path, errno);
    }

    // Puts every entry in place; on failure the placed ones go back first.
    void place()
    {
        for (qsizetype k = 0; k < m_entries.size(); ++k) {
            const Entry& entry = m_entries[k];
            // The exchange keeps the old file under the temporary name, ready for undo; a new file
            // must not overwrite one that appeared since prepare.
            const unsigned int flags = entry.hash ? RENAME_EXCHANGE : RENAME_NOREPLACE;
            if (!renameIn(entry.fd, entry.temp, entry.name, flags)) {
                // Entry k was not swapped, so only those before it go back. The checks below pass
                // k + 1, because by then entry k is in place.
                undo(k);
                fail(QStringLiteral("文件冲突，未采纳：") + entry.name);
            }
            if (!entry.hash)
                continue;
            // The exchanged-out file is hashed again, which catches a change made between prepare
            // and the swap.
            std::optional<QByteArray> previous;
            try {
                previous = currentHash(entry.fd, entry.temp);
            } catch (...) {
                undoAndRethrow(k + 1, std::current_exception());
            }
            if (previous != entry.hash) {
                undo(k + 1);
                fail(QStringLiteral("文件在采纳时发生变化：") + entry.name);
            }
        }
    }

    // Takes entries m-1 down to 0 back. A target that no longer holds the
    // draft's bytes was changed meanwhile by someone else: it stays, and so
    // does the earlier content under its temporary name, both named in the
    // conflict. Throws that conflict when there is one.
    void undo(qsizetype m)
    {
        QStringList names;
        for (qsizetype k = m - 1; k >= 0; --k) {
            const Entry& entry = m_entries[k];
            bool holdsDraft = false;
            try {
                // A target that is missing, unreadable or now a link counts as changed.
                holdsDraft = currentHash(entry.fd, entry.name) == entry.draftHash;
            } catch (...) {
                holdsDraft = false;
            }
            const unsigned int flags = entry.hash ? RENAME_EXCHANGE : RENAME_NOREPLACE;
            if (holdsDraft && renameIn(entry.fd, entry.name, entry.temp, flags))
                continue;
            m_conflicts.insert(entry.temp);
            // A replaced file is reported by its backup's temporary name; a new file has no
            // backup, so its own name is given.
            names.append(entry.hash ? entry.temp : entry.name);
        }
        if (!names.isEmpty())
            fail(QStringLiteral("回退遇到冲突，请检查目录中的备份：") + names.join(QStringLiteral("、")));
    }

    [[noreturn]] void undoAndRethrow(qsizetype m, std::exception_ptr error)
    {
        // If undo meets a conflict it throws here, and that error takes the place of the given
        // one.
        undo(m);
        std::rethrow_exception(error);
    }

    qsizetype size() const { return m_entries.size(); }
    void setCommitted() { m_committed = true; }

private:
    QHash<QString, int> m_folders;
    QList<std::pair<int, QString>> m_created;
    QList<Entry> m_entries;
    QSet<QString> m_conflicts;
    bool m_committed = false;
};

}  // namespace

QString temporaryName()
{
    return QStringLiteral(".tamsel-draft-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QCoro::Task<> apply(QList<StagedWrite> writes, QUrl folder, std::function<QCoro::Task<>()> commit)
{
    if (!folder.isLocalFile())
        fail(QStringLiteral("目标目录无效。"));
    Adoption adoption;
    adoption.openProject(QFile::encodeName(folder.toLocalFile()));

    QSet<QString> lowered;
    for (const StagedWrite& write : std::as_const(writes))
        lowered.insert(write.path.toLower());
    // Paths are compared in lower case, so Main.cpp and main.cpp together are refused; 48 files
    // pass and 49 do not.
    if (writes.isEmpty() || writes.size() > 48 || lowered.size() != writes.size())
        fail(QStringLiteral("草稿文件列表异常或存在重名文件。"));

    // All files are prepared before the first swap, so a stale target or failed write stops the
    // adoption with no target changed.
    for (const StagedWrite& write : std::as_const(writes))
        adoption.prepare(write);
    adoption.place();

    std::exception_ptr failure;
    try {
        co_await commit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        adoption.undoAndRethrow(adoption.size(), failure);
    // From here the destructor keeps the created folders and only deletes the temporary files,
    // which now hold the replaced contents.
    adoption.setCommitted();
}

}  // namespace StudioDraftAdoption
