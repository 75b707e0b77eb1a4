/*
 * Works out, without writing anything, why a file operation or an existing tree would be refused
 * below a working folder. A requested change is laid over the disk as a view, so the landing rules
 * read the folder as it would be afterwards, while the plain disk still tells what stood there
 * before. For a copy, the source is walked first to collect its folders, links and executables
 * under their destination paths. Link, repository, guard, virtual environment and command checks
 * then add to one list, which is turned into display texts last.
 */
#include "files/FileLanding.h"

#include "base/RawName.h"
#include "files/ShadowedCommands.h"
#include "files/VirtualEnvironments.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalFiles {

namespace {

using landingrule::Entry;

// Counts every entry walk visits, the starting one included: the 100000th still passes and the
// next one fails the walk.
constexpr qsizetype kTreeLimit = 100000;

// Looks at the name itself and never through a link in its last part, since the rules need to see
// the link and its target text.
Entry onDisk(const QByteArray& path, bool withHead)
{
    struct stat info {};
    // Whatever the error, a name that cannot be looked at reads as Kind::none, the same as one
    // that does not exist.
    if (::lstat(path.constData(), &info) != 0)
        return {};
    Entry entry;
    if (S_ISLNK(info.st_mode)) {
        entry.kind = Entry::Kind::link;
        QByteArray target(4096, '\0');
        const ssize_t size = ::readlink(path.constData(), target.data(), size_t(target.size()));
        // readlink adds no terminator, so the returned size sets the length. A failed read leaves
        // an empty target, which landingrule::resolve turns down.
        entry.target = size > 0 ? target.left(size) : QByteArray();
    } else if (S_ISDIR(info.st_mode)) {
        entry.kind = Entry::Kind::folder;
    } else if (S_ISREG(info.st_mode)) {
        entry.kind = Entry::Kind::file;
        if (withHead) {
            // The name may have changed since lstat: O_NOFOLLOW fails on a link put there
            // meanwhile, and O_NONBLOCK keeps the open from waiting on a pipe.
            const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            char buffer[64];
            const ssize_t got = fd >= 0 ? ::read(fd, buffer, sizeof buffer) : -1;
            entry.head = got > 0 ? QByteArray(buffer, got) : QByteArray();
            if (fd >= 0)
                ::close(fd);
        }
    } else {
        entry.kind = Entry::Kind::other;
    }
    return entry;
}

// The disk below top with one change laid over it.
class ChangedDisk : public landingrule::View {
public:
    // m_head counts only for file and m_source only for tree; folder lays down nothing but the
    // name itself.
    enum class Change { file, folder, tree };
    ChangedDisk(QByteArray top, QByteArray at, Change change, QByteArray head, QByteArray source)
        : m_top(std::move(top)), m_at(std::move(at)), m_change(change), m_head(std::move(head)), m_source(std::move(source))
    {
    }

    Entry entry(const QByteArray& relative, bool withHead) const override
    {
        if (relative == m_at) {
            if (m_change == Change::file)
                return {Entry::Kind::file, {}, m_head};
            if (m_change == Change::folder)
                return {Entry::Kind::folder, {}, {}};
            return onDisk(m_source, withHead);
        }
        // Below a copied tree the source answers: with m_at "a/b", the path "a/b/c/d" is read at
        // m_source + "/c/d".
        if (m_change == Change::tree && relative.startsWith(m_at + '/'))
            return onDisk(m_source + relative.mid(m_at.size()), withHead);
        // A file has nothing below it, so what a folder at that path held must not show through.
        if (m_change == Change::file && relative.startsWith(m_at + '/'))
            return {};
        Entry entry = disk(relative, withHead);
        // The folders the change makes above it.
        if (entry.kind == Entry::Kind::none && (relative.isEmpty() || m_at.startsWith(relative + '/')))
            entry.kind = Entry::Kind::folder;
        // With m_at "a/b/c", missing "a" and "a/b" read as folders by now; anything really on the
        // disk there keeps its own kind.
        return entry;
    }

    // Passes over the laid change, for callers that need the state before it.
    Entry disk(const QByteArray& relative, bool withHead) const
    {
        return onDisk(relative.isEmpty() ? m_top : m_top + '/' + relative, withHead);
    }

private:
    QByteArray m_top;
    QByteArray m_at;
    Change m_change;
    QByteArray m_head;
    QByteArray m_source;
};

// The disk below top as it stands.
class Disk : public landingrule::View {
public:
    explicit Disk(QByteArray top) : m_top(std::move(top)) {}
    Entry entry(const QByteArray& relative, bool withHead) const override
    {
        return onDisk(relative.isEmpty() ? m_top : m_top + '/' + relative, withHead);
    }

private:
    QByteArray m_top;
};

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.isEmpty() ? name : folder + '/' + name;
}

// The folders and links of the tree at source, as paths below at, and its executable files when asked for;
// false past the limit.
bool walk(const QByteArray& source, const QByteArray& at, QList<QByteArray>& folders, QList<QByteArray>& links, qsizetype& count,
          QList<QByteArray>* programs = nullptr)
{
    // The count is shared by the whole recursion, so the limit holds for the tree and not for each
    // folder.
    if (++count > kTreeLimit)
        return false;
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0)
        return true;
    // Links are noted but not entered, which keeps the walk inside the source and free of loops.
    if (S_ISLNK(info.st_mode)) {
        links.append(at);
        return true;
    }
    if (programs && S_ISREG(info.st_mode) && (info.st_mode & 0111))
        programs->append(at);
    if (!S_ISDIR(info.st_mode))
        return true;
    folders.append(at);
    DIR* listing = ::opendir(source.constData());
    // A folder that cannot be listed fails the whole walk, because its contents would otherwise go
    // unjudged.
    if (!listing)
        return false;
    std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (!walk(source + '/' + name, joined(at, name), folders, links, count, programs))
            return false;
    }
    return true;
}

constexpr auto kUncheckedReason = "条目过多或无法读取，无法核对";

bool isProgram(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111);
}

QString shown(const QByteArray& relative)
{
    return relative.isEmpty() ? QStringLiteral(".") : rawname::decoded(relative);
}

}  // namespace

QStringList landingRefusals(Operation operation, const QString& top, const QString& target,
                            const std::optional<QString>& content, const QString& source,
                            const QList<landingrule::Guard>& guards)
{
    const QByteArray root = rawname::encoded(top);
    const QByteArray path = rawname::encoded(target);
    // The slash keeps "/w/ab" from passing as below "/w/a". The top itself and paths elsewhere get
    // an empty list, so that answer says nothing about them.
    if (!path.startsWith(root + '/'))
        return {};
    const QByteArray at = path.mid(root.size() + 1);
    ChangedDisk::Change change = ChangedDisk::Change::file;
    QByteArray head;
    // Only the direct parent is needed, as judge climbs from it to the top: "a/b/c.txt" gives
    // "a/b", and "c.txt" gives the empty path.
    QList<QByteArray> folders{at.contains('/') ? at.left(at.lastIndexOf('/')) : QByteArray()};
    QList<QByteArray> links;
    QList<QByteArray> programs;  // what lands executable, a link included
    switch (operation) {
    case Operation::writeTextFile:
        // Cut to 64 bytes, as much as onDisk reads of a file.
        head = content ? content->toUtf8().left(64) : QByteArray("ref:");
        if (isProgram(path))
            programs.append(at);
        break;
    case Operation::editTextFile:
        head = "ref:";  // whatever the edit leaves
        if (isProgram(path))
            programs.append(at);
        break;
    case Operation::createDirectory:
        change = ChangedDisk::Change::folder;
        folders.append(at);
        break;
    case Operation::copyItem: {
        change = ChangedDisk::Change::tree;
        qsizetype count = 0;
        // Paths are collected as they will be at the destination. When the source is itself a
        // folder or link, at is among them, which the guard check below uses to tell a whole tree
        // from a single file.
        if (!walk(rawname::encoded(source), at, folders, links, count, &programs))
            return {shown(at) + QStringLiteral("（") + QString::fromUtf8(kUncheckedReason) + QStringLiteral("）")};
        programs += links;
        break;
    }
    default: return {};
    }
    const ChangedDisk view(root, at, change, head, rawname::encoded(source));
    // The last argument must ask the disk and not the view, where a copied link already stands and
    // would hide the file or folder it replaces. No toolchains are passed, so an absolute link out
    // of the top passes only into the system folders.
    QList<landingrule::Refusal> refused = landingrule::judge(
        view, root, links, folders, [&](const QByteArray& relative) { return view.disk(relative, false).kind; });
    // The folders a new folder makes hold nothing yet: only a file or a tree put there can be what git runs.
    if (const std::optional<QString> why =
            landingrule::guarded(guards, at, change == ChangedDisk::Change::folder,
                                 change == ChangedDisk::Change::tree && (folders.contains(at) || links.contains(at))))
        refused.append({at, *why});
    // What lands in a virtual environment the folder held already, the user's; a new folder holds nothing yet.
    if (change != ChangedDisk::Change::folder) {
        const std::optional<QByteArray> environment = virtualenvironments::around(view, at);
        // The view would also show a pyvenv.cfg that the copy brings along; asking the disk limits
        // this to environments already there.
        if (environment && view.disk(*environment + "/pyvenv.cfg", false).kind == Entry::Kind::file)
            refused.append({at, virtualenvironments::reason(*environment)});
    }
    if (!programs.isEmpty()) {
        const ShadowedCommands shadows = ShadowedCommands::current();
        for (const QByteArray& program : programs) {
            // "a/b/run" splits into folder "a/b" and name "run"; a plain "run" gives -1, hence the
            // root as folder and the name from index 0.
            const qsizetype slash = program.lastIndexOf('/');
            const QByteArray folder = slash < 0 ? root : root + '/' + program.left(slash);
            const bool toolsOwn = slash > 0 && ShadowedCommands::toolsOwn(view, program.left(slash));
            if (const std::optional<QString> why = shadows.reason(folder, program.mid(slash + 1), toolsOwn))
                refused.append({program, *why});
        }
    }
    QStringList texts;
    // One path can appear several times, once for each rule that refuses it.
    for (const landingrule::Refusal& refusal : refused)
        texts.append(shown(refusal.path) + QStringLiteral("（") + refusal.reason + QStringLiteral("）"));
    return texts;
}

QList<landingrule::Refusal> treeRefusals(const QString& top)
{
    const QByteArray root = rawname::encoded(top);
    QList<QByteArray> folders;
    QList<QByteArray> links;
    qsizetype count = 0;
    // Starting from an empty path makes the results relative to the top.
    if (!walk(root, {}, folders, links, count))
        return {{QByteArray(), QString::fromUtf8(kUncheckedReason)}};
    const Disk view(root);
    // Nothing is being replaced here, so every path counts as empty before and links are judged
    // only by where they lead.
    return landingrule::judge(view, root, links, folders, [](const QByteArray&) { return Entry::Kind::none; });
}

}  // namespace LocalFiles
