/*
 * Builds the two slot folders and fills both with the same project text. prepare makes the
 * folders, scans the index, asks gitPaths which files count, and then runs walk on a pool thread.
 * walk reads each file once and writes it to both roots, so the slots start equal and share one
 * baseline map. Failures and cancellation inside walk come back as data in Walked, and prepare
 * turns them into exceptions after the await.
 */
#include "studio/StudioDualDraftShadow.h"

#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/MarkedLimit.h"
#include "platform/GitCommand.h"
#include "projects/git/ProjectGit.h"
#include "projects/process/ProjectProcess.h"
#include "studio/StudioDraftRules.h"
#include "studio/StudioFileAccess.h"
#include "studio/StudioProjectIndex.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace StudioDualDraft {

namespace {

const QString kPartialNotice = QStringLiteral("项目仅复制了部分可读文本，未列出文件不可覆盖。");

// Plain mkdir fails when the folder exists, so a slot never starts on top of old content. mkpath
// would accept the existing folder.
void makeSlot(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        throw FileError(QStringLiteral("mkdir"), path, errno);
}

// Folders already made are not made again: most files share theirs.
void writeCopy(const QString& root, const QString& path, const QByteArray& bytes, QSet<QString>& folders)
{
    const QString target = root + QLatin1Char('/') + path;
    const QString folder = QFileInfo(target).path();
    if (!folders.contains(folder)) {
        if (!QDir().mkpath(folder))
            throw FileError(QStringLiteral("mkdir"), folder, errno ? errno : EIO);
        folders.insert(folder);
    }
    atomicfile::Options options;
    // Asks for no syncs, since a copy can be made again from the project and the caller removes
    // parent when prepare fails.
    options.noReplace = true;
    options.syncData = false;
    options.syncFolder = false;
    atomicfile::write(target, bytes, options);
}

struct Walked {
    QHash<QString, QString> original;
    bool partial = false;
    bool cancelled = false;
    std::exception_ptr error;  // a copy that could not be written
};

// The copy walk over the index, off the main thread.
Walked walk(const QString& project, const QList<StudioProjectIndex::Entry>& entries,
            const std::optional<StudioDualDraft::Shadow::GitPaths>& git, const QStringList& roots,
            const CancellationToken& cancellation)
{
    Walked out;
    qsizetype total = 0;
    QSet<QString> folders;
    for (const StudioProjectIndex::Entry& entry : entries) {
        if (entry.isFolder)
            continue;
        if (cancellation.isCancelled()) {
            out.cancelled = true;
            return out;
        }
        // Tested before each file: once 1200 files are in, the next file entry marks the copy
        // partial and ends the walk.
        if (out.original.size() >= Shadow::kMaxFiles || total >= Shadow::kMaxBytes) {
            out.partial = true;
            break;
        }
        // Files git leaves out are skipped without setting partial. The test stands before
        // validate and the read so that an ignored file cannot trigger the notice.
        if (git && !git->paths.contains(entry.path))
            continue;
        try {
            studiodraft::validate(entry.path);
        } catch (const WorkspaceError&) {
            out.partial = true;
            continue;
        }
        QString text;
        try {
            text = StudioFileAccess::readText(QUrl::fromLocalFile(project + QLatin1Char('/') + entry.path));
        } catch (const std::exception&) {
            // An unreadable file, such as a binary one the reader rejects, only makes the copy
            // partial. A failed write below ends the whole walk.
            out.partial = true;
            continue;
        }
        const QByteArray bytes = text.toUtf8();
        // Compares with what is left instead of adding first. With 16000000 bytes copied, 777216
        // remain, so a file of 800000 bytes stops the walk, and smaller files after it are not
        // tried.
        if (bytes.size() > Shadow::kMaxBytes - total) {
            out.partial = true;
            break;
        }
        total += bytes.size();
        out.original.insert(entry.path, text);
        try {
            for (const QString& root : roots)
                writeCopy(root, entry.path, bytes, folders);
        } catch (...) {
            out.error = std::current_exception();
            return out;
        }
    }
    return out;
}

QString listingOf(const QHash<QString, QString>& original, bool partial)
{
    QStringList paths = original.keys();
    std::sort(paths.begin(), paths.end());
    // The hash has no stable order, hence the sort. The notice goes in after the limit, so it is
    // never cut but comes on top of kListingBytes.
    QString text = markedlimit::limit(paths.join(QLatin1Char('\n')), Shadow::kListingBytes);
    if (partial)
        text.prepend(kPartialNotice + QLatin1Char('\n'));
    return text;
}

}  // namespace

QCoro::Task<std::optional<Shadow::GitPaths>> Shadow::gitPaths(QString project, CancellationToken cancellation)
{
    QDir current(QDir::cleanPath(project));
    for (;;) {
        // Climbs from the project to the root, because the project may be a subfolder of a
        // repository. A plain file named .git counts too, as in a linked worktree.
        if (QFileInfo::exists(current.filePath(QStringLiteral(".git"))))
            break;
        if (current.isRoot() || !current.cdUp())
            co_return std::nullopt;
    }
    // The entries must equal the index's project-relative paths, or walk would skip the files. -z
    // matters for that: without it git quotes unusual names.
    const ProjectResult result = co_await projectgit::run(
        project, {QStringLiteral("--no-optional-locks")},
        {QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--cached"), QStringLiteral("--others"),
         QStringLiteral("--exclude-standard"), QStringLiteral("--"), QStringLiteral(".")},
        kGitTimeoutSeconds, projectgit::Output::apart, {}, cancellation);
    // Stops instead of going on without a filter, which would copy ignored files into the slots.
    if (result.status != 0)
        throw WorkspaceError(QStringLiteral("无法核对 Git 忽略规则，未复制项目文件。"));
    GitPaths out;
    out.partial = result.truncated;
    // Up to the last zero byte: an entry cut short, and the runner's cut marker, are dropped.
    const QString& text = result.output;
    // For "a.c", zero, "b.c", zero, "lib/x" the last zero is at index 7, so "a.c" and "b.c" stay
    // and "lib/x" is dropped.
    const qsizetype end = text.lastIndexOf(QChar(0));
    const QStringList pieces = end < 0 ? QStringList() : text.left(end).split(QChar(0), Qt::SkipEmptyParts);
    for (const QString& piece : pieces)
        out.paths.insert(piece);
    co_return out;
}

QCoro::Task<QList<Shadow>> Shadow::prepare(std::optional<QString> project, QString parent,
                                           CancellationToken cancellation)
{
    const QString rootA = QDir(parent).filePath(QStringLiteral("A"));
    const QString rootB = QDir(parent).filePath(QStringLiteral("B"));
    makeSlot(rootA);
    makeSlot(rootB);
    if (!project)
        co_return QList<Shadow>{{rootA, {}, {}}, {rootB, {}, {}}};

    const StudioProjectIndex index = co_await StudioProjectIndex::scan(*project, false, cancellation);
    if (index.error)
        throw WorkspaceError(*index.error);
    const std::optional<GitPaths> git = co_await gitPaths(*project, cancellation);
    cancellation.throwIfCancelled();
    const bool partial = index.capped || (git && git->partial);
    const QString folder = QDir::cleanPath(*project);
    const QList<StudioProjectIndex::Entry> entries = index.entries;
    const QStringList roots{rootA, rootB};
    // Captures by value, so the pool thread works on its own handles and not on this coroutine's
    // locals.
    const Walked walked = co_await QtConcurrent::run(
        [folder, entries, git, roots, cancellation] { return walk(folder, entries, git, roots, cancellation); });
    if (walked.error)
        std::rethrow_exception(walked.error);
    if (walked.cancelled)
        throw Cancelled();
    const QString text = listingOf(walked.original, partial || walked.partial);
    co_return QList<Shadow>{{rootA, walked.original, text}, {rootB, walked.original, text}};
}

}  // namespace StudioDualDraft
