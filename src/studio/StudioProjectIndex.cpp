/*
 * Lists a project's source files with their git status letters and reads single files for preview.
 * A scan walks the folder on a pool thread while two git commands run, turns the status output
 * into letters by path, and merges both into one sorted list of folders and files. Filtering picks
 * rows from that list and relies on its order. When git fails the files are still listed, without
 * letters; an unreadable folder or a cancelled walk gives no entries.
 */
#include "studio/StudioProjectIndex.h"

#include "base/Errors.h"
#include "base/RawName.h"
#include "base/SourcePaths.h"
#include "base/Text.h"
#include "files/LocalTextFile.h"
#include "projects/git/ProjectGit.h"
#include "projects/git/RepositoryLayout.h"
#include "studio/StudioFileAccess.h"
#include "studio/StudioSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>

namespace {

// The names in folder that are themselves: a name that is not UTF-8 is listed by QDir with U+FFFD, as is
// a name that holds U+FFFD, and only the latter is the file its listed name opens.
QSet<QString> namesOfTheirOwn(const QString& folder)
{
    QSet<QString> names;
    // A folder that cannot be opened, or has become a link, yields an empty set; the walk then
    // leaves out its names that hold U+FFFD.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return names;
    // On success the stream owns the descriptor and closedir closes it. Only when fdopendir fails
    // must it be closed by hand.
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const QByteArrayView name(entry->d_name);
        if (name.isValidUtf8())
            names.insert(QString::fromUtf8(name));
    }
    ::closedir(stream);
    return names;
}

struct Walk {
    QStringList files;
    bool capped = false;
    bool cancelled = false;
    bool unreadable = false;
};

// Goes depth first, with the folder list as a stack. Cancellation and the limits are tested before
// each item, so a stopped walk returns what it has so far with the matching flag set.
Walk walk(const QString& root, const CancellationToken& cancellation)
{
    Walk out;
    const QDir top(root);
    if (root.isEmpty() || !QFileInfo(root).isDir() || !top.isReadable()) {
        out.unreadable = true;
        return out;
    }
    // QDir leaves out hidden names unless asked for them, so files and folders whose names start
    // with a dot do not enter the walk.
    const QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    struct Pending {
        QString path;
        QString relative;
        int depth;
    };
    // Folders in name order, each before the ones below it: a walk that stops
    // at a limit has taken the first of them, as the list shows them.
    QList<Pending> folders{{root, QString(), 0}};
    qsizetype examined = 0;
    while (!folders.isEmpty()) {
        const Pending folder = folders.takeLast();
        const QFileInfoList items = QDir(folder.path).entryInfoList(filters, QDir::Name);
        // A name that is not UTF-8 cannot be shown, opened or cited as text: it is left out, and two of them
        // never pass for one file.
        std::optional<QSet<QString>> own;
        QSet<QString> taken;
        QList<Pending> below;
        // Subfolders are pushed in reverse because the stack is taken from its end: with a and b
        // found, b is pushed first and a is walked next.
        const auto descend = qScopeGuard([&] {
            for (auto it = below.crbegin(); it != below.crend(); ++it)
                folders.append(*it);
        });
        for (const QFileInfo& item : items) {
            if (cancellation.isCancelled()) {
                out.cancelled = true;
                return out;
            }
            // The test comes before the item is counted, so the result is marked as capped only
            // when a further item exists, not when the last one just reaches the limit.
            if (examined >= StudioProjectIndex::kMaxItems || out.files.size() >= StudioProjectIndex::kMaxFiles) {
                out.capped = true;
                return out;
            }
            ++examined;
            const int depth = folder.depth + 1;
            const QString name = item.fileName();
            if (name.contains(QChar::ReplacementCharacter)) {
                // The folder is read a second time only when a listed name holds U+FFFD, and then
                // once for all such names.
                if (!own)
                    own = namesOfTheirOwn(folder.path);
                // A broken name and a real one may be listed alike. The name is kept once, and
                // only if the folder truly holds it.
                if (!own->contains(name) || taken.contains(name))
                    continue;
                taken.insert(name);
            }
            const QString relative = folder.relative.isEmpty() ? name : folder.relative + u'/' + name;
            // Links are dropped before the folder test, since isDir() follows them; a link to a
            // parent folder would otherwise send the walk round in circles.
            if (item.isSymLink() || !sourcepaths::allowsEntry(name) ||
                OperationCodePreview::isSensitivePath(item.absoluteFilePath()))
                continue;
            // Items directly in the root have depth 1. One that lies too deep is left out and
            // marks the result as capped, but the walk goes on with the rest.
            if (depth > StudioProjectIndex::kMaxDepth) {
                out.capped = true;
                continue;
            }
            if (item.isDir()) {
                below.append({item.absoluteFilePath(), relative, depth});
            } else if (item.isFile() && !relative.startsWith(u'/') && !relative.endsWith(u'/') &&
                       StudioSource::allowed(relative)) {
                out.files.append(relative);
            }
        }
    }
    return out;
}

qsizetype depthOf(const QString& path)
{
    return path.split(u'/', Qt::SkipEmptyParts).size();
}

// For example, U+1F600 starts with the unit D83D and would sort before U+FF01 by units; by scalars
// it comes after.
bool byScalars(const QString& a, const QString& b)
{
    // UTF-16 order differs from scalar order only above the surrogates.
    return a.toUcs4() < b.toUcs4();
}

}  // namespace

QHash<QString, QString> StudioProjectIndex::porcelain(const QString& output, const QString& prefix)
{
    // The order is the precedence, as the first letter found in the two-character code wins: "MD"
    // gives D and "AM" gives A.
    static const QString letters = QStringLiteral("?UDARCMT");
    QHash<QString, QString> statuses;
    const QStringList pieces = output.split(QChar(u'\0'), Qt::SkipEmptyParts);
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const QString& piece = pieces[k];
        // A record is two code characters, a space and at least one character of path.
        if (piece.size() < 4 || piece[2] != u' ')
            continue;
        const QString code = piece.left(2);
        // With -z the old path of a rename or copy follows as a record of its own. It must be
        // skipped before any test below can leave the loop, or it would be read as a status line.
        if (code.contains(u'R') || code.contains(u'C'))
            ++k;
        const QString path = piece.mid(3);
        // Git gives paths from the top of the repository. With the prefix "app/", "app/src/a.cpp"
        // becomes "src/a.cpp", and changes outside that folder are dropped.
        if (!path.startsWith(prefix) || code == QStringLiteral("!!"))
            continue;
        const QString relative = path.mid(prefix.size());
        // Names that are not UTF-8 (the scan gives them as rawname keeps them) are not listed.
        if (rawname::hasRawBytes(relative) || relative.startsWith(u'/') || relative.endsWith(u'/') || !StudioSource::allowed(relative))
            continue;
        std::optional<QString> letter;
        for (QChar c : letters) {
            if (code.contains(c)) {
                letter = QString(c);
                break;
            }
        }
        if (letter)
            statuses.insert(relative, *letter);
        else
            statuses.remove(relative);
    }
    return statuses;
}

// Gives each folder a row just before the first file below it: "a/b/c.h" and "a/d.h" become a,
// a/b, a/b/c.h, a/d.h. Sorting keeps all paths under one folder together, which filtered() needs.
// It also lets unique() drop a path that both the walk and the deleted files supplied.
QList<StudioProjectIndex::Entry> StudioProjectIndex::build(QStringList files, const QHash<QString, QString>& statuses)
{
    std::sort(files.begin(), files.end(), byScalars);
    files.erase(std::unique(files.begin(), files.end()), files.end());
    QList<Entry> entries;
    QSet<QString> folders;
    for (const QString& file : files) {
        const QStringList parts = file.split(u'/', Qt::SkipEmptyParts);
        QString ancestor;
        for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
            ancestor = ancestor.isEmpty() ? parts[k] : ancestor + u'/' + parts[k];
            if (!folders.contains(ancestor)) {
                folders.insert(ancestor);
                entries.append({ancestor, std::nullopt, true});
            }
        }
        const auto status = statuses.constFind(file);
        entries.append({file, status == statuses.constEnd() ? std::nullopt : std::optional<QString>(*status), false});
    }
    return entries;
}

QCoro::Task<StudioProjectIndex> StudioProjectIndex::scan(QString folder, bool includeGit, CancellationToken cancellation)
{
    // A folder that does not exist gives an empty path here, which the walk reports as unreadable.
    const QString root = QFileInfo(folder).canonicalFilePath();
    // The two git runs go while the folder is walked, in one confinement.
    std::optional<QCoro::Task<QList<projectgit::Outcome>>> gitRuns;
    if (includeGit) {
        // Standard error apart, so a warning never runs into the first record.
        gitRuns.emplace(projectgit::runTogether(
            root,
            {{{}, {QStringLiteral("rev-parse"), QStringLiteral("--show-prefix")}, 4},
             {{},
              {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
               QStringLiteral("--untracked-files=all"), QStringLiteral("--"), QStringLiteral(".")},
              8}},
            cancellation));
    }
    const Walk found = co_await QtConcurrent::run([root, cancellation] { return walk(root, cancellation); });
    // The git runs are awaited before any result is judged, even after a failed walk. Without git,
    // two empty outcomes keep the two accesses below valid.
    const QList<projectgit::Outcome> gitDone =
        gitRuns ? co_await std::move(*gitRuns) : QList<projectgit::Outcome>(2);
    const projectgit::Outcome& prefixDone = gitDone[0];
    const projectgit::Outcome& statusDone = gitDone[1];
    StudioProjectIndex index;
    if (found.unreadable) {
        index.error = QStringLiteral("无法读取项目目录。");
        co_return index;
    }
    // A cancelled walk gives neither entries nor an error; the files found so far are dropped.
    if (found.cancelled) {
        index.capped = found.capped;
        co_return index;
    }
    index.capped = found.capped;
    if (!includeGit) {
        index.entries = build(found.files, {});
        co_return index;
    }

    std::optional<ProjectResult> prefix;
    try {
        prefix = prefixDone.take();
    } catch (const RepositoryOutside& refused) {
        index.entries = build(found.files, {});
        index.error = refused.message();
        co_return index;
    } catch (const WorkspaceError&) {
        // A repository whose drivers cannot be switched off shows no status.
        index.entries = build(found.files, {});
        // A cancelled scan may end up here as well, and then no error is shown.
        if (!cancellation.isCancelled())
            index.error = QStringLiteral("读取 Git 状态失败，请刷新重试。");
        co_return index;
    } catch (...) {
        prefix.reset();
    }
    // Outside a repository rev-parse fails, so this counts as a plain folder: files without
    // letters and no error text.
    if (!prefix || prefix->status != 0) {
        index.entries = build(found.files, {});
        co_return index;
    }
    index.isGit = true;

    std::optional<ProjectResult> status;
    try {
        status = statusDone.take();
    } catch (...) {
        status.reset();
    }
    // Here the folder is known to be in a repository, so a failed status is reported, unlike a
    // failed prefix query.
    if (!status || status->status != 0) {
        index.entries = build(found.files, {});
        index.error = QStringLiteral("读取 Git 状态失败，请刷新重试。");
        co_return index;
    }
    // As bytes, so that a name that is not UTF-8 is not taken for another holding U+FFFD.
    QString output = status->bytes.isEmpty() ? status->output : rawname::decoded(status->bytes);
    if (status->truncated) {
        // Cut output may end in the middle of a path. Everything after the last NUL is dropped, so
        // half a name is not taken for a file; with no NUL at all, nothing is kept.
        const qsizetype lastNul = output.lastIndexOf(QChar(u'\0'));
        output = lastNul < 0 ? QString() : output.left(lastNul + 1);
        index.capped = true;
    }
    QString repositoryPrefix = prefix->output;
    // Only line breaks are removed, not spaces, which may belong to a folder name. At the top of
    // the repository the prefix is empty and matches every path.
    while (repositoryPrefix.startsWith(u'\n'))
        repositoryPrefix.remove(0, 1);
    while (repositoryPrefix.endsWith(u'\n'))
        repositoryPrefix.chop(1);
    const QHash<QString, QString> statuses = porcelain(output, repositoryPrefix);
    QStringList files = found.files;
    // Deleted files are usually no longer on disk, so the walk cannot supply them; without this
    // step their status would have no row.
    for (auto it = statuses.constBegin(); it != statuses.constEnd(); ++it) {
        if (it.value() == QStringLiteral("D"))
            files.append(it.key());
    }
    index.entries = build(files, statuses);
    co_return index;
}

// Folders wait in a list until a file below them is to be shown. For the query "c.h", the rows a,
// a/b, a/b/c.h appear together when the file is reached; a later a/d.h that also matched would not
// repeat a. Folders without a matching file do not appear.
QList<StudioProjectIndex::Entry> StudioProjectIndex::filtered(const QString& query, bool changesOnly,
                                                              const QSet<QString>& collapsed) const
{
    QList<Entry> shown;
    QList<const Entry*> pending;
    std::optional<qsizetype> hiddenBelow;  // depth of the collapsed folder hiding its subtree
    for (const Entry& entry : entries) {
        const qsizetype depth = depthOf(entry.path);
        // Everything deeper than the collapsed folder is passed over until an entry at its depth
        // or above comes.
        if (hiddenBelow && depth > *hiddenBelow)
            continue;
        // Drops the waiting folders that do not contain this entry.
        while (!pending.isEmpty() && depthOf(pending.last()->path) >= depth)
            pending.removeLast();
        if (entry.isFolder) {
            pending.append(&entry);
            hiddenBelow.reset();
            continue;
        }
        if ((changesOnly && !entry.status) ||
            (!query.isEmpty() && !entry.path.contains(query, Qt::CaseInsensitive))) {
            hiddenBelow.reset();
            continue;
        }
        bool hidden = false;
        for (const Entry* folder : pending) {
            shown.append(*folder);
            // A search ignores collapsed folders, so its hits stay visible. Otherwise the
            // collapsed folder is the last row shown of its branch.
            if (query.isEmpty() && collapsed.contains(folder->path)) {
                hiddenBelow = depthOf(folder->path);
                hidden = true;
                break;
            }
        }
        pending.clear();
        if (!hidden) {
            shown.append(entry);
            hiddenBelow.reset();
        }
    }
    return shown;
}

OperationCodePreview StudioProjectIndex::sourceNow(const QString& relativePath, const QString& folder)
{
    if (relativePath.startsWith(u'/') || relativePath.endsWith(u'/') || !StudioSource::allowed(relativePath))
        throw WorkspaceError(QStringLiteral("此文件不可预览。"));
    const QString base = QDir::cleanPath(QFileInfo(folder).canonicalFilePath());
    const QUrl location = QUrl::fromLocalFile(base + u'/' + relativePath);
    const QString text = StudioFileAccess::withCheckedFile(location, [&](const QUrl& opened,
                                                                         StudioFileAccess::ReadHandle handle) {
        const QString path = opened.toLocalFile();
        // If the folder cannot be resolved, base is empty and "src/a.h" would become "/src/a.h",
        // so this is refused before anything is read. The slash in the comparison keeps /work/app2
        // from passing as part of /work/app.
        if (base.isEmpty() || !path.startsWith(base + u'/') || path.size() <= base.size() + 1)
            throw WorkspaceError(QStringLiteral("此文件不在当前项目中。"));
        return LocalFiles::readText(handle.fd, path);
    });
    const QString kept = text::graphemePrefix(text, kPreviewCharacters);
    OperationCodePreview preview;
    preview.kind = OperationCodePreview::Kind::write;
    preview.fileName = QFileInfo(location.toLocalFile()).fileName();
    preview.filePath = QDir::cleanPath(location.toLocalFile());
    preview.content = kept;
    // The two lengths are compared, not the length with the limit, because size() counts UTF-16
    // units and a visible character may take several.
    preview.isTruncated = kept.size() < text.size();
    return preview;
}

QCoro::Task<OperationCodePreview> StudioProjectIndex::source(QString relativePath, QString folder)
{
    // An error on the pool thread is carried over and thrown again after the wait, so the caller
    // gets the original type, such as WorkspaceError. The empty preview returned in that case does
    // not reach the caller.
    std::exception_ptr error;
    OperationCodePreview preview = co_await QtConcurrent::run([relativePath, folder, &error] {
        try {
            return sourceNow(relativePath, folder);
        } catch (...) {
            error = std::current_exception();
            return OperationCodePreview();
        }
    });
    if (error)
        std::rethrow_exception(error);
    co_return preview;
}
