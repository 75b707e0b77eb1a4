/*
 * Answers questions about local paths by pairing lexical cleaning with realpath, which follows
 * links, and lstat, which looks at the item itself. Containment tests resolve both sides first and
 * then compare folder names one by one. No state is kept, so an answer describes the disk only at
 * the moment of the call.
 */
#include "inspector/InspectorPaths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace inspectorpaths {

namespace {

// When realpath fails for the whole path, the parent is resolved by recursion and the last name
// appended. If /a/link points to /b, the missing /a/link/new/x.txt becomes /b/new/x.txt.
QString resolvedPath(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // A NUL would end the C string early, and realpath would resolve a shorter, different path.
    if (clean.isEmpty() || clean.contains(QChar(u'\0')))
        return clean;
    char buffer[PATH_MAX];
    if (::realpath(QFile::encodeName(clean).constData(), buffer))
        return QDir::cleanPath(QFile::decodeName(buffer));
    if (clean == u"/")
        return clean;
    const qsizetype slash = clean.lastIndexOf(u'/');
    if (slash < 0)
        return clean;
    // For "/x" the text before the slash is empty, so the root is named explicitly.
    const QString parent = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    return QDir::cleanPath(resolvedPath(parent) + u'/' + clean.mid(slash + 1));
}

bool lstatOf(const QString& path, struct stat& info)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return false;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

}  // namespace

QUrl resolved(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    return QUrl::fromLocalFile(resolvedPath(url.toLocalFile()));
}

QStringList components(const QString& path)
{
    return QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
}

bool strictlyInside(const QUrl& location, const QUrl& root)
{
    if (!location.isLocalFile() || !root.isLocalFile())
        return false;
    const QStringList file = components(resolved(location).toLocalFile());
    const QStringList folder = components(resolved(root).toLocalFile());
    // Refuses the root itself and keeps file[k] in range below.
    if (file.size() <= folder.size())
        return false;
    // Whole names are compared, so /a/proj does not contain /a/project/x.
    for (qsizetype k = 0; k < folder.size(); ++k)
        if (file[k] != folder[k])
            return false;
    return true;
}

bool insideAny(const QUrl& location, const QList<QUrl>& roots)
{
    for (const QUrl& root : roots)
        if (strictlyInside(location, root))
            return true;
    return false;
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return lstatOf(path, info) && S_ISREG(info.st_mode);
}

bool isLinkOrUnknown(const QString& path)
{
    struct stat info {};
    return !lstatOf(path, info) || S_ISLNK(info.st_mode);
}

std::optional<qint64> regularFileSize(const QString& path)
{
    struct stat info {};
    if (!lstatOf(path, info) || !S_ISREG(info.st_mode))
        return std::nullopt;
    return qint64(info.st_size);
}

QString extension(const QString& nameOrPath)
{
    const QString name = nameOrPath.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot marks a hidden name, not an extension: ".env" gives "", "a.tar.GZ" gives "gz".
    return dot <= 0 ? QString() : name.mid(dot + 1).toLower();
}

}  // namespace inspectorpaths
