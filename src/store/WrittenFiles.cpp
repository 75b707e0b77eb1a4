/*
 * Turns a finished write into two records: a preview comparing the file with its first state in
 * the session, and output entries in the history. The context overloads find the session or run
 * and pass on to the overloads that do the work. Outputs are gathered first and then added in one
 * history change.
 */
#include "store/WrittenFiles.h"

#include "base/Clock.h"
#include "base/RawName.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/CodeLineComparison.h"
#include "trace/FileBaseline.h"

namespace writtenfiles {

OperationCodePreview snapshot(Workspace& workspace, const RunContext& context, const QString& path,
                              const std::optional<QString>& previous, const QString& content)
{
    return snapshot(workspace.sessions().of(context).session(), path, previous, content);
}

OperationCodePreview snapshot(ConversationSession& session, const QString& path, const std::optional<QString>& previous,
                              const QString& content)
{
    // The baseline may be older than previous: after two writes in one session, the second is
    // still compared with what stood before the first.
    const FileBaseline baseline = session.baseline(path, previous);
    // An oversized baseline offers line digests in place of a text, so the comparison below cannot
    // be made from it.
    if (baseline.kind == FileBaseline::Kind::oversized)
        return OperationCodePreview::unavailableBaseline(QUrl::fromLocalFile(path), baseline.lineDigests, content);
    const bool created = baseline.kind == FileBaseline::Kind::created;
    const QString old = created ? QString() : baseline.text;
    const CodeLineComparison comparison = OperationCodePreview::compareLines(old, content, true);
    OperationCodePreview preview;
    preview.kind = created ? OperationCodePreview::Kind::write : OperationCodePreview::Kind::edit;
    // "/a/b.txt" gives "b.txt"; without a slash lastIndexOf is -1 and the whole path is kept.
    preview.fileName = path.mid(path.lastIndexOf(u'/') + 1);
    preview.filePath = path;
    preview.content = content;
    // oldText stays unset for a new file, which tells it from an existing file that was empty.
    if (!created)
        preview.oldText = old;
    preview.addedLines = comparison.addedCount();
    preview.removedLines = comparison.removedCount();
    preview.isTruncated = false;
    preview.isFileSnapshot = true;
    preview.createdNewFile = created;
    return preview;
}

void recordOutputs(Workspace& workspace, const RunContext& context, const QStringList& paths, const QUuid& conversation)
{
    // With no current run there is nothing to file the outputs under, and they are not recorded.
    if (const std::optional<QUuid> runID = workspace.sessions().of(context).currentRun())
        recordOutputs(workspace, *runID, paths, conversation);
}

void recordOutputs(Workspace& workspace, const QUuid& runID, const QStringList& paths, const QUuid& conversation)
{
    if (paths.isEmpty())
        return;
    QList<StoredUrl> known;
    for (const OutputFile& file : workspace.history().files)
        if (file.runID == runID)
            known.append(file.url);
    QList<OutputFile> made;
    for (const QString& path : paths) {
        // A name that is not UTF-8 has no file URL of its own: opened by one, another file would be.
        if (rawname::hasRawBytes(path))
            continue;
        const StoredUrl url = StoredUrl::fromLocalPath(path);
        if (known.contains(url))
            continue;
        // Also catches a path that occurs twice in paths.
        known.append(url);
        OutputFile file;
        file.id = QUuid::createUuid();
        file.conversation = conversation;
        file.runID = runID;
        file.url = url;
        file.created = Timestamp::now();
        made.append(std::move(file));
    }
    // When nothing is new, the history is not touched at all.
    if (made.isEmpty())
        return;
    // Each at the front, the last written first, in one change of the history.
    workspace.modifyHistory([&](History& history) {
        // Paths a, b end up as b, a, followed by the older files.
        for (const OutputFile& file : made)
            history.files.prepend(file);
    });
}

void recordOutput(Workspace& workspace, const RunContext& context, const QString& path, const QUuid& conversation)
{
    recordOutputs(workspace, context, {path}, conversation);
}

}  // namespace writtenfiles
