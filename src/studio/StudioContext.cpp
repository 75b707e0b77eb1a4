/*
 * Gathers what a message may cite from a project and turns chosen chips into masked, size-limited
 * documents. candidates offers the chips; resolve takes the chosen ones in order, fetches raw text
 * by kind, masks it and cuts it to an equal share. Code anchors go through excerpt, which admits a
 * file by folder, extra roots or known outputs before reading it, and diffs go through gitDiff to
 * gitDiffNow. Both routes use contains to decide what lies inside a folder. An empty source or a
 * refused anchor throws, which ends the whole resolve.
 */
#include "studio/StudioContext.h"

#include "base/CredentialMask.h"
#include "base/Errors.h"
#include "base/MarkedLimit.h"
#include "base/RawName.h"
#include "base/Text.h"
#include "files/LocalTextFile.h"
#include "review/GitReviewRepository.h"
#include "studio/PreparedGitDiff.h"
#include "studio/StudioFileAccess.h"
#include "studio/StudioSource.h"
#include "trace/OperationCodePreview.h"
#include "trace/TerminalOutputBuffer.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kRefused = QStringLiteral("引用的文件不在当前项目中，或可能包含凭据。");

// The path with links resolved as far as it exists, the rest appended.
QString resolvedPath(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QStringList rest;
    // Climbs to the nearest ancestor that exists, because only that can be resolved. If /p/link
    // points to /data and new.txt is not there yet, /p/link/new.txt becomes /data/new.txt.
    while (!existing.isEmpty() && existing != QStringLiteral("/") && !QFileInfo::exists(existing)) {
        rest.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString base = QFileInfo(existing).canonicalFilePath();
    if (base.isEmpty())
        base = existing;
    for (const QString& piece : rest)
        base += (base.endsWith(u'/') ? QString() : QStringLiteral("/")) + piece;
    return QDir::cleanPath(base);
}

QString emptyMessage(const ComposerContextChip& chip)
{
    return QStringLiteral("「") + chip.title() + QStringLiteral("」暂无可用内容，请移除此引用或重新选择。");
}

}  // namespace

bool StudioContext::contains(const QUrl& file, const QUrl& root)
{
    if (!file.isLocalFile() || !root.isLocalFile())
        return false;
    const QStringList filePieces = resolvedPath(file.toLocalFile()).split(u'/', Qt::SkipEmptyParts);
    const QStringList rootPieces = resolvedPath(root.toLocalFile()).split(u'/', Qt::SkipEmptyParts);
    // Whole pieces are compared, not string prefixes: /p/app2 is not inside /p/app. Equal lengths
    // are refused too, so a root does not contain itself.
    if (rootPieces.size() >= filePieces.size())
        return false;
    for (qsizetype k = 0; k < rootPieces.size(); ++k) {
        if (rootPieces[k] != filePieces[k])
            return false;
    }
    return true;
}

bool StudioContext::hasVerification() const
{
    return latestCommand.has_value() || (terminal && !terminal->isEmpty());
}

QString StudioContext::excerpt(const CodeSelectionAnchor& anchor) const
{
    if (!StudioSource::allowed(anchor.path))
        throw WorkspaceError(kRefused);
    QUrl file;
    if (anchor.path.startsWith(u'/')) {
        file = QUrl::fromLocalFile(anchor.path);
    } else {
        if (!folder)
            throw WorkspaceError(kRefused);
        file = QUrl::fromLocalFile(folder->toLocalFile() + u'/' + anchor.path);
    }
    bool admitted = folder && contains(file, *folder);
    for (qsizetype k = 0; !admitted && k < roots.size(); ++k)
        admitted = contains(file, roots[k]);
    // An output admits just that one file, by cleaned path and without resolving links, unlike the
    // folder tests above.
    const QUrl standard = QUrl::fromLocalFile(QDir::cleanPath(file.toLocalFile()));
    for (qsizetype k = 0; !admitted && k < outputs.size(); ++k)
        admitted = outputs[k].isLocalFile() && QUrl::fromLocalFile(QDir::cleanPath(outputs[k].toLocalFile())) == standard;
    if (!admitted)
        throw WorkspaceError(kRefused);

    const QString text = StudioFileAccess::withCheckedFile(
        file, [](const QUrl& opened, StudioFileAccess::ReadHandle handle) {
            return LocalFiles::readText(handle.fd, opened.toLocalFile());
        });
    const QStringList lines = OperationCodePreview::splitLines(text);
    qsizetype first = 1;
    qsizetype last = lines.size();
    if (anchor.line) {
        const qint64 line = *anchor.line;
        // Anchors count lines from 1. When the anchor carries the selected text, a difference
        // means that the number no longer points at the same code.
        if (line < 1 || line > lines.size() || (anchor.text && *anchor.text != lines[line - 1]))
            throw WorkspaceError(QStringLiteral("「") + anchor.path + QStringLiteral("」第 ") + QString::number(line) +
                                 QStringLiteral(" 行已变化，请重新选择。"));
        first = std::max<qint64>(1, line - 6);
        last = std::min<qint64>(lines.size(), line + 6);
    }
    // Masked as a whole, so a key block opened above the window is still seen.
    const QStringList masked = credentialmask::redacted(lines.join(u'\n')).split(u'\n');
    QStringList rows;
    // Masking might return fewer lines than it was given, so the index is also tested against the
    // masked list.
    for (qsizetype k = first; k <= last && k - 1 < masked.size(); ++k)
        rows << QString::number(k) + QStringLiteral(" | ") + masked[k - 1];
    return anchor.reference() + u'\n' + rows.join(u'\n');
}

QCoro::Task<QString> StudioContext::gitDiff(CancellationToken cancellation) const
{
    if (!folder)
        throw WorkspaceError(QStringLiteral("请先绑定项目目录。"));
    co_return co_await preparedgitdiff::text(folder->toLocalFile(), &StudioContext::gitDiffNow, std::move(cancellation));
}

void StudioContext::prepareGitDiff() const
{
    // Having no folder is no error here, unlike in gitDiff.
    if (folder)
        preparedgitdiff::prepare(folder->toLocalFile(), &StudioContext::gitDiffNow);
}

// Reads no member, only its by-value arguments, so it does not depend on the snapshot that started
// it.
QCoro::Task<QString> StudioContext::gitDiffNow(QString path, CancellationToken cancellation)
{
    const QUrl folder = QUrl::fromLocalFile(path);
    const GitReviewRepository repository = co_await GitReviewRepository::load(path, cancellation);
    QList<GitChange> kept;
    for (const GitChange& change : repository.changes) {
        // A name that is not UTF-8 is not cited: no path of it names the file to check.
        if (rawname::hasRawBytes(change.path) || !StudioSource::allowed(change.path))
            continue;
        // Change paths start at the repository root, which can lie above the project folder;
        // changes outside the folder are dropped.
        const QUrl file = QUrl::fromLocalFile(repository.root + u'/' + change.path);
        if (!contains(file, folder))
            continue;
        // A deleted file may not be on disk to be checked, so its change is kept without that
        // step. Any other file that fails the check is left out without failing the whole diff.
        if (change.index != u'D' && change.working != u'D') {
            try {
                StudioFileAccess::checkedFile(file);
            } catch (const WorkspaceError&) {
                continue;
            }
        }
        kept.append(change);
    }
    if (kept.isEmpty())
        co_return QStringLiteral("当前没有可引用的 Git 改动。");
    QStringList status;
    // Statuses and diffs have separate limits: 40 changes give 40 status lines but 16 diffs, 120
    // give 100 and 16.
    for (qsizetype k = 0; k < kept.size() && k < 100; ++k)
        status << QString(kept[k].index) + kept[k].working + u' ' + kept[k].path;
    QString out = QStringLiteral("Git 状态\n") + status.join(u'\n');
    // Every diff side by side in one confinement (the one the status was read in when it shows the same),
    // taken in order.
    const qsizetype shown = std::min<qsizetype>(kept.size(), 16);
    const QList<GitReviewRepository::Diff> diffs = co_await repository.diffs(kept.first(shown), cancellation);
    cancellation.throwIfCancelled();
    for (const GitReviewRepository::Diff& diff : diffs) {
        const QString piece = diff.take();
        // Tested before the append, so the piece that crosses the limit stays whole: at 45000
        // bytes a 5000-byte piece is still added, and the next one ends the loop.
        if (text::utf8Size(out) >= 46000)
            break;
        out += u'\n' + piece;
    }
    if (repository.truncated || kept.size() > 16)
        out += QStringLiteral("\n[… 仅显示部分改动 …]");
    co_return out;
}

QCoro::Task<QList<StudioContext::Document>> StudioContext::resolve(QList<ComposerContextChip> chips,
                                                                  CancellationToken cancellation) const
{
    // The snapshot is copied into the task: the caller's may be gone by the time it resumes.
    const StudioContext self = *this;
    QList<Document> documents;
    // An equal split of the total, capped per chip; the empty case avoids a division by zero.
    const qsizetype share = chips.isEmpty() ? 0 : std::min<qsizetype>(kTotalBudget / chips.size(), kChipBudget);
    for (const ComposerContextChip& chip : chips) {
        cancellation.throwIfCancelled();
        QString raw;
        switch (chip.kind) {
        case ComposerContextChip::Kind::codeAnchor: {
            std::exception_ptr error;
            // The file is read on a worker thread. The references stay valid because this
            // coroutine is suspended, with self and error in its frame, until the worker is done.
            // The exception is carried across by hand so that it keeps its own type.
            raw = co_await QtConcurrent::run([&self, anchor = chip.anchor, &error] {
                try {
                    return self.excerpt(anchor);
                } catch (...) {
                    error = std::current_exception();
                    return QString();
                }
            });
            if (error)
                std::rethrow_exception(error);
            break;
        }
        case ComposerContextChip::Kind::draftPatch:
            raw = chip.patch;
            break;
        case ComposerContextChip::Kind::gitDiff:
            raw = co_await self.gitDiff(cancellation);
            break;
        case ComposerContextChip::Kind::recentVerification:
            // A recorded command wins; the terminal's text is used only when there is none.
            if (self.latestCommand) {
                QStringList parts{self.latestCommand->detail,
                                  self.verificationSummary ? self.verificationSummary(*self.latestCommand) : QString()};
                if (self.latestCommand->outputPreview)
                    parts << *self.latestCommand->outputPreview;
                raw = parts.join(u'\n');
            } else if (self.terminal) {
                TerminalOutputBuffer buffer;
                buffer.append(self.terminal->toUtf8());
                raw = buffer.preview().value_or(QString());
            }
            break;
        case ComposerContextChip::Kind::changedFiles:
            raw = StudioSource::changedFiles(self.files, kChipBudget);
            break;
        }
        if (raw.isEmpty())
            throw WorkspaceError(emptyMessage(chip));
        // Masking comes before the cut: a credential split by the limit might no longer be
        // recognised.
        documents.append({chip.title(), markedlimit::limit(credentialmask::redacted(raw), share)});
    }
    co_return documents;
}

QList<ComposerContextChip> StudioContext::candidates(const StudioProjectIndex& index, const QString& query) const
{
    QList<ComposerContextChip> fixed;
    if (index.isGit)
        fixed << ComposerContextChip::gitDiff();
    if (hasVerification())
        fixed << ComposerContextChip::recentVerification();
    if (!files.isEmpty())
        fixed << ComposerContextChip::changedFiles();
    QList<ComposerContextChip> out;
    for (const ComposerContextChip& chip : fixed) {
        // Fixed chips are matched by shortcut, the files further down by path; an empty query
        // keeps both.
        if (query.isEmpty() || chip.shortcut().contains(query, Qt::CaseInsensitive))
            out << chip;
    }
    for (const StudioProjectIndex::Entry& entry : index.entries) {
        // Folders and deleted files have no text for excerpt to read.
        if (entry.isFolder || entry.status == QStringLiteral("D"))
            continue;
        if (!query.isEmpty() && !entry.path.contains(query, Qt::CaseInsensitive))
            continue;
        // With no line set, excerpt cites the whole file.
        out << ComposerContextChip::codeAnchor({entry.path, std::nullopt, std::nullopt});
    }
    return out;
}
