#include "projects/git/GitConfinement.h"

#include "projects/git/ResolvedPath.h"

#include "platform/AppPaths.h"
#include "platform/CommandSandbox.h"
#include "platform/GitCommand.h"

#include <QFile>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace gitconfinement {

namespace {

bool isRegularFile(const QString& path, bool followLinks)
{
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    const int result = followLinks ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status);
    return result == 0 && S_ISREG(status.st_mode);
}

bool within(const QString& path, const QString& folder)
{
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

// The user's own files git reads from the home: shown at the place git looks, from where they are.
QList<std::pair<QString, QString>> userFiles(const QStringList& named)
{
    const QString config = apppaths::configHome() + QStringLiteral("/git/");
    QList<std::pair<QString, QString>> out;
    const QStringList paths = QStringList{apppaths::home() + QStringLiteral("/.gitconfig"), config + QStringLiteral("config"),
                                          config + QStringLiteral("ignore"), config + QStringLiteral("attributes")} +
                              named;
    for (const QString& path : paths) {
        if (!isRegularFile(path, true))
            continue;
        if (const std::optional<QString> source = resolvedpath::of(path))
            out.append({*source, path});
    }
    return out;
}

}  // namespace

QStringList arguments(const View& view, const QString& program, const QStringList& programArguments)
{
    QStringList out = commandsandbox::systemArguments();
    out << QStringLiteral("--tmpfs") << QString::fromLatin1(commandsandbox::kScratch);
    // Files that may go between this look and the start (the user's config, the ignore files) are bound
    // only if they are still there.
    for (const auto& [source, target] : userFiles(view.userNamed))
        out << QStringLiteral("--ro-bind-try") << source << target;
    out << QStringLiteral("--ro-bind") << view.project << view.project;
    if (view.layout && within(view.project, view.layout->top) && view.project != view.layout->top) {
        // What git reads of the work tree above the project: the ignore and attribute files on the way down.
        QString folder = view.layout->top;
        for (const QString& part : view.project.mid(view.layout->top.size() + 1).split(u'/')) {
            for (const char* name : {"/.gitignore", "/.gitattributes"}) {
                const QString file = folder + QLatin1String(name);
                if (isRegularFile(file, false))
                    out << QStringLiteral("--ro-bind-try") << file << file;
            }
            folder += u'/' + part;
        }
        // A worktree's or submodule's ".git" file, by which git finds its repository.
        const QString gitFile = view.layout->top + QStringLiteral("/.git");
        if (view.layout->kind != RepositoryLayout::Kind::folder && isRegularFile(gitFile, false))
            out << QStringLiteral("--ro-bind") << gitFile << gitFile;
    }
    if (!within(view.directory, view.project) && !(view.layout && within(view.directory, view.layout->top)))
        out << QStringLiteral("--ro-bind") << view.directory << view.directory;
    if (view.layout) {
        const QString bind = view.writesRepository ? QStringLiteral("--bind") : QStringLiteral("--ro-bind");
        out << bind << view.layout->commonDir << view.layout->commonDir;
        if (view.layout->gitDir != view.layout->commonDir)
            out << bind << view.layout->gitDir << view.layout->gitDir;
    }
    for (const QString& path : view.readable)
        out << QStringLiteral("--ro-bind") << path << path;
    for (const QString& path : view.writable)
        out << QStringLiteral("--bind") << path << path;
    out << QStringLiteral("--remount-ro") << QStringLiteral("/");
    out << QStringLiteral("--chdir") << view.directory << program;
    out.append(programArguments);
    return out;
}

ChildEnvironment environment()
{
    ChildEnvironment base{
        {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
        {QStringLiteral("HOME"), apppaths::home()},
        {QStringLiteral("XDG_CONFIG_HOME"), apppaths::configHome()},
        {QStringLiteral("TMPDIR"), QString::fromLatin1(commandsandbox::kScratch)},
        {QStringLiteral("LC_ALL"), QStringLiteral("C")},
    };
    ChildEnvironment out = gitcommand::environment(std::move(base));
    // Each bound folder is a mount of its own; only the repository found outside is there to find.
    out.insert(QStringLiteral("GIT_DISCOVERY_ACROSS_FILESYSTEM"), QStringLiteral("1"));
    return out;
}

}  // namespace gitconfinement
