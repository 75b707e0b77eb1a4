/*
 * Finds commands that a relative PATH entry would let a file in some working folder replace. The
 * PATHs are first turned into a list of relative entries, each with the commands found in absolute
 * folders after it, and a set of all those names. A query then checks the name against the set and
 * the folder's last names against each entry. Folder listings are read once per build and are not
 * refreshed by later queries.
 */
#include "files/ShadowedCommands.h"

#include "base/RawName.h"
#include "platform/ChildProcess.h"
#include "platform/ShellPath.h"

#include <QFile>

#include <dirent.h>

#include <algorithm>
#include <memory>

namespace {

// More than any program folder holds.
constexpr int kMaxNames = 100000;

QList<QByteArray> namesIn(const QByteArray& folder)
{
    QList<QByteArray> out;
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return out;
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
    while (const dirent* entry = ::readdir(listing)) {
        if (out.size() >= kMaxNames)
            break;
        const QByteArray name(entry->d_name);
        // Only entries reported as directories are dropped; links and entries of unknown type
        // stay, and the executable bit is not looked at.
        if (name != "." && name != ".." && entry->d_type != DT_DIR)
            out.append(name);
    }
    return out;
}

// The names at the end of a folder that a relative entry fixes, whatever folder the shell stands in: those
// after its last "..".
QList<QByteArray> tailOf(const QString& entry)
{
    QList<QByteArray> out;
    for (const QByteArray& part : rawname::encoded(entry).split('/')) {
        // "../bin" fixes "bin", "a/../b" fixes "b", and "." fixes nothing, so its tail is empty
        // and fits every folder.
        if (part == "..")
            out.clear();
        else if (!part.isEmpty() && part != ".")
            out.append(part);
    }
    return out;
}

}  // namespace

ShadowedCommands ShadowedCommands::current()
{
    QList<QStringList> paths{currentEnvironment().value(QStringLiteral("PATH")).split(u':')};
    for (QString& entry : paths.first()) {
        // The shell takes an empty PATH entry as the current folder, so it is written as ".".
        if (entry.isEmpty())
            entry = QStringLiteral(".");
    }
    paths += shellpath::searchPaths();
    return of(paths);
}

ShadowedCommands ShadowedCommands::of(const QList<QStringList>& paths)
{
    ShadowedCommands out;
    QHash<QString, QList<QByteArray>> listed;
    // Lists each folder once, however many PATHs name it. Use the returned reference before the
    // next call, since an insert may move the hash's values.
    const auto names = [&](const QString& folder) -> const QList<QByteArray>& {
        auto it = listed.find(folder);
        if (it == listed.end())
            it = listed.insert(folder, namesIn(rawname::encoded(folder)));
        return *it;
    };
    for (const QStringList& path : paths) {
        // Without a relative entry the result does not depend on where the shell stands.
        if (std::all_of(path.begin(), path.end(), [](const QString& entry) { return entry.startsWith(u'/'); }))
            continue;
        QSet<QByteArray> found;  // found in an absolute folder earlier on this PATH
        for (qsizetype i = 0; i < path.size(); ++i) {
            if (path[i].startsWith(u'/')) {
                for (const QByteArray& name : names(path[i]))
                    found.insert(name);
                continue;
            }
            Relative relative{path[i], tailOf(path[i]), {}};
            for (qsizetype j = i + 1; j < path.size(); ++j) {
                if (!path[j].startsWith(u'/'))
                    continue;
                for (const QByteArray& name : names(path[j])) {
                    // A name already found in an earlier absolute folder wins over the relative
                    // entry, so it cannot be shadowed. Among later folders the first one holding
                    // the name is kept, as the shell would pick it.
                    if (!found.contains(name) && !relative.commands.contains(name))
                        relative.commands.insert(name, rawname::encoded(path[j]) + '/' + name);
                }
            }
            if (relative.commands.isEmpty())
                continue;
            // Must come before the move below, which empties relative.
            for (auto it = relative.commands.cbegin(); it != relative.commands.cend(); ++it)
                out.m_names.insert(it.key());
            out.m_relative.append(std::move(relative));
        }
    }
    return out;
}

std::optional<QString> ShadowedCommands::reason(const QByteArray& folder, const QByteArray& name, bool toolsOwn) const
{
    if (!m_names.contains(name))
        return std::nullopt;
    QList<QByteArray> parts;
    for (const QByteArray& part : folder.split('/')) {
        if (!part.isEmpty())
            parts.append(part);
    }
    for (const Relative& relative : m_relative) {
        const auto command = relative.commands.constFind(name);
        // The tail must equal the end of the folder: "node_modules/.bin" fits
        // "/p/node_modules/.bin" but not "/p/.bin".
        if (command == relative.commands.cend() || (toolsOwn && relative.tail.isEmpty()) || relative.tail.size() > parts.size() ||
            !std::equal(relative.tail.begin(), relative.tail.end(), parts.end() - relative.tail.size()))
            continue;
        return QStringLiteral("位于 PATH 的相对目录 ") + relative.written + QStringLiteral(" 中，会代替 ") +
               rawname::decoded(*command) + QStringLiteral(" 运行");
    }
    return std::nullopt;
}

bool ShadowedCommands::toolsOwn(const landingrule::View& view, const QByteArray& folder)
{
    const QList<QByteArray> parts = folder.split('/');
    if (parts.contains("node_modules"))
        return true;
    if (parts.last() != "bin")
        return false;
    // Cuts the three letters of "bin" and keeps the slash: "venv/bin" gives "venv/pyvenv.cfg".
    const QByteArray config = parts.size() == 1 ? QByteArray("pyvenv.cfg") : folder.left(folder.size() - 3) + "pyvenv.cfg";
    return view.entry(config, false).kind == landingrule::Entry::Kind::file;
}
