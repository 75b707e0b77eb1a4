/*
 * Remembers which folder stood behind each bound path and tells when that has changed. A lookup
 * cleans the path into a key, takes the folder's device and inode from the file system and
 * compares them with the record, which is made on first sight. All records live in one shared map
 * under one mutex, loaded from a JSON file on first use and written back whole after each change.
 * Links are resolved afresh on each question, so the answers follow the disk, not the stored
 * paths.
 */
#include "files/BoundFolders.h"

#include "base/AtomicFile.h"
#include "base/OwnFile.h"
#include "base/RawName.h"
#include "platform/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace boundfolders {

namespace {

// Both numbers are compared, because an inode is unique only within its device.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const Identity&) const = default;
};

QString storeFile()
{
    return apppaths::appData() + QStringLiteral("/bound-folders.json");
}

// The file is read only up to this size.
constexpr qsizetype kMaxFileBytes = qsizetype(4) << 20;

// The records of one app state folder, read once.
struct Records {
    QString file;
    QHash<QString, Identity> byPath;
    // Why the file was not read; while set and the file was left where it is, nothing is written over it.
    std::optional<QString> problem;
    // Set when a refused file is still in its place; save() then does nothing, and new records
    // last only as long as this object holds them.
    bool keepsOff = false;

    void load(const QString& from)
    {
        // Everything is reset first, since the same object is loaded again when the state folder
        // changes.
        file = from;
        byPath.clear();
        problem.reset();
        keepsOff = false;
        const ownfile::Read read = ownfile::read(file, kMaxFileBytes);
        if (read.refused()) {
            // Only a file that is too large is moved aside. Once that works, keepsOff stays false
            // and a new file may be written; after other refusals the old one stays untouched.
            const std::optional<QString> kept = read.outcome == ownfile::Read::Outcome::tooLarge
                                                    ? ownfile::keepAside(file, QDateTime::currentDateTime())
                                                    : std::nullopt;
            keepsOff = !kept;
            problem = ownfile::problem(QStringLiteral("已绑定文件夹的记录"), file, read);
            if (kept)
                *problem += QStringLiteral("原文件已另存为「%1」。").arg(*kept);
            return;
        }
        const QJsonObject object = QJsonDocument::fromJson(read.bytes).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            // Kept as strings because a JSON number read as a double is exact only up to 2^53. A
            // missing or malformed value reads as 0.
            byPath.insert(it.key(), {entry.value(QStringLiteral("device")).toString().toULongLong(),
                                     entry.value(QStringLiteral("inode")).toString().toULongLong()});
        }
    }
    void save() const
    {
        if (keepsOff)
            return;
        QJsonObject object;
        for (auto it = byPath.cbegin(); it != byPath.cend(); ++it)
            object.insert(it.key(), QJsonObject{{QStringLiteral("device"), QString::number(it->device)},
                                                {QStringLiteral("inode"), QString::number(it->inode)}});
        try {
            QDir().mkpath(QFileInfo(file).path());
            atomicfile::write(file, QJsonDocument(object).toJson(QJsonDocument::Compact), {.mode = 0600, .ownFile = true});
        } catch (const std::exception&) {
            // Unsaved, a record is taken again when first seen.
        }
    }
};

// Not recursive: a function that holds it must not call another that locks it. notes() therefore
// calls movedTo() and otherProject() without holding it.
QMutex guard;

// Under guard.
Records& records()
{
    static Records shared;
    const QString file = storeFile();
    // Also true at the first call, when shared.file is still empty.
    if (shared.file != file)
        shared.load(file);
    return shared;
}

std::optional<Identity> identityOf(const QString& path)
{
    struct stat info {};
    // stat follows links, so this is the identity of the folder a link leads to, which is how a
    // redirected link shows up.
    if (path.isEmpty() || ::stat(rawname::encoded(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return Identity{quint64(info.st_dev), quint64(info.st_ino)};
}

QString key(const QString& path)
{
    // "/a/b/" and "/a/./b" share the key "/a/b". This works on the text alone; links are not
    // resolved.
    return QDir::cleanPath(path);
}

}  // namespace

std::optional<QString> problem()
{
    const QMutexLocker locker(&guard);
    return records().problem;
}

void record(const QString& path)
{
    const QMutexLocker locker(&guard);
    Records& known = records();
    // The first record stays: renewing it here would hide that the path has moved. Only accept()
    // replaces one.
    if (known.byPath.contains(key(path)))
        return;
    if (const std::optional<Identity> now = identityOf(path)) {
        known.byPath.insert(key(path), *now);
        known.save();
    }
}

std::optional<QString> movedTo(const QString& path)
{
    const std::optional<Identity> now = identityOf(path);
    if (!now)
        return std::nullopt;
    const QMutexLocker locker(&guard);
    Records& known = records();
    const auto it = known.byPath.constFind(key(path));
    // With nothing to compare against, the folder found now becomes the reference, so a question
    // can write the file.
    if (it == known.byPath.cend()) {
        known.byPath.insert(key(path), *now);
        known.save();
        return std::nullopt;
    }
    if (*it == *now)
        return std::nullopt;
    char buffer[PATH_MAX];
    const char* resolved = ::realpath(rawname::encoded(path).constData(), buffer);
    // If the path cannot be resolved, path itself is returned, so the change is still reported.
    return resolved ? rawname::decoded(resolved) : path;
}

void accept(const QString& path)
{
    const QMutexLocker locker(&guard);
    Records& known = records();
    // When no folder can be found at path, the old record stays.
    if (const std::optional<Identity> now = identityOf(path)) {
        known.byPath.insert(key(path), *now);
        known.save();
    }
}

std::optional<QString> otherProject(const QString& path, const QString& resolved)
{
    // The added slash keeps "/a/bc" out of "/a/b". The root needs its own case, as "/" plus a
    // slash would match no clean path.
    const auto within = [](const QString& inner, const QString& outer) {
        return inner == outer || outer == u"/" || inner.startsWith(outer + u'/');
    };
    QStringList others;
    {
        const QMutexLocker locker(&guard);
        // Copied so that the realpath calls below run without the lock.
        others = records().byPath.keys();
    }
    const QString own = key(path);
    for (const QString& other : others) {
        // A path written inside the other folder reaches it openly, not through a link.
        if (other == own || within(own, other))
            continue;
        char buffer[PATH_MAX];
        const char* at = ::realpath(rawname::encoded(other).constData(), buffer);
        // The same folder under two names is the same project.
        if (at && resolved != rawname::decoded(at) && within(resolved, rawname::decoded(at)))
            return other;
    }
    return std::nullopt;
}

QStringList places()
{
    QStringList paths;
    {
        const QMutexLocker locker(&guard);
        paths = records().byPath.keys();
    }
    QStringList out;
    for (const QString& path : paths) {
        char buffer[PATH_MAX];
        // Folders that no longer resolve are dropped, and two paths leading to one folder give one
        // entry.
        if (const char* at = ::realpath(rawname::encoded(path).constData(), buffer); at && !out.contains(rawname::decoded(at)))
            out.append(rawname::decoded(at));
    }
    return out;
}

QStringList notes(const QStringList& paths, QStringList* moved)
{
    QStringList lines;
    for (const QString& path : paths) {
        // A moved path gets this one note and skips the link test. A path not seen before is
        // recorded by this call.
        if (const std::optional<QString> leadsTo = movedTo(path)) {
            lines.append(movedText(path, *leadsTo));
            if (moved)
                moved->append(path);
            continue;
        }
        char buffer[PATH_MAX];
        if (const char* at = ::realpath(rawname::encoded(path).constData(), buffer))
            if (const std::optional<QString> other = otherProject(path, rawname::decoded(at)))
                lines.append(otherProjectText(path, *other));
    }
    // A path given twice yields one line, while moved may still hold it twice.
    lines.removeDuplicates();
    return lines;
}

QString movedText(const QString& path, const QString& leadsTo)
{
    return QStringLiteral("绑定的工作目录 ") + path + QStringLiteral(" 已不是绑定时的文件夹，现指向 ") + leadsTo;
}

QString otherProjectText(const QString& path, const QString& other)
{
    return QStringLiteral("绑定的工作目录 ") + path + QStringLiteral(" 经链接通往另一个对话的项目 ") + other;
}

}  // namespace boundfolders

