/*
 * Names, creates and checks project folders directly below one managed root. openRoot() opens the
 * root through its parent, and reserve(), isPresent() and suggested() then look up single names
 * relative to that handle. reserve() claims a folder by creating it and returns a Reservation that
 * can take it back while it is empty; suggested() only predicts a name.
 */
#include "projects/ManagedProjectFolders.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "projects/LocalProject.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// errno is read first, since building the message may change it.
WorkspaceError failure(const QString& path)
{
    const int error = errno;
    return WorkspaceError(QStringLiteral("无法使用项目目录「") + path + QStringLiteral("」。") +
                          QString::fromLocal8Bit(std::strerror(error)));
}

// Expects a cleaned absolute path: "/a/b" gives "/a", and "/a" gives "/".
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.first(slash);
}

QString lastComponent(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// A link counts as present even when its target is missing, because mkdirat would fail on that
// name too.
bool exists(int dirFd, const QString& name)
{
    struct stat st {};
    return ::fstatat(dirFd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

// Replaces first and trims afterwards: " ../a:b. " turns into " ..-a-b. " and then "-a-b". Names
// of only dots and spaces, "." and ".." among them, end up empty and get the fallback name.
QString ManagedProjectFolders::safeName(const QString& name)
{
    QString joined;
    for (QChar c : name)
        joined += (c == u'/' || c == u':' || c == u'\\' || c.category() == QChar::Other_Control ||
                  c.category() == QChar::Other_Format) ? QChar(u'-') : c;
    qsizetype start = 0;
    qsizetype end = joined.size();
    auto trims = [](QChar c) { return c.isSpace() || c == u'.'; };
    while (start < end && trims(joined.at(start)))
        ++start;
    while (end > start && trims(joined.at(end - 1)))
        --end;
    // The limit is in bytes, not characters; 220 leaves room for a suffix such as "-2" within the
    // usual 255 bytes of a file name.
    QString result = text::utf8Prefix(QStringView(joined).sliced(start, end - start), 220);
    if (result.isEmpty())
        result = QStringLiteral("项目");
    return result;
}

StoredUrl ManagedProjectFolders::folderUrl(const QString& name) const
{
    return StoredUrl::fromLocalPath(QDir::cleanPath(m_root) + QLatin1Char('/') + name, true);
}

// With create, the root and its direct parent are made if missing, but folders further up must
// exist. Without it nothing is made, and a missing root throws.
DirectoryHandle ManagedProjectFolders::openRoot(bool create) const
{
    const QString root = QDir::cleanPath(m_root);
    const QString parent = parentOf(root);
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (create && ::mkdir(QFile::encodeName(parent).constData(), 0700) != 0 && errno != EEXIST)
        throw failure(parent);
    DirectoryHandle parentHandle(::open(QFile::encodeName(parent).constData(), flags));
    if (!parentHandle.isOpen())
        throw failure(parent);
    const QByteArray last = QFile::encodeName(lastComponent(root));
    if (create && ::mkdirat(parentHandle.fd(), last.constData(), 0700) != 0 && errno != EEXIST)
        throw failure(root);
    DirectoryHandle rootHandle(::openat(parentHandle.fd(), last.constData(), flags));
    if (!rootHandle.isOpen())
        throw failure(root);
    return rootHandle;
}

ManagedProjectFolders::Reservation ManagedProjectFolders::reserve(const QString& name) const
{
    DirectoryHandle root = openRoot(true);
    const QString base = safeName(name);
    QString chosen = base;
    for (int n = 2;; ++n) {
        // Creating the folder is itself the test for a free name, so two callers cannot both get
        // the same one. The suffix goes on base each time: demo, demo-2, demo-3.
        if (::mkdirat(root.fd(), QFile::encodeName(chosen).constData(), 0700) == 0)
            break;
        if (errno != EEXIST)
            throw failure(QDir::cleanPath(m_root) + QLatin1Char('/') + chosen);
        chosen = base + QLatin1Char('-') + QString::number(n);
    }
    // Device and inode are remembered so that rollbackIfEmpty() can tell this folder from a later
    // one of the same name.
    struct stat identity {};
    const bool read = ::fstatat(root.fd(), QFile::encodeName(chosen).constData(), &identity, AT_SYMLINK_NOFOLLOW) == 0;
    if (!read || !S_ISDIR(identity.st_mode)) {
        // fstatat succeeded, so errno says nothing about this case; failure() needs a fitting
        // value for its message.
        if (read)
            errno = ENOTDIR;
        throw failure(QDir::cleanPath(m_root) + QLatin1Char('/') + chosen);
    }
    // The reservation takes over the root handle, so a rollback works on the same root even if its
    // path has changed.
    return Reservation(folderUrl(chosen), std::move(root), identity);
}

void ManagedProjectFolders::Reservation::rollbackIfEmpty() const
{
    const QByteArray name = QFile::encodeName(lastComponent(m_url.localPath()));
    struct stat now {};
    if (::fstatat(m_parent.fd(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    // AT_REMOVEDIR fails on a folder that holds anything, so files put there since the reservation
    // stay.
    if (now.st_dev == m_identity.st_dev && now.st_ino == m_identity.st_ino)
        ::unlinkat(m_parent.fd(), name.constData(), AT_REMOVEDIR);
}

// Only direct children of the root count: with the root /p, "/p/a" can be present but "/p/a/b"
// cannot. A link to a folder does not count.
bool ManagedProjectFolders::isPresent(const StoredUrl& folder) const
{
    const QString path = projectpaths::standardized(folder);
    if (path.isEmpty() || parentOf(path) != projectpaths::standardized(m_root))
        return false;
    try {
        const DirectoryHandle root = openRoot(false);
        struct stat st {};
        return ::fstatat(root.fd(), QFile::encodeName(lastComponent(path)).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(st.st_mode);
    } catch (const WorkspaceError&) {
        return false;
    }
}

// Creates nothing, so the name can be taken before reserve() runs, which may then choose another.
StoredUrl ManagedProjectFolders::suggested(const QString& name) const
{
    if (text::isBlank(name))
        return StoredUrl::fromLocalPath(QDir::cleanPath(m_root), true);
    const QString base = safeName(name);
    try {
        const DirectoryHandle root = openRoot(false);
        QString chosen = base;
        for (int n = 2; exists(root.fd(), chosen); ++n)
            chosen = base + QLatin1Char('-') + QString::number(n);
        return folderUrl(chosen);
    } catch (const WorkspaceError&) {
        // The root cannot be opened, perhaps because no project has been made yet, so there are no
        // names to compare and base goes without a suffix.
        return folderUrl(base);
    }
}
