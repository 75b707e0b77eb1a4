/*
 * Records the entries below a folder as removed and reads small text files, working through open
 * descriptors. removedUnder starts collect, which walks depth first and calls of for each regular
 * file; of opens it, and ofOpen checks, budgets and reads it. A text that cannot be had is no
 * error: the entry is still recorded without one.
 */
#include "confined/LayerTexts.h"

#include "confined/ConfinedTree.h"
#include "confined/TreeRemoval.h"
#include "projects/process/DirectoryHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace layertexts {

namespace {

using Change = LayerOutcome::Written::Change;

constexpr qint64 kTextLimit = 1 << 20;

QByteArray join(const QByteArray& relative, const QByteArray& name)
{
    return relative.isEmpty() ? name : relative + '/' + name;
}

void collect(int dir, const QByteArray& relative, int depth, Budget& budget, QList<LayerOutcome::Written>& out)
{
    for (const QByteArray& name : treeremoval::namesIn(dir)) {
        const QByteArray path = join(relative, name);
        struct stat info {};
        if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // The cap bounds the recursion and the descriptors it holds, one per level. A folder
            // at the cap, or one that cannot be opened, is still recorded itself.
            if (depth < ConfinedTree::kMaxDepth) {
                const DirectoryHandle below(::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (below.isOpen())
                    collect(below.fd(), path, depth + 1, budget, out);
            }
            out.append(LayerOutcome::Written{path, Change::removed, std::nullopt, std::nullopt, true});
            continue;
        }
        std::optional<QByteArray> text = S_ISREG(info.st_mode) ? of(dir, name, budget) : std::nullopt;
        out.append(LayerOutcome::Written{path, Change::removed, std::move(text), std::nullopt});
    }
}

}  // namespace

std::optional<QByteArray> of(int dir, const QByteArray& name, Budget& budget)
{
    // O_NOFOLLOW guards only the last component, so a slash would let a link in the middle be
    // followed.
    if (name.isEmpty() || name.contains('/'))
        return std::nullopt;
    const DirectoryHandle file(::openat(dir, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    return file.isOpen() ? ofOpen(file.fd(), budget) : std::nullopt;
}

std::optional<QByteArray> ofOpen(int fd, Budget& budget)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kTextLimit)
        return std::nullopt;
    // Taken whether or not it turns out to be text: the reads stay within the budget too.
    qint64 left = budget.left.load();
    // A failed exchange reloads left, so the size is compared again and two threads cannot take
    // the same bytes: with 3 left, two files of 2 yield one text.
    do {
        if (info.st_size > left)
            return std::nullopt;
    } while (!budget.left.compare_exchange_weak(left, left - info.st_size));
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file shrank after fstat: no partial text is returned, and its share of
        // the budget stays spent.
        if (got <= 0)
            return std::nullopt;
        done += got;
    }
    if (bytes.contains('\0'))
        return std::nullopt;
    return bytes;
}

QList<LayerOutcome::Written> removedUnder(int dir, const QByteArray& relative, Budget& budget)
{
    QList<LayerOutcome::Written> out;
    collect(dir, relative, 0, budget, out);
    return out;
}

}  // namespace layertexts
