/*
 * Turns the files a command changed into applied steps and adds them to the run's session. The
 * steps are built one per file in list order, sharing one text budget, and are appended before the
 * outputs are recorded. The host makes the previews that hold text.
 */
#include "tools/AppliedFileSteps.h"

#include "base/Clock.h"
#include "tools/ToolHost.h"
#include "trace/ConversationSession.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

namespace appliedfilesteps {

namespace {

using Change = LayerOutcome::Written::Change;

QString lastComponent(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// A preview naming the file alone: its texts are not text, too large or past the budget.
OperationCodePreview untold(const confinedcommand::AppliedFile& file)
{
    OperationCodePreview preview;
    preview.kind = file.change == Change::added ? OperationCodePreview::Kind::write : OperationCodePreview::Kind::edit;
    preview.fileName = lastComponent(file.path);
    preview.filePath = file.path;
    preview.isFileSnapshot = true;
    preview.baselineUnavailable = true;
    preview.createdNewFile = file.change == Change::added;
    return preview;
}

}  // namespace

QList<ChatOperation> steps(ToolHost& host, const RunContext& context, const QList<confinedcommand::AppliedFile>& files)
{
    QList<ChatOperation> steps;
    qsizetype budget = kTextBudget;
    for (const confinedcommand::AppliedFile& file : files) {
        const bool removed = file.change == Change::removed;
        ChatOperation step;
        step.id = QUuid::createUuid();
        step.started = Timestamp::now();
        step.title = removed ? QStringLiteral("命令删除了文件") : QStringLiteral("命令写入了文件");
        step.actionTitle = step.title;
        step.icon = removed ? QStringLiteral("trash") : QStringLiteral("doc.text");
        step.detail = file.path;
        step.targetSummary = lastComponent(file.path);
        step.state = ChatOperation::State::applied;
        // A sensitive path gets a step with no preview at all, not even one naming the file.
        if (!OperationCodePreview::isSensitivePath(file.path)) {
            // An added file needs no text before and a removed one no text after; an edited file
            // needs both.
            const bool known = (file.change == Change::added || file.before) && (removed || file.after);
            const qsizetype size = file.before.value_or(QString()).size() + file.after.value_or(QString()).size();
            // A file that does not fit spends nothing, so a smaller one after it may still fit:
            // with 3,000,000 of the 4,194,304 characters used, one of 2,000,000 is listed without
            // text and a next one of 1,000,000 keeps its text.
            if (known && size <= budget) {
                budget -= size;
                OperationCodePreview preview = host.snapshotAfterWrite(context, file.path, file.before, file.after.value_or(QString()));
                // A removal is passed on with an empty text after it, and must not show as a newly
                // made file.
                if (removed)
                    preview.createdNewFile = false;
                step.codePreview = std::move(preview);
            } else {
                step.codePreview = untold(file);
            }
        }
        steps.append(std::move(step));
    }
    return steps;
}

void record(ToolHost& host, const RunContext& context, const QList<confinedcommand::AppliedFile>& files,
            const QUuid& conversation)
{
    // A run that is no longer current gets neither steps nor outputs.
    if (files.isEmpty() || !host.currentRun(context))
        return;
    QList<ChatOperation> made = steps(host, context, files);
    host.workspace().sessions().of(context).session().followingSteps.append(std::move(made));
    for (const confinedcommand::AppliedFile& file : files) {
        // A removed file leaves nothing behind to record as an output.
        if (file.change != Change::removed)
            host.recordOutput(context, file.path, conversation);
    }
}

}  // namespace appliedfilesteps
