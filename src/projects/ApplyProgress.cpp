/*
 * Keeps a record on disk of how far a layer has been applied, so that an apply killed midway can
 * still be reported. begin() counts the layer's files and writes the total as the head line,
 * applied() appends one escaped path per call, and read() later sets those paths against what the
 * upper folder holds. m_fd is the shared state: when a write falls short it becomes -1, and later
 * applied() calls do nothing.
 */
#include "projects/ApplyProgress.h"

#include "projects/ConfinedTree.h"
#include "projects/DirectoryHandle.h"
#include "projects/TreeRemoval.h"

#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    for (const QByteArray& name : treeremoval::namesIn(dir)) {
        const QByteArray path = relative.isEmpty() ? name : relative + '/' + name;
        struct stat info {};
        // Links are not followed, so they count as entries and are not entered; a name gone since
        // the listing is skipped.
        if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(info.st_mode)) {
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

// Undoes line() in one pass from the left, so an escaped backslash followed by an n comes back as
// those two characters and not as a line break.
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

void ApplyProgress::begin(int layer)
{
    qsizetype planned = 0;
    walk(layer, {}, 0, [&](const QByteArray&) { ++planned; });
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    const QByteArray head = kPlanned.toByteArray() + QByteArray::number(planned) + '\n';
    // A head only partly written would give read() a wrong total, so the record is given up here.
    if (m_fd >= 0 && ::write(m_fd, head.constData(), size_t(head.size())) != head.size()) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void ApplyProgress::applied(const QByteArray& relative)
{
    if (m_fd < 0)
        return;
    const QByteArray text = line(relative);
    // No line follows a short write, so a cut line can only be the last one, where read() stops.
    if (::write(m_fd, text.constData(), size_t(text.size())) != text.size()) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool ApplyProgress::stopRequested() const
{
    return m_stop && m_stop->load();
}

std::optional<ApplyProgress::Partial> ApplyProgress::read(const QString& path, const QString& upper)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.readLine();
    if (!head.startsWith(kPlanned))
        return std::nullopt;
    Partial partial;
    // For "planned 12" the 8 characters of the prefix are cut and 12 is left; text that is no
    // number gives 0.
    partial.planned = head.mid(kPlanned.size()).trimmed().toLongLong();
    QSet<QByteArray> applied;
    while (!file.atEnd()) {
        QByteArray text = file.readLine();
        // A line the kill cut short names nothing.
        if (!text.endsWith('\n'))
            break;
        text.chop(1);
        applied.insert(unescaped(text));
    }
    // Counted from the set, so a path recorded twice counts once.
    partial.applied = applied.size();
    const DirectoryHandle layer(::open(QFile::encodeName(upper).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Without the upper folder the counts are still returned, with notApplied empty.
    if (layer.isOpen()) {
        walk(layer.fd(), {}, 0, [&](const QByteArray& relative) {
            if (!applied.contains(relative))
                partial.notApplied.append(relative);
        });
    }
    return partial;
}
