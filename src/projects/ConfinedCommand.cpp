/*
 * Runs a command inside a bubblewrap view in which only the given folders can be written, then
 * takes back sensitive entries it created there and links it changed. prepare() resolves and vets
 * the folders and scans them into a ConfinedTree; run() turns that tree into covers and read-only
 * mounts, starts the child through ProjectProcess and has the same tree undo the changes. The scan
 * must therefore come before the child starts and the undo after it ends. When prepare() gives
 * nullopt, the shorter run() throws a WorkspaceError.
 */
#include "projects/ConfinedCommand.h"

#include "base/Errors.h"
#include "base/SensitivePath.h"
#include "platform/AppPaths.h"
#include "platform/CommandSandbox.h"
#include "platform/GitCommand.h"
#include "projects/ProjectProcess.h"
#include "projects/RepositoryLayout.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>

namespace confinedcommand {

namespace {

// realpath resolves links and needs the path to exist, so nullopt also stands for a missing
// folder.
std::optional<QString> canonical(const QString& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

// The added slash keeps /home/ab out of /home/a; the root has its own case because a slash added
// to it would give //.
bool within(const QString& path, const QString& folder)
{
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

// Whether a run may write in folder without a card: not the home folder nor
// one that holds it, nothing the file tools would ask for.
bool writableWithoutCard(const QString& folder)
{
    const QString home = canonical(apppaths::home()).value_or(apppaths::home());
    // What is refused is a folder that holds the home: with home /home/u that means /home/u and
    // /home, while /home/u/project passes.
    if (folder == u"/" || within(home, folder))
        return false;
    return !sensitivepath::isSensitive(folder + QStringLiteral("/-"));
}

bool isRepository(const QString& path)
{
    return path.section(u'/', -1).compare(QStringLiteral(".git"), Qt::CaseInsensitive) == 0;
}

// What a worktree's or submodule's ".git" file leads git to read, when laid
// out as git lays it out: its own folder of the repository and the
// repository's common folder. Nothing for any other.
QStringList linkedRepository(const QString& gitFile)
{
    try {
        const std::optional<RepositoryLayout> layout = RepositoryLayout::at(QFileInfo(gitFile).path());
        if (!layout || layout->kind == RepositoryLayout::Kind::folder)
            return {};
        return layout->gitDir == layout->commonDir ? QStringList{layout->gitDir} : QStringList{layout->gitDir, layout->commonDir};
    } catch (const RepositoryOutside&) {
        return {};
    }
}

ChildEnvironment confinedEnvironment(const QString& executable)
{
    const QString path = ProjectProcess::environment(executable).value(QStringLiteral("PATH"));
    ChildEnvironment environment = commandsandbox::environment(currentEnvironment(), path);
    // Git then fails where it would otherwise wait for a password on the terminal.
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // Spares git its optional writes, such as refreshing the index during status, which a
    // read-only repository would refuse.
    environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    if (executable == gitcommand::executable())
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return gitcommand::shellEnvironment(std::move(environment));
}

}  // namespace

QCoro::Task<bool> available(CancellationToken cancellation)
{
    // Kept for the life of the process and by program, so another executable path is probed anew.
    static QHash<QString, bool> known;
    const QString program = commandsandbox::executable();
    if (const auto it = known.constFind(program); it != known.cend())
        co_return *it;
    bool works = false;
    try {
        const ProjectResult probe = co_await ProjectProcess::run(program, commandsandbox::probeArguments(), QStringLiteral("/"), 10,
                                                                 false, ChildEnvironment{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}},
                                                                 cancellation);
        works = probe.status == 0;
    } catch (const Cancelled&) {
        // A cancelled probe says nothing about the program, so it leaves no entry in known.
        throw;
    } catch (const std::exception&) {
        works = false;
    }
    known.insert(program, works);
    co_return works;
}

// Gives nullopt when the sandbox does not work, a folder needs a card or the scan fails. Folders
// that do not exist are skipped; if none is left, the confinement has no writable folder.
QCoro::Task<std::optional<Confinement>> prepare(QStringList writable, CancellationToken cancellation)
{
    if (!co_await available(cancellation))
        co_return std::nullopt;
    QStringList folders;
    for (const QString& path : writable) {
        const std::optional<QString> resolved = canonical(path);
        if (!resolved)
            continue;
        if (!writableWithoutCard(*resolved))
            co_return std::nullopt;
        // Two spellings of one folder, such as a link and its target, resolve to the same path and
        // are kept once.
        if (!folders.contains(*resolved))
            folders.append(*resolved);
    }
    // The scan may read large trees, so it runs on a pool thread with its own copy of the list;
    // cancellation is looked at only once it has finished.
    std::optional<ConfinedTree> tree = co_await QtConcurrent::run([folders] { return ConfinedTree::scan(folders, kEntryLimit); });
    cancellation.throwIfCancelled();
    if (!tree)
        co_return std::nullopt;
    co_return Confinement{folders, std::move(*tree)};
}

QCoro::Task<ProjectResult> run(Confinement confinement, QString executable, QStringList arguments, QString directory,
                               double timeoutSeconds, bool captureTerminalTail, Repository repository,
                               CancellationToken cancellation)
{
    const std::optional<QString> folder = canonical(directory);
    if (!folder)
        throw WorkspaceError(QStringLiteral("指定的工作目录不存在：") + directory);
    // Lives until this coroutine ends, so the empty folder and file are there as covers for as
    // long as the child runs.
    QTemporaryDir empty;
    const QString emptyFolder = empty.filePath(QStringLiteral("folder"));
    const QString emptyFile = empty.filePath(QStringLiteral("file"));
    if (!empty.isValid() || !QDir().mkdir(emptyFolder) || !QFile(emptyFile).open(QIODevice::WriteOnly))
        throw WorkspaceError(QStringLiteral("无法准备隔离运行的临时目录。"));

    commandsandbox::ScopedView view;
    view.writable = confinement.folders;
    view.emptyFolder = emptyFolder;
    view.emptyFile = emptyFile;
    view.cwd = *folder;
    for (const ConfinedTree::Entry& entry : confinement.tree.entries()) {
        // A link cannot be covered: what it names is shown or covered on its own, and undoChanges puts it back.
        if (entry.kind == ConfinedTree::Entry::Kind::link)
            continue;
        // The repository stays readable in this mode; the branches below would cover it with the
        // empty folder or file.
        if (repository == Repository::readOnly && isRepository(entry.path)) {
            view.readOnly.append(entry.path);
            if (entry.kind == ConfinedTree::Entry::Kind::other) {
                // A worktree's file /w/.git may lead to /r/.git/worktrees/w and /r/.git: both are
                // added, so git can read them but not write there.
                for (const QString& linked : linkedRepository(entry.path)) {
                    // Never over a working folder, which stays writable.
                    const bool holdsFolder = std::any_of(confinement.folders.begin(), confinement.folders.end(),
                                                         [&](const QString& f) { return within(f, linked); });
                    if (!holdsFolder && !view.readOnly.contains(linked))
                        view.readOnly.append(linked);
                }
            }
        } else if (entry.kind == ConfinedTree::Entry::Kind::folder) {
            view.hiddenFolders.append(entry.path);
        } else {
            view.hiddenFiles.append(entry.path);
        }
    }
    ChildEnvironment environment = confinedEnvironment(executable);
    // PATH is read here, before the environment is moved into the runner below.
    view.toolchains = commandsandbox::toolchainFolders(environment.value(QStringLiteral("PATH")), apppaths::home());

    ProjectResult result;
    std::exception_ptr failure;
    try {
        result = co_await ProjectProcess::run(commandsandbox::executable(), commandsandbox::scopedArguments(view, executable, arguments),
                                              *folder, timeoutSeconds, captureTerminalTail, std::move(environment), cancellation);
    } catch (...) {
        // Held back, since a handler cannot co_await and the undo must also follow a failed or
        // cancelled run.
        failure = std::current_exception();
    }
    const QStringList folders = confinement.folders;
    const ConfinedTree before = confinement.tree;
    // Takes no cancellation token: the undo is awaited before the caller hears of any outcome,
    // good or bad.
    const QStringList undone = co_await QtConcurrent::run([before, folders] { return before.undoChanges(folders); });
    if (failure)
        std::rethrow_exception(failure);
    const auto note = [&](const QString& text) {
        if (!result.output.isEmpty() && !result.output.endsWith(u'\n'))
            result.output += u'\n';
        result.output += text;
    };
    // Looked for before any note is added, so only the runner's output is searched.
    if (showsRefusal(result.output))
        note(refusalNote());
    if (!undone.isEmpty())
        note(sensitiveNote(undone, folders));
    co_return result;
}

QCoro::Task<ProjectResult> run(QString executable, QStringList arguments, QString directory, QStringList writable,
                               double timeoutSeconds, bool captureTerminalTail, CancellationToken cancellation)
{
    std::optional<Confinement> confinement = co_await prepare(std::move(writable), cancellation);
    if (!confinement)
        throw WorkspaceError(unconfinedText());
    // With Repository::hidden the .git entries of the tree are covered like the other sensitive
    // ones.
    co_return co_await run(std::move(*confinement), std::move(executable), std::move(arguments), std::move(directory), timeoutSeconds,
                           captureTerminalTail, Repository::hidden, std::move(cancellation));
}

// A sign anywhere in the text counts, in any letter case and whatever the exit status.
bool showsRefusal(const QString& output)
{
    // The system's texts for EROFS, ENETUNREACH and EAI_AGAIN, in English and in the Chinese locale.
    static const QStringList signs{
        QStringLiteral("Read-only file system"), QStringLiteral("Network is unreachable"),
        QStringLiteral("Temporary failure in name resolution"), QStringLiteral("Could not resolve host"),
        QStringLiteral("getaddrinfo EAI_AGAIN"), QStringLiteral("只读文件系统"), QStringLiteral("网络不可达"),
        QStringLiteral("域名解析暂时失败"),
    };
    for (const QString& sign : signs) {
        if (output.contains(sign, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString refusalNote()
{
    return QStringLiteral("（隔离运行拒绝了工作目录之外的写入或网络连接。确有需要时，请说明原因，由用户批准后再运行。）");
}

// Paths are shown relative to the first folder that holds them, so /w/a/.env under /w reads
// a/.env. With 11 paths the first 8 are named and the count given is 11, the total and not the
// remaining 3.
QString sensitiveNote(const QStringList& paths, const QStringList& folders)
{
    constexpr qsizetype kShown = 8;
    QStringList names;
    for (const QString& path : paths.mid(0, kShown)) {
        QString name = path;
        for (const QString& folder : folders) {
            if (path.startsWith(folder + u'/')) {
                name = path.mid(folder.size() + 1);
                break;
            }
        }
        names.append(name);
    }
    QString list = names.join(QStringLiteral("、"));
    if (paths.size() > kShown)
        list += QStringLiteral(" 等 ") + QString::number(paths.size()) + QStringLiteral(" 项");
    return QStringLiteral("（隔离运行在工作目录中创建或改动了需经用户批准的敏感文件，已撤销：") + list +
           QStringLiteral("。确有需要时，请说明原因，由用户批准后再运行。）");
}

QString unconfinedText()
{
    return QStringLiteral("该命令无法在隔离环境中运行，需要用户批准。");
}

}  // namespace confinedcommand
