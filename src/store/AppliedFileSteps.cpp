#include "store/AppliedFileSteps.h"

#include "base/Clock.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "store/WrittenFiles.h"
#include "trace/ConversationSession.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace appliedfilesteps {

namespace {

using Change = LayerOutcome::Written::Change;

QString lastComponent(const QString& path)
{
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

const QString kUnlistedStart = QStringLiteral("命令另写入了 ");
const QString kUnlistedEnd = QStringLiteral(" 项改动，未逐一列出");

const QStringList& titles()
{
    static const QStringList all{QStringLiteral("命令写入了文件"), QStringLiteral("命令删除了文件"), QStringLiteral("命令创建了文件夹"),
                                 QStringLiteral("命令删除了文件夹")};
    return all;
}

ChatOperation stepOf(const confinedcommand::AppliedFile& file)
{
    const bool removed = file.change == Change::removed;
    ChatOperation step;
    step.id = QUuid::createUuid();
    step.started = Timestamp::now();
    if (file.folder) {
        step.title = removed ? QStringLiteral("命令删除了文件夹") : QStringLiteral("命令创建了文件夹");
        step.icon = removed ? QStringLiteral("trash") : QStringLiteral("folder.badge.plus");
    } else {
        step.title = removed ? QStringLiteral("命令删除了文件") : QStringLiteral("命令写入了文件");
        step.icon = removed ? QStringLiteral("trash") : QStringLiteral("doc.text");
    }
    step.actionTitle = step.title;
    step.detail = file.path;
    step.targetSummary = lastComponent(file.path);
    step.state = ChatOperation::State::applied;
    return step;
}

// The step saying how many entries past the listed ones the run wrote.
ChatOperation unlistedStep(qsizetype count)
{
    ChatOperation step;
    step.id = QUuid::createUuid();
    step.started = Timestamp::now();
    step.title = kUnlistedStart + QString::number(count) + kUnlistedEnd;
    step.icon = QStringLiteral("doc.text");
    step.actionTitle = step.title;
    step.state = ChatOperation::State::applied;
    return step;
}

bool isEdit(const confinedcommand::AppliedFile& file)
{
    return !file.folder && file.change != Change::added;
}

// Paths as a person reads a listing: runs of digits by their value.
bool readingLess(const QString& left, const QString& right)
{
    // Alike up to the first difference, from the start of the run of digits it falls in.
    qsizetype i = 0;
    const qsizetype common = std::min(left.size(), right.size());
    while (i < common && left[i] == right[i])
        ++i;
    while (i > 0 && left[i - 1].isDigit())
        --i;
    qsizetype j = i;
    while (i < left.size() && j < right.size()) {
        if (left[i].isDigit() && right[j].isDigit()) {
            const auto run = [](const QString& text, qsizetype& at) {
                while (at < text.size() && text[at] == u'0' && at + 1 < text.size() && text[at + 1].isDigit())
                    ++at;
                const qsizetype start = at;
                while (at < text.size() && text[at].isDigit())
                    ++at;
                return QStringView(text).mid(start, at - start);
            };
            const QStringView x = run(left, i);
            const QStringView y = run(right, j);
            if (x.size() != y.size())
                return x.size() < y.size();
            if (const int order = x.compare(y); order != 0)
                return order < 0;
            continue;
        }
        if (left[i] != right[j])
            return left[i] < right[j];
        ++i;
        ++j;
    }
    return left.size() - i < right.size() - j;
}

// files in reading order, a folder after what it held; each path's key made once.
QList<confinedcommand::AppliedFile> inReadingOrder(const QList<confinedcommand::AppliedFile>& files)
{
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(std::size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i)
        keys.emplace_back(files[i].folder ? files[i].path + u'/' + QChar(0xFFFF) : files[i].path, i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return readingLess(a.first, b.first); });
    QList<confinedcommand::AppliedFile> out;
    out.reserve(files.size());
    for (const auto& key : keys)
        out.append(files[key.second]);
    return out;
}

// The entries listed: the files the run changed or removed first, so a
// build's new output does not push them out. Past the cap each kind is listed
// in reading order, the first of them by that order.
QList<confinedcommand::AppliedFile> listed(const QList<confinedcommand::AppliedFile>& files)
{
    if (files.size() <= kListed)
        return files;
    QList<confinedcommand::AppliedFile> edits;
    QList<confinedcommand::AppliedFile> others;
    for (const confinedcommand::AppliedFile& file : files)
        (isEdit(file) ? edits : others).append(file);
    QList<confinedcommand::AppliedFile> out = inReadingOrder(edits).mid(0, kListed);
    if (out.size() < kListed)
        out.append(inReadingOrder(others).mid(0, kListed - out.size()));
    return out;
}

// The steps of the entries shown of total written.
QList<ChatOperation> stepsOf(ConversationSession& baselines, const QList<confinedcommand::AppliedFile>& shown, qsizetype total);

}  // namespace

QList<ChatOperation> steps(Workspace& workspace, const RunContext& context, const QList<confinedcommand::AppliedFile>& files)
{
    return stepsAgainst(workspace.sessions().of(context).session(), files);
}

namespace {

// Where the steps of a late record go in operations: after step and the
// applied steps that follow it already, or at the end.
qsizetype placeAfter(const QList<ChatOperation>& operations, const std::optional<QUuid>& step)
{
    if (!step)
        return operations.size();
    qsizetype at = 0;
    while (at < operations.size() && operations.at(at).id != *step)
        ++at;
    if (at == operations.size())
        return at;
    ++at;
    while (at < operations.size() && isStep(operations.at(at)))
        ++at;
    return at;
}

}  // namespace

QList<ChatOperation> stepsAgainst(ConversationSession& baselines, const QList<confinedcommand::AppliedFile>& files)
{
    return stepsOf(baselines, listed(files), files.size());
}

namespace {

QList<ChatOperation> stepsOf(ConversationSession& baselines, const QList<confinedcommand::AppliedFile>& shown, qsizetype total)
{
    QList<ChatOperation> steps;
    qsizetype budget = kTextBudget;
    for (const confinedcommand::AppliedFile& file : shown) {
        const bool removed = file.change == Change::removed;
        ChatOperation step = stepOf(file);
        // A folder is no file of the changed files: its step alone names it.
        if (!file.folder && !OperationCodePreview::isSensitivePath(file.path)) {
            const bool known = (file.change == Change::added || file.before) && (removed || file.after);
            const qsizetype size = file.before.value_or(QString()).size() + file.after.value_or(QString()).size();
            // A name that is not UTF-8 is named alone: no path of it opens the file to compare or restore.
            if (known && size <= budget && !file.nameNotUtf8) {
                budget -= size;
                OperationCodePreview preview = writtenfiles::snapshot(baselines, file.path, file.before, file.after.value_or(QString()));
                if (removed)
                    preview.createdNewFile = false;
                step.codePreview = std::move(preview);
            } else {
                step.codePreview = untold(file);
            }
        }
        steps.append(std::move(step));
    }
    if (total > kListed)
        steps.append(unlistedStep(total - kListed));
    return steps;
}

}  // namespace

void record(Workspace& workspace, const RunContext& context, const QList<confinedcommand::AppliedFile>& files,
            const QUuid& conversation, const std::optional<QUuid>& step)
{
    if (files.isEmpty())
        return;
    const RunSession session = workspace.sessions().of(context);
    const std::optional<QUuid> current = session.currentRun();
    const std::optional<ChatOperation> operation = session.runOperation();
    const bool live = current == context.runId && operation && (!step || operation->id == *step);
    if (!live && !workspace.history().run(context.runId))
        return;
    const QList<confinedcommand::AppliedFile> shown = listed(files);
    QStringList written;
    for (const confinedcommand::AppliedFile& file : shown) {
        if (!file.folder && file.change != Change::removed && !file.nameNotUtf8)
            written.append(file.path);
    }
    if (live) {
        session.session().followingSteps.append(stepsOf(session.session(), shown, files.size()));
    } else {
        // The step has ended: into the stored run, right after it. Compared
        // with the first states of the run's session, unless it runs another.
        ConversationSession scratch;
        const bool own = !current || current == context.runId;
        const QList<ChatOperation> made = stepsOf(own ? session.session() : scratch, shown, files.size());
        workspace.modifyHistory([&](History& history) {
            RunOperations& operations = history.run(context.runId)->operations;
            if (!operations)
                operations = QList<ChatOperation>{};
            QList<ChatOperation>& list = *operations;
            const qsizetype at = placeAfter(list, step);
            for (qsizetype i = 0; i < made.size(); ++i)
                list.insert(at + i, made.at(i));
        });
    }
    writtenfiles::recordOutputs(workspace, context.runId, written, conversation);
    // Every save holds them after the command's step: a quit or a kill from now on keeps them.
    workspace.saveCoalescing();
}

bool isStep(const ChatOperation& operation)
{
    const bool unlisted = operation.title.startsWith(kUnlistedStart) && operation.title.endsWith(kUnlistedEnd);
    return !operation.isShell.value_or(false) && (unlisted || titles().contains(operation.title)) &&
           operation.actionTitle == operation.title;
}

confinedcommand::AppliedCallback recorder(Workspace& workspace, RunContext context, QUuid conversation)
{
    const std::optional<ChatOperation> current = workspace.sessions().of(context).runOperation();
    const std::optional<QUuid> step = current ? std::optional(current->id) : std::nullopt;
    return [guard = QPointer<Workspace>(&workspace), context = std::move(context), conversation, step](
               const QList<confinedcommand::AppliedFile>& files) {
        if (guard)
            record(*guard, context, files, conversation, step);
    };
}

}  // namespace appliedfilesteps
