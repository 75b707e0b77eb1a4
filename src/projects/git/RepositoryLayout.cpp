/*
 * Works out which repository a folder belongs to from its ".git" entry alone, with lstat, small
 * reads and realpath, without running git. find resolves the start folder and climbs, asking at
 * for each folder on the way. at sorts the entry by its type and hands the target of a ".git" file
 * to linked, which for a submodule calls at again on the folder enclosing it. A core.worktree
 * found in the config must pass checkWorkTree before the layout is returned. nullopt means no
 * repository here, so find climbs on; RepositoryOutside means one that does not fit, and ends the
 * climb.
 */
#include "projects/git/RepositoryLayout.h"

#include "base/RawName.h"
#include "projects/git/ResolvedPath.h"

#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reports a link as itself, not as its target, which is how at tells a linked ".git" from a real
// folder. Any failure of lstat, not only a missing path, gives nullopt.
std::optional<struct stat> linkStatus(const QString& path)
{
    struct stat status {};
    if (::lstat(rawname::encoded(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

bool isFolder(const QString& path)
{
    const std::optional<struct stat> status = linkStatus(path);
    return status && S_ISDIR(status->st_mode);
}

// A small regular file, never through a link at its own name.
std::optional<QByteArray> readSmall(const QString& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO. The type is checked afterwards on the
    // descriptor, so the file checked is the file read, even if the name is replaced in between.
    const int fd = ::open(rawname::encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char buffer[4096];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count >= 0)
            bytes = QByteArray(buffer, count);
    }
    ::close(fd);
    // status starts zeroed, so a failed fstat ends here too. A regular file whose read fails gives
    // empty bytes instead of nullopt.
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    return bytes;
}

// The first line of a file git writes a path into, without its line end.
std::optional<QString> firstLine(const QString& path)
{
    const std::optional<QByteArray> bytes = readSmall(path);
    if (!bytes)
        return std::nullopt;
    // Content without a line feed counts as one line. Trailing blanks go as well: "../.. \r\n"
    // becomes "../..".
    QByteArray line = bytes->left(bytes->indexOf('\n') < 0 ? bytes->size() : bytes->indexOf('\n'));
    while (line.endsWith('\r') || line.endsWith(' ') || line.endsWith('\t'))
        line.chop(1);
    return rawname::decoded(line);
}

// Joins without tidying, so the result may hold ".." until resolvedpath::of or cleanPath takes it:
// "/r/.git/worktrees/w" and "../.." make "/r/.git/worktrees/w/../..", which resolves to "/r/.git".
QString absolute(const QString& base, const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : base + u'/' + path;
}

// HEAD, objects and refs: what git takes for a repository folder.
bool isRepository(const QString& path)
{
    const std::optional<struct stat> head = linkStatus(path + QStringLiteral("/HEAD"));
    // HEAD may be a link, and is accepted without looking at its target; objects and refs must be
    // folders themselves, since isFolder does not follow links.
    return head && (S_ISREG(head->st_mode) || S_ISLNK(head->st_mode)) && isFolder(path + QStringLiteral("/objects")) &&
           isFolder(path + QStringLiteral("/refs"));
}

// The [core] worktree value of a repository's own config file, as git writes it.
std::optional<QString> configuredWorkTree(const QString& gitDir)
{
    const std::optional<QByteArray> bytes = readSmall(gitDir + QStringLiteral("/config"));
    if (!bytes)
        return std::nullopt;
    bool inCore = false;
    std::optional<QString> found;
    for (QByteArray line : bytes->split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            const qsizetype end = line.indexOf(']');
            // Only the plain section counts: [core "x"] does not compare equal to core. What
            // follows the bracket on the same line is still read, so "[core] worktree = /w" is
            // found.
            inCore = end > 0 && line.mid(1, end - 1).trimmed().toLower() == "core";
            line = end > 0 ? line.mid(end + 1).trimmed() : QByteArray();
        }
        if (!inCore)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed().toLower() != "worktree")
            continue;
        QByteArray value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        // The loop goes on after a match, so the last worktree entry wins.
        found = rawname::decoded(value);
    }
    return found;
}

// "/a/b" gives "/a", and both "/a" and "/" give "/", so a climb ends at the root and callers must
// stop there themselves.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The nearest folder above top that holds a ".git" entry.
std::optional<QString> enclosing(const QString& top)
{
    // The first folder looked at is the parent, so top's own ".git" never counts as enclosing it.
    QString current = top;
    while (current != u"/") {
        current = parentOf(current);
        if (linkStatus(current + QStringLiteral("/.git")))
            return current;
    }
    return std::nullopt;
}

// Turns the target of top's ".git" file into a layout. The name of the folder holding the target
// picks the kind: under "worktrees" it must pass as a worktree, and is not tried as a submodule
// when it fails. top must already be resolved, as it is compared with realpath results.
RepositoryLayout linked(const QString& top, const QString& named)
{
    const std::optional<QString> own = resolvedpath::of(named);
    if (!own || !linkStatus(*own + QStringLiteral("/HEAD")))
        throw RepositoryOutside(named);
    const QString parent = parentOf(*own);
    if (parent.section(u'/', -1) == u"worktrees") {
        // <repository>/worktrees/<name>, naming this ".git" file back, its common folder that repository.
        const QString repository = parentOf(parent);
        const std::optional<QString> back = firstLine(*own + QStringLiteral("/gitdir"));
        const std::optional<QString> common = firstLine(*own + QStringLiteral("/commondir"));
        const std::optional<QString> backPath = back ? resolvedpath::of(absolute(*own, *back)) : std::nullopt;
        const std::optional<QString> commonPath = common ? resolvedpath::of(absolute(*own, *common)) : std::nullopt;
        // With top "/w" and own "/r/.git/worktrees/w", gitdir must resolve to "/w/.git" and
        // commondir to "/r/.git". A file that is missing or does not resolve leaves an empty
        // optional, which equals no path and so throws as well.
        if (backPath != top + QStringLiteral("/.git") || commonPath != repository || !isRepository(repository))
            throw RepositoryOutside(*own);
        return {RepositoryLayout::Kind::worktree, top, *own, repository};
    }
    // <superproject's repository>/modules/<name>, the superproject holding this folder.
    const std::optional<QString> super = enclosing(top);
    // The recursion ends because enclosing only ever returns a folder above top. An outer
    // repository that does not fit throws from here itself.
    const std::optional<RepositoryLayout> outer = super ? RepositoryLayout::at(*super) : std::nullopt;
    // Both folders are tried because a superproject that is a worktree has two. With an outer
    // gitDir of "/p/.git", "/p/.git/modules/lib" passes; the closing slash keeps out
    // "/p/.git/modules2/lib".
    const auto under = [&](const QString& folder) { return own->startsWith(folder + QStringLiteral("/modules/")); };
    if (!outer || !(under(outer->gitDir) || under(outer->commonDir)) || !isRepository(*own) ||
        linkStatus(*own + QStringLiteral("/commondir")))
        throw RepositoryOutside(*own);
    return {RepositoryLayout::Kind::submodule, top, *own, *own};
}

}  // namespace

// The message tells the user that Git was not run, so throw this only before a git process is
// started.
RepositoryOutside::RepositoryOutside(const QString& path)
    : WorkspaceError(QStringLiteral("仓库位于项目之外：") + path + QStringLiteral("，未运行 Git。"))
{
}

void RepositoryLayout::checkWorkTree(const QString& value) const
{
    // A relative value starts at gitDir, not at top: "../../../lib" from "/p/.git/modules/lib"
    // names "/p/lib". A path that does not exist resolves to nullopt, differs from top and throws.
    const QString named = absolute(gitDir, value);
    if (resolvedpath::of(named) != top)
        throw RepositoryOutside(QDir::cleanPath(named));
}

std::optional<RepositoryLayout> RepositoryLayout::at(const QString& folder)
{
    const std::optional<QString> top = resolvedpath::of(folder);
    if (!top)
        return std::nullopt;
    // For the root this gives "/.git" instead of "//.git", so the stored gitDir stays comparable
    // with the resolved paths find checks it against.
    const QString entry = (*top == u"/" ? QString() : *top) + QStringLiteral("/.git");
    const std::optional<struct stat> status = linkStatus(entry);
    if (!status)
        return std::nullopt;
    RepositoryLayout layout;
    if (S_ISDIR(status->st_mode)) {
        if (!isRepository(entry))
            return std::nullopt;
        // A commondir file would take the objects, refs and config of another folder.
        if (linkStatus(entry + QStringLiteral("/commondir")))
            throw RepositoryOutside(entry + QStringLiteral("/commondir"));
        layout = {Kind::folder, *top, entry, entry};
    } else if (S_ISREG(status->st_mode)) {
        const std::optional<QString> line = firstLine(entry);
        const QString prefix = QStringLiteral("gitdir: ");
        if (!line || !line->startsWith(prefix) || line->size() == prefix.size())
            throw RepositoryOutside(entry);
        // A relative target starts at the folder of the ".git" file: "gitdir: ../.git/modules/lib"
        // in "/p/lib" leads to "/p/.git/modules/lib" once linked resolves it.
        layout = linked(*top, absolute(*top, line->mid(prefix.size())));
    } else {
        // A link, or anything else, is no layout of git's own.
        throw RepositoryOutside(entry);
    }
    if (const std::optional<QString> workTree = configuredWorkTree(layout.gitDir))
        layout.checkWorkTree(*workTree);
    return layout;
}

std::optional<RepositoryLayout> RepositoryLayout::find(const QString& folder)
{
    const std::optional<QString> start = resolvedpath::of(folder);
    if (!start)
        return std::nullopt;
    std::optional<RepositoryLayout> found;
    QString current = *start;
    const std::optional<struct stat> first = linkStatus(current);
    for (;;) {
        found = at(current);
        if (found || current == u"/")
            break;
        const QString parent = parentOf(current);
        // git stops at the file system's edge.
        const std::optional<struct stat> above = linkStatus(parent);
        // Each parent is compared with the start folder's device, so the climb never leaves that
        // file system.
        if (!first || !above || above->st_dev != first->st_dev)
            break;
        current = parent;
    }
    // The app's own environment names no other repository.
    const ChildEnvironment environment = currentEnvironment();
    if (const QString tree = environment.value(QStringLiteral("GIT_WORK_TREE")); !tree.isEmpty()) {
        // A set variable is refused when the climb found nothing, when its path does not resolve,
        // or when it names another folder. realpath takes a relative value from the process's
        // working directory, not from folder.
        if (!found || resolvedpath::of(tree) != found->top)
            throw RepositoryOutside(tree);
    }
    if (const QString dir = environment.value(QStringLiteral("GIT_DIR")); !dir.isEmpty()) {
        if (!found || resolvedpath::of(dir) != found->gitDir)
            throw RepositoryOutside(dir);
    }
    return found;
}
