/*
 * Lists a project's changed files through git and turns them into diffs, index updates and review
 * prompts. load comes first and fills root, folder and changes; the other operations work from
 * that snapshot. Diffs pass through sectionsOfAll, which runs git and feeds each accepted output
 * to GitPatchSection, while staging and hunk changes go through gitAtTop with writes set. A write
 * does not update the snapshot, so a new load is needed to see its effect.
 */
#include "review/GitReviewRepository.h"

#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/RawName.h"
#include "base/Text.h"
#include "projects/git/ProjectGit.h"

#include <QDir>
#include <QUuid>

#include <exception>
#include <utility>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QString kHunkChanged = QStringLiteral("这处改动已经变化，请刷新后重新选择。");

QString failureText(const ProjectResult& result)
{
    QString text = result.errors;
    if (!result.output.isEmpty()) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        text += result.output;
    }
    return text;
}

// The result of a git run whose status is accepted; else the failure thrown.
ProjectResult acceptedResult(const ProjectResult& result, const QString& subcommand, const QList<qint32>& statuses)
{
    // Accepted codes are given per command, because a non-zero one can be an answer: diff
    // --no-index ends with 1 when it finds a difference, rev-parse --verify --quiet when the name
    // does not resolve.
    if (!statuses.contains(result.status))
        throw WorkspaceError(QStringLiteral("git ") + subcommand + QStringLiteral(" 执行失败\n退出码 ") +
                             QString::number(result.status) + QLatin1Char('\n') + failureText(result));
    return result;
}

// Removes the folder with everything in it when the scope ends; failures are ignored.
struct TemporaryFolder {
    QString path;
    ~TemporaryFolder()
    {
        // QDir takes an empty path as the current directory, which would then be the one deleted.
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

// One diff a change's sections come from: its side and the statuses it may end with.
struct SideRun {
    GitPatchSide side;
    QStringList arguments;
    QList<qint32> accepted;
};

QList<SideRun> sideRuns(const GitChange& change)
{
    QStringList arguments = GitReviewRepository::diffOptions();
    if (change.isUntracked()) {
        // The "./" added to the path keeps a file named "-" from being read as standard input.
        arguments << QStringLiteral("--no-index") << QStringLiteral("--") << QStringLiteral("/dev/null")
                  << QStringLiteral("./") + change.path;
        return {{GitPatchSide::untracked, arguments, {0, 1}}};
    }
    QList<SideRun> runs;
    for (GitPatchSide side : {GitPatchSide::index, GitPatchSide::working}) {
        if ((side == GitPatchSide::index ? change.index : change.working) == u' ')
            continue;
        QStringList sideArguments = arguments;
        if (side == GitPatchSide::index)
            sideArguments.append(QStringLiteral("--cached"));
        sideArguments << QStringLiteral("--") << change.path;
        runs.append({side, sideArguments, {0}});
    }
    return runs;
}

// A change's sections, or what one of its diffs threw.
struct Sections {
    QList<GitPatchSection> sections;
    std::exception_ptr error;
};

// Every change's sections, all of their diffs run at the top side by side in one confinement.
QCoro::Task<QList<Sections>> sectionsOfAll(GitReviewRepository self, QList<GitChange> changes,
                                           CancellationToken cancellation)
{
    QList<projectgit::Command> commands;
    QList<std::pair<qsizetype, SideRun>> owners;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        for (SideRun& run : sideRuns(changes[i])) {
            commands.append({GitReviewRepository::commonPrefix(), run.arguments, GitReviewRepository::kTimeoutSeconds});
            // Must follow the append above, which copies the arguments before run is moved from.
            // Both lists grow together, so outcome k belongs to owners[k]: for the changes "MM"
            // and " M" the owners are 0, 0, 1.
            owners.append({i, std::move(run)});
        }
    }
    QList<Sections> out(changes.size());
    if (commands.isEmpty())
        co_return out;
    const QList<projectgit::Outcome> done =
        co_await projectgit::runTogether(self.root, commands, cancellation, self.folder);
    for (qsizetype k = 0; k < done.size(); ++k) {
        const auto& [owner, run] = owners[k];
        Sections& sections = out[owner];
        // The first failure stands for the whole change; its later outcomes are skipped, while
        // other changes are still read.
        if (sections.error)
            continue;
        try {
            const ProjectResult result = acceptedResult(done[k].take(), QStringLiteral("diff"), run.accepted);
            // An empty diff of a tracked file means that side no longer differs, for example
            // because the file was restored after load, so it gets no section.
            if (run.side == GitPatchSide::untracked || !result.output.isEmpty())
                sections.sections.append(GitPatchSection(result, run.side, changes[owner]));
        } catch (...) {
            sections.error = std::current_exception();
        }
    }
    co_return out;
}

QCoro::Task<QList<GitPatchSection>> sectionsOf(GitReviewRepository self, GitChange change, CancellationToken cancellation)
{
    const QList<Sections> all = co_await sectionsOfAll(std::move(self), {std::move(change)}, std::move(cancellation));
    if (all.front().error)
        std::rethrow_exception(all.front().error);
    co_return all.front().sections;
}

QString textOf(const QList<GitPatchSection>& sections)
{
    QStringList parts;
    for (const GitPatchSection& section : sections)
        parts.append(gitpatchside::label(section.side) + QLatin1Char('\n') + section.raw);
    // A name's bytes that are not UTF-8 as \xNN: the text leaves as UTF-8.
    return rawname::readable(parts.join(QLatin1Char('\n')));
}

QCoro::Task<QString> diffOf(GitReviewRepository self, GitChange change, CancellationToken cancellation)
{
    co_return textOf(co_await sectionsOf(std::move(self), std::move(change), std::move(cancellation)));
}

// Keeps one entry per change in the order given. A failed diff is stored in its own entry and
// thrown only when Diff::take is called on it.
QCoro::Task<QList<GitReviewRepository::Diff>> diffsOf(GitReviewRepository self, QList<GitChange> changes,
                                                     CancellationToken cancellation)
{
    QList<GitReviewRepository::Diff> out;
    for (const Sections& sections : co_await sectionsOfAll(std::move(self), std::move(changes), std::move(cancellation)))
        out.append({sections.error ? QString() : textOf(sections.sections), sections.error});
    co_return out;
}

bool listed(const GitReviewRepository& self, const QString& path)
{
    for (const GitChange& change : self.changes) {
        if (change.path == path)
            return true;
    }
    return false;
}

// Reads the file's status and diff afresh, goes on only if the diff still equals the section the
// caller holds, and then applies a patch of just that hunk to the index. The working tree is not
// changed. A mismatch throws before the patch is written.
QCoro::Task<> applyHunkOf(GitReviewRepository self, QString path, GitPatchSection section, qint64 id,
                          CancellationToken cancellation)
{
    if (!listed(self, path))
        throw WorkspaceError(QStringLiteral("请从当前项目选择文件。"));

    const ProjectResult status = co_await self.gitAtTop(
        {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"), QStringLiteral("--no-renames"),
         QStringLiteral("--"), path},
        {0}, cancellation);
    const QList<QByteArray> records = status.bytes.split('\0');
    // With -z each record ends in NUL, so one record splits into two pieces and empty output into
    // one; the latter means the file has no change left.
    const std::optional<GitChange> fresh = records.size() < 2 ? std::nullopt : GitChange::parse(records.front());
    if (!fresh || fresh->path != path)
        throw WorkspaceError(kHunkChanged);

    const QList<GitPatchSection> sections = co_await sectionsOf(self, *fresh, cancellation);
    const GitPatchSection* current = nullptr;
    for (const GitPatchSection& candidate : sections) {
        if (candidate.side == section.side) {
            current = &candidate;
            break;
        }
    }
    // A hunk id is only an ordinal, so it has meaning only within identical text: a new hunk
    // further up would make id 0 name other lines.
    if (!current || current->raw != section.raw || !current->applyHeader)
        throw WorkspaceError(kHunkChanged);
    const GitPatchHunk* hunk = nullptr;
    for (const GitPatchHunk& candidate : current->hunks) {
        if (candidate.id == id) {
            hunk = &candidate;
            break;
        }
    }
    if (!hunk)
        throw WorkspaceError(kHunkChanged);

    const QString folder = QDir::tempPath() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        throw FileError(QStringLiteral("创建"), folder, errno);
    // Declared after mkdir has succeeded, which it does only for a new name, so an existing folder
    // is not removed. It lives in the coroutine frame, so the patch stays until git has finished,
    // and goes on a throw too.
    TemporaryFolder cleanup{folder};

    const QString patch = folder + QStringLiteral("/selection.patch");
    atomicfile::Options options;
    options.mode = 0600;
    atomicfile::write(patch, rawname::encoded(*current->applyHeader + hunk->body), options);

    cancellation.throwIfCancelled();
    QStringList arguments{QStringLiteral("apply"), QStringLiteral("--cached"), QStringLiteral("--whitespace=nowarn")};
    // A hunk from the index side is already staged, so applying it in reverse unstages it; a hunk
    // from the working tree is staged by applying it forwards.
    if (section.side == GitPatchSide::index)
        arguments.append(QStringLiteral("--reverse"));
    arguments << QStringLiteral("--") << patch;
    co_await self.gitAtTop(arguments, {0}, cancellation, true, {patch});
}

QCoro::Task<> setStagedOf(GitReviewRepository self, bool staged, QSet<QString> selection, CancellationToken cancellation)
{
    QStringList paths;
    for (const GitChange& change : self.changes) {
        if (!selection.contains(change.path))
            continue;
        const bool qualifies = staged ? change.working != u' ' : change.index != u' ' && !change.isUntracked();
        if (qualifies)
            paths.append(change.path);
    }
    if (paths.isEmpty())
        co_return;
    if (staged) {
        co_await self.gitAtTop(QStringList{QStringLiteral("add"), QStringLiteral("--")} + paths, {0}, cancellation, true);
        co_return;
    }
    const ProjectResult head = co_await self.gitAtTop(
        {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"), QStringLiteral("HEAD")}, {0, 1},
        cancellation);
    // Status 1 means HEAD has no commit yet, so restore has nothing to copy the entries from and
    // they are removed from the index instead. --cached leaves the files on disk; --force is
    // needed because git rm refuses an entry whose staged content matches neither the file nor
    // HEAD.
    const QStringList unstage = head.status == 0
                                    ? QStringList{QStringLiteral("restore"), QStringLiteral("--staged"), QStringLiteral("--")}
                                    : QStringList{QStringLiteral("rm"), QStringLiteral("--cached"), QStringLiteral("--force"),
                                                  QStringLiteral("--")};
    co_await self.gitAtTop(unstage + paths, {0}, cancellation, true);
}

QCoro::Task<QString> reviewPromptOf(GitReviewRepository self, QSet<QString> selection, CancellationToken cancellation)
{
    QStringList pieces;
    qsizetype total = 0;
    for (const GitChange& change : self.changes) {
        if (!selection.contains(change.path))
            continue;
        cancellation.throwIfCancelled();
        const QString diff = co_await diffOf(self, change, cancellation);
        if (diff.isEmpty())
            continue;
        const QString piece = QStringLiteral("文件 ") + rawname::readable(change.path) + QLatin1Char('\n') + diff;
        total += text::utf8Size(piece);
        // The size is counted in UTF-8 bytes, where "工" takes three. Going over the limit throws
        // at once, before the remaining files are diffed, rather than cutting a diff short.
        if (total > GitReviewRepository::kMaxPromptBytes)
            throw WorkspaceError(QStringLiteral("选中的差异过长，请分批选择文件审查。"));
        pieces.append(piece);
    }
    if (pieces.isEmpty())
        throw WorkspaceError(QStringLiteral("选中的文件已没有可审查的差异，请刷新。"));
    co_return QStringLiteral("请审查以下 Git 差异，指出可能的错误、影响和对应位置。\n\n") + pieces.join(QStringLiteral("\n\n"));
}

}  // namespace

// Has to stand before the subcommand, where git reads its global options. Literal pathspecs keep a
// name such as "a*.txt" from matching other files, and with quotePath off non-ASCII names are
// printed unescaped.
QStringList GitReviewRepository::commonPrefix()
{
    return {QStringLiteral("--literal-pathspecs"), QStringLiteral("-c"), QStringLiteral("color.ui=false"),
            QStringLiteral("-c"), QStringLiteral("core.quotePath=false")};
}

// Overrides settings in a user's git configuration or attributes that would alter the output,
// since GitPatchSection recognises lines by their first characters. External diff and textconv
// programs could give text that no longer applies as a patch, and a/ and b/ are the single path
// level that git apply strips by default.
QStringList GitReviewRepository::diffOptions()
{
    return {QStringLiteral("diff"),
            QStringLiteral("--no-color"),
            QStringLiteral("--no-renames"),
            QStringLiteral("--no-ext-diff"),
            QStringLiteral("--no-textconv"),
            QStringLiteral("--src-prefix=a/"),
            QStringLiteral("--dst-prefix=b/"),
            QStringLiteral("--line-prefix="),
            QStringLiteral("--output-indicator-new=+"),
            QStringLiteral("--output-indicator-old=-"),
            QStringLiteral("--output-indicator-context= ")};
}

QCoro::Task<ProjectResult> GitReviewRepository::git(QStringList arguments, QString directory, QList<qint32> accepted,
                                                    CancellationToken cancellation, projectgit::Access access)
{
    const QString subcommand = arguments.isEmpty() ? QString() : arguments.front();
    const ProjectResult result = co_await projectgit::run(directory, commonPrefix(), arguments, kTimeoutSeconds,
                                                          projectgit::Output::apart, std::move(access), cancellation);
    co_return acceptedResult(result, subcommand, accepted);
}

QCoro::Task<GitReviewRepository> GitReviewRepository::load(QString folder, CancellationToken cancellation)
{
    // Both at once, in one confinement.
    const QList<projectgit::Outcome> done = co_await projectgit::runTogether(
        folder,
        {{commonPrefix(), {QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, kTimeoutSeconds},
         {commonPrefix(),
          {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
           QStringLiteral("--untracked-files=all"), QStringLiteral("--no-renames"), QStringLiteral("--"), QStringLiteral(".")},
          kTimeoutSeconds}},
        cancellation);
    const ProjectResult top = acceptedResult(done[0].take(), QStringLiteral("rev-parse"), {0});
    GitReviewRepository repository;
    // Only git's own newline is cut; trimming would damage a folder name that ends in a space.
    repository.root = top.output.endsWith(QLatin1Char('\n')) ? top.output.chopped(1) : top.output;
    repository.folder = folder;

    const ProjectResult status = acceptedResult(done[1].take(), QStringLiteral("status"), {0});
    // Split as bytes: a name that is not UTF-8 keeps them.
    QList<QByteArray> pieces = status.bytes.split('\0');
    // A complete listing ends in NUL and so leaves an empty last piece. Anything else there is a
    // record cut short, which is dropped below because part of a name could be the path of another
    // file.
    repository.truncated = status.truncated || !pieces.back().isEmpty();
    pieces.removeLast();
    for (const QByteArray& piece : std::as_const(pieces)) {
        if (auto change = GitChange::parse(piece))
            repository.changes.append(*change);
    }
    co_return repository;
}

// Runs in root because the listed paths are relative to it, while access.project stays the folder
// given to load, which may lie deeper in the repository.
QCoro::Task<ProjectResult> GitReviewRepository::gitAtTop(QStringList arguments, QList<qint32> accepted,
                                                         CancellationToken cancellation, bool writes,
                                                         QStringList readable) const
{
    projectgit::Access access;
    access.project = folder;
    access.writesRepository = writes;
    access.readable = std::move(readable);
    co_return co_await git(std::move(arguments), root, std::move(accepted), std::move(cancellation), std::move(access));
}

QCoro::Task<QList<GitPatchSection>> GitReviewRepository::patchSections(GitChange change,
                                                                       CancellationToken cancellation) const
{
    // The coroutine takes its own copy of this object, so the task does not need the original to
    // stay alive; the forwarding methods below do the same.
    return sectionsOf(*this, std::move(change), std::move(cancellation));
}

QCoro::Task<QString> GitReviewRepository::diff(GitChange change, CancellationToken cancellation) const
{
    return diffOf(*this, std::move(change), std::move(cancellation));
}

QCoro::Task<QList<GitReviewRepository::Diff>> GitReviewRepository::diffs(QList<GitChange> changes,
                                                                        CancellationToken cancellation) const
{
    return diffsOf(*this, std::move(changes), std::move(cancellation));
}

// The stored error is not cleared, so a repeated call throws again.
QString GitReviewRepository::Diff::take() const
{
    if (error)
        std::rethrow_exception(error);
    return text;
}

QCoro::Task<> GitReviewRepository::applyHunk(QString path, GitPatchSection section, qint64 id,
                                             CancellationToken cancellation) const
{
    // The id is looked up in the newly read diff, not in the section passed along, which serves
    // for comparison.
    return applyHunkOf(*this, std::move(path), std::move(section), id, std::move(cancellation));
}

QCoro::Task<> GitReviewRepository::setStaged(bool staged, QSet<QString> selection, CancellationToken cancellation) const
{
    return setStagedOf(*this, staged, std::move(selection), std::move(cancellation));
}

QCoro::Task<QString> GitReviewRepository::reviewPrompt(QSet<QString> selection, CancellationToken cancellation) const
{
    return reviewPromptOf(*this, std::move(selection), std::move(cancellation));
}
