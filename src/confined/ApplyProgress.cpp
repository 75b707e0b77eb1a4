#include "confined/ApplyProgress.h"

#include "confined/ConfinedTree.h"
#include "confined/TreeRemoval.h"
#include "projects/process/DirectoryHandle.h"

#include <QFile>
#include <QSet>

#include <dirent.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The folders of a layer may have been closed by the run: opened up to be read.
int openFolder(int dir, const char* name)
{
    int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && ::fchmodat(dir, name, 0700, 0) == 0)
        fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

// Calls found with the relative path of every entry below dir that is no folder.
template <typename Found>
void walk(int dir, const QByteArray& relative, int depth, const Found& found)
{
    if (depth > ConfinedTree::kMaxDepth)
        return;
    for (const treeremoval::Named& entry : treeremoval::typedNamesIn(dir)) {
        const QByteArray& name = entry.name;
        const QByteArray path = relative.isEmpty() ? name : relative + '/' + name;
        // The listing tells the type; asked of the entry only where it does not.
        struct stat info {};
        if (entry.type == DT_UNKNOWN && ::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (entry.type == DT_UNKNOWN ? !S_ISDIR(info.st_mode) : entry.type != DT_DIR) {
            found(path);
            continue;
        }
        const DirectoryHandle below(openFolder(dir, name.constData()));
        if (below.isOpen())
            walk(below.fd(), path, depth + 1, found);
    }
}

// One line a path: backslash and line break escaped.
QByteArray line(const QByteArray& relative)
{
    QByteArray out;
    out.reserve(relative.size() + 1);
    for (const char c : relative) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + '\n';
}

// Whether the layer's file at relative is what the folder holds there (present): a copy the kill
// caught after it landed, before its line was written.
bool landedInFlight(int layer, const QByteArray& relative, const struct stat& present)
{
    struct stat copied {};
    if (::fstatat(layer, relative.constData(), &copied, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(copied.st_mode) ||
        !S_ISREG(present.st_mode))
        return false;
    return copied.st_size == present.st_size && copied.st_mtim.tv_sec == present.st_mtim.tv_sec &&
           copied.st_mtim.tv_nsec == present.st_mtim.tv_nsec;
}

QByteArray unescaped(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

constexpr QByteArrayView kPlanned = "planned ";

}  // namespace

ApplyProgress::ApplyProgress(QString path, const std::atomic<bool>* stop) : m_path(std::move(path)), m_stop(stop) {}

ApplyProgress::~ApplyProgress()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ApplyProgress::begin(qsizetype planned)
{
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    const QByteArray head = kPlanned.toByteArray() + QByteArray::number(planned) + '\n';
    if (m_fd >= 0 && ::write(m_fd, head.constData(), size_t(head.size())) != head.size()) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void ApplyProgress::kept(const QByteArray& relative)
{
    // No relative path begins with a slash: the mark of a kept one.
    applied('/' + relative);
}

void ApplyProgress::applied(const QByteArray& relative)
{
    if (m_fd < 0)
        return;
    const QByteArray text = line(relative);
    if (::write(m_fd, text.constData(), size_t(text.size())) != text.size()) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool ApplyProgress::stopRequested() const
{
    return m_stop && m_stop->load();
}

std::optional<ApplyProgress::Partial> ApplyProgress::read(const QString& path, const QString& upper, const QString& folder)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.readLine();
    if (!head.startsWith(kPlanned))
        return std::nullopt;
    Partial partial;
    partial.planned = head.mid(kPlanned.size()).trimmed().toLongLong();
    QSet<QByteArray> applied;
    QSet<QByteArray> kept;
    while (!file.atEnd()) {
        QByteArray text = file.readLine();
        // A line the kill cut short names nothing.
        if (!text.endsWith('\n'))
            break;
        text.chop(1);
        const QByteArray relative = unescaped(text);
        if (relative.startsWith('/'))
            kept.insert(relative.mid(1));
        else
            applied.insert(relative);
    }
    partial.kept = kept.size();
    const QByteArray top = QFile::encodeName(folder);
    const DirectoryHandle layer(::open(QFile::encodeName(upper).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    QList<QByteArray> made;
    if (layer.isOpen()) {
        walk(layer.fd(), {}, 0, [&](const QByteArray& relative) {
            if (applied.contains(relative) || kept.contains(relative))
                return;
            struct stat present {};
            const bool there = !folder.isEmpty() && ::fstatat(AT_FDCWD, (top + '/' + relative).constData(), &present, AT_SYMLINK_NOFOLLOW) == 0;
            if (there && landedInFlight(layer.fd(), relative, present))
                return;
            // A removal that went, its line not yet written.
            struct stat mark {};
            if (!there && ::fstatat(layer.fd(), relative.constData(), &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISCHR(mark.st_mode) &&
                mark.st_rdev == 0)
                return;
            (there ? partial.notApplied : made).append(relative);
        });
    }
    // In name order: a folder's listing order is the filesystem's own.
    std::sort(partial.notApplied.begin(), partial.notApplied.end());
    std::sort(made.begin(), made.end());
    partial.notApplied += made;
    // What left the layer unjournalled was renamed into the folder as the kill came.
    partial.applied = std::max<qsizetype>(0, partial.planned - partial.notApplied.size() - partial.kept);
    return partial;
}
