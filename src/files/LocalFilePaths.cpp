/*
 * Turns the path text a tool was given into the place on disk it means. path() checks the text,
 * joins it to its base and lets named() settle \x escapes; resolveTargets() then follows symbolic
 * links through resolved(), which also accepts paths whose last parts do not exist yet. Names pass
 * through rawname on the way to and from system calls, so file names that are not UTF-8 survive.
 * Comparisons work on whole components, not on characters.
 */
#include "files/LocalFilePaths.h"

#include "base/Errors.h"
#include "base/FileError.h"
#include "base/RawName.h"
#include "base/SensitivePath.h"
#include "base/Text.h"
#include "base/TextControls.h"
#include "files/LocalFileError.h"
#include "platform/AppPaths.h"
#include "platform/UserFolders.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace LocalFiles {

namespace {

// realpath needs each component to exist. error is set only on failure, so callers may read it
// only after nullopt.
std::optional<QString> canonical(const QString& path, int* error)
{
    char buffer[PATH_MAX];
    if (::realpath(rawname::encoded(path).constData(), buffer))
        return rawname::decoded(buffer);
    *error = errno;
    return std::nullopt;
}

// "/a/b" gives "/a"; "/a" gives "/", as does a text without a slash.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString lastComponentOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The check keeps a folder of "/" from producing "//name".
QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}


// A base that is absent or not a string counts as workspace, but an unknown string throws.
// workspace means the given directory or, without one, the product folder, which is created on the
// way.
QString baseFolder(const QJsonValue& base, const std::optional<QString>& directory)
{
    const QString keyword = base.isString() ? base.toString() : QStringLiteral("workspace");
    if (keyword == u"desktop")
        return userfolders::desktop();
    if (keyword == u"documents")
        return apppaths::documents();
    if (keyword == u"downloads")
        return userfolders::downloads();
    if (keyword == u"home")
        return apppaths::home();
    if (keyword == u"workspace")
        return directory ? *directory : productFolder();
    throw WorkspaceError(QStringLiteral("无法识别文件位置。"));
}

}  // namespace

// A path text names the bytes rawname gives it only when they read back as that text: a lone surrogate
// outside U+DC80..U+DCFF stands for no byte, and bytes that form UTF-8 are that character's name.
void checkNameBytes(const QString& raw)
{
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // A surrogate is paired when its other half stands right beside it; such a pair is an
        // ordinary character and passes.
        const bool paired = c.isHighSurrogate() ? i + 1 < raw.size() && raw.at(i + 1).isLowSurrogate()
                                                : i > 0 && raw.at(i - 1).isHighSurrogate();
        if (c.isSurrogate() && !paired && (c.unicode() < 0xDC80 || c.unicode() > 0xDCFF))
            throw WorkspaceError(QStringLiteral("路径中有不能作为文件名的字符 \\u{%1}：单独的代理字符只能是 U+DC80 至 U+DCFF，"
                                                "各代表文件名中一个不是 UTF-8 的字节。")
                                     .arg(QString::number(c.unicode(), 16).toUpper()));
    }
    if (!rawname::hasRawBytes(raw))
        return;
    // Two lone surrogates whose bytes together form é read back as é. The text then differs from
    // raw, and the message gives the spelling to use, so one file has one accepted path text.
    const QString again = rawname::decoded(rawname::encoded(raw));
    if (again != raw)
        throw WorkspaceError(QStringLiteral("路径中以字节写出的部分组成了 UTF-8 字符，同一文件应写作：")
                             + text::escapedLayoutControls(again));
}

// Works on the text alone: "/a/./b/../c" becomes "/a/c", and ".." at the root is dropped. Symbolic
// links are not consulted, so ".." after a link removes the link's name instead of going to the
// parent of its target.
QString normalized(const QString& path)
{
    QStringList stack;
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            if (!stack.isEmpty())
                stack.removeLast();
            continue;
        }
        stack.append(piece);
    }
    return QLatin1Char('/') + stack.join(QLatin1Char('/'));
}

QString productFolder()
{
    const QString folder = apppaths::documents() + QStringLiteral("/Tamsel");
    createFolders(folder);
    return folder;
}

// The text is checked before it is used. "~", "~/..." and absolute paths ignore base; other texts
// are joined to the base folder.
QString path(const QJsonValue& value, const QJsonValue& base, const std::optional<QString>& directory)
{
    if (!value.isString() || text::isBlank(value.toString()) || text::hasInvisibleOrBreaking(value.toString()))
        throw WorkspaceError(QStringLiteral("请提供有效的本机文件路径。"));
    const QString raw = value.toString();
    checkNameBytes(raw);
    if (raw == u"~")
        return apppaths::home();
    // The home folder is passed as settled, so a literal \x in its own name is not read as an
    // escape.
    if (raw.startsWith(u"~/"))
        return named(normalized(apppaths::home() + QLatin1Char('/') + raw.mid(2)), apppaths::home());
    if (raw.startsWith(QLatin1Char('/')))
        return named(normalized(raw));
    const QString folder = baseFolder(base, directory);
    return named(normalized(folder + QLatin1Char('/') + raw), normalized(folder));
}

// Decides piece by piece whether \xNN is literal text or a raw byte, by looking at what exists. If
// both readings exist it throws, if only one does that one is taken, and if neither does the text
// stays as written. Each choice builds on the folder chosen before it.
QString named(const QString& path, const QString& settled)
{
    if (!path.contains(QLatin1String("\\x")))
        return path;
    const auto present = [](const QString& place) {
        // lstat does not follow links, so a dangling link still counts as an existing name.
        struct stat info {};
        return ::lstat(rawname::encoded(place).constData(), &info) == 0;
    };
    const QStringList pieces = components(path);
    const QStringList kept = components(settled);
    // Counts the leading pieces that path shares with settled. With settled "/home/u" and path
    // "/home/w/f" it is 1, so w and f are still examined.
    qsizetype shared = 0;
    while (shared < pieces.size() && shared < kept.size() && pieces[shared] == kept[shared])
        ++shared;
    QString chosen;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString written = chosen + QLatin1Char('/') + pieces[i];
        // Settled pieces and pieces without an escape have a single reading and are taken without
        // asking the disk.
        const std::optional<QString> bytes = i < shared ? std::nullopt : rawname::unescaped(pieces[i]);
        if (!bytes) {
            chosen = written;
            continue;
        }
        const QString meant = chosen + QLatin1Char('/') + *bytes;
        const bool writtenThere = present(written);
        const bool meantThere = present(meant);
        if (writtenThere && meantThere)
            throw WorkspaceError(QStringLiteral("路径中的 \\x 有两种读法，两者都存在，无法确定要操作哪一个：")
                                 + text::escapedLayoutControls(written)
                                 + QStringLiteral("（名称里就是反斜杠、x 和两位十六进制数字）与 ")
                                 + text::escapedLayoutControls(meant)
                                 + QStringLiteral("（每个 \\xNN 是名称中一个不是 UTF-8 的字节）。请先用终端命令把其中一个改名后再试。"));
        if (meantThere) {
            chosen = meant;
            continue;
        }
        if (!writtenThere) {
            // Nothing is below a piece that is not there: the rest stays as written.
            QStringList rest = pieces.mid(i + 1);
            rest.prepend(written);
            return rest.join(QLatin1Char('/'));
        }
        chosen = written;
    }
    return chosen.isEmpty() ? QStringLiteral("/") : chosen;
}

// Finds the nearest existing ancestor, resolves that and puts the missing names back. If "/link"
// leads to "/data" and "/link/new/a.txt" is asked for, a.txt and then new are set aside, "/link"
// resolves, and the result is "/data/new/a.txt".
QString resolved(const QString& path)
{
    int error = 0;
    if (std::optional<QString> result = canonical(path, &error))
        return *result;
    QStringList missing;
    QString current = path;
    // Without the trim, the last component of "/a/b/" would be empty and a missing name would be
    // lost.
    while (current.size() > 1 && current.endsWith(QLatin1Char('/')))
        current.chop(1);
    for (;;) {
        // Only a missing entry lets the walk go up. canonical() refreshes error each round, so a
        // refusal or a link loop met higher up ends it here.
        if (error != ENOENT)
            std::rethrow_exception(fileError(std::make_exception_ptr(FileError(QStringLiteral("realpath"), path, error)), path));
        if (current == u"/" || current.isEmpty())
            std::rethrow_exception(fileError(std::make_exception_ptr(FileError(QStringLiteral("realpath"), path, ENOENT)), path));
        struct stat info {};
        // The entry exists although realpath found nothing, so it is a link to a missing target.
        // Treating its name as missing would give a location that is not where the link leads.
        if (::lstat(rawname::encoded(current).constData(), &info) == 0)
            throw WorkspaceError(QStringLiteral("路径中有失效的符号链接：") + current);
        missing.prepend(lastComponentOf(current));
        current = parentOf(current);
        if (std::optional<QString> result = canonical(current, &error))
            return joined(*result, missing.join(QLatin1Char('/')));
    }
}

bool sensitive(const QString& path)
{
    return sensitivepath::isSensitive(path);
}

QStringList resolveTargets(Operation operation, const QStringList& paths)
{
    // These operations act on the item itself, so only its parent is resolved: trashing a symbolic
    // link takes the link and not its target. "/" has no last component and is resolved whole.
    const bool keepItem = operation == Operation::copyItem || operation == Operation::moveItem || operation == Operation::trashItem;
    QStringList result;
    for (const QString& path : paths) {
        if (keepItem && path != u"/")
            result.append(joined(resolved(parentOf(path)), lastComponentOf(path)));
        else
            result.append(resolved(path));
    }
    return result;
}

// Each pair holds the root as given and then as resolved, so a caller can compare against either
// form.
QList<QPair<QString, QString>> resolveRoots(const QStringList& roots)
{
    QList<QPair<QString, QString>> pairs;
    for (const QString& root : roots) {
        try {
            pairs.append({root, resolved(root)});
        } catch (...) {
            // A root that does not resolve takes no part in the scope.
        }
    }
    return pairs;
}

QStringList locationNotes(const QStringList& requested, const QStringList& resolvedPaths)
{
    QStringList notes;
    // The lists are matched by index, and the shorter one sets how many notes there are.
    const qsizetype count = std::min(requested.size(), resolvedPaths.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Names on the disk may hold what the path argument may not.
        const QString shown = text::escapedLayoutControls(requested[i]);
        if (requested[i] == resolvedPaths[i])
            notes.append(shown);
        else
            notes.append(shown + QStringLiteral("（实际位置 ") + text::escapedLayoutControls(resolvedPaths[i]) + QStringLiteral("）"));
    }
    return notes;
}

// Goes from the root down, making what is missing. stat follows links, so a link to a folder is
// accepted as a parent, while a file in the way throws EEXIST.
void createFolders(const QString& path, mode_t mode)
{
    QString current;
    for (const QString& piece : components(path)) {
        current += QLatin1Char('/') + piece;
        const QByteArray native = rawname::encoded(current);
        struct stat info {};
        if (::stat(native.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            throw FileError(QStringLiteral("mkdir"), current, EEXIST);
        }
        // EEXIST is tolerated because another process may create the folder between stat and
        // mkdir.
        if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST)
            throw FileError(QStringLiteral("mkdir"), current, errno);
    }
}

// Empty parts are dropped, so "/a//b/" and "a/b" give the same list; whether a path was absolute
// is lost.
QStringList components(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// "/a/b" is a prefix of "/a/b/c" and of itself, but not of "/a/bc". A prefix of "/" has no
// components and matches any path.
bool hasPrefixComponents(const QString& path, const QString& prefix)
{
    const QStringList whole = components(path);
    const QStringList head = components(prefix);
    if (head.size() > whole.size())
        return false;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (whole[i] != head[i])
            return false;
    }
    return true;
}

}  // namespace LocalFiles
