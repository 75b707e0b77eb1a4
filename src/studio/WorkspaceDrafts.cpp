/*
 * Applies one draft of a finished dual-draft run to a folder on disk, or turns both drafts into
 * input for the composer's next turn. Adoption first checks the selection, the run, the candidate
 * and each staged write without suspending, and builds absolute targets and file records on the
 * way. The writes then go to StudioDraftAdoption::apply together with a commit callback, which
 * records the adoption in the history, saves it, and takes its changes back if the save fails.
 * Fusion changes just the composer's chips and draft text.
 */
#include "studio/WorkspaceDrafts.h"

#include "base/Errors.h"
#include "base/Timestamp.h"
#include "platform/UserFolders.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "studio/StudioDraftAdoption.h"
#include "studio/StudioDraftRules.h"
#include "trace/ConversationSession.h"

#include <QDir>
#include <QPointer>

namespace workspacedrafts {

namespace {

[[noreturn]] void refuse()
{
    throw WorkspaceError(QStringLiteral("请在原对话和原项目中采纳尚未应用的完整草稿，或等待当前任务结束。"));
}

[[noreturn]] void incomplete()
{
    throw WorkspaceError(QStringLiteral("草稿快照不完整。"));
}

// Two absent folders count as the same, one absent folder does not. The local paths are compared
// as well, so two stored URLs that differ as values still match when they name one path.
bool sameFolder(const std::optional<StoredUrl>& a, const std::optional<StoredUrl>& b)
{
    if (!a || !b)
        return !a && !b;
    if (*a == *b)
        return true;
    return a->isLocalFile() && b->isLocalFile() && a->localPath() == b->localPath();
}

bool isLive(const Workspace& workspace, const QUuid& conversation)
{
    const ConversationSession* session = workspace.sessions().router().find(conversation);
    return session && session->active.has_value();
}

// A recorded project folder that is not local yields nothing, and adoptDraft then refuses; the
// fallback folders are tried just for a result that recorded no folder at all.
std::optional<QString> targetFolder(const Workspace& workspace, const StudioDualDraftResult& result)
{
    if (result.projectFolder)
        return result.projectFolder->isLocalFile() ? std::optional<QString>(result.projectFolder->localPath())
                                                   : std::nullopt;
    if (const std::optional<QString>& smoke = workspace.smokeProjectsDirectory(); smoke && !smoke->isEmpty())
        return *smoke;
    const QString downloads = userfolders::downloads();
    return downloads.isEmpty() ? std::nullopt : std::optional<QString>(downloads);
}

}  // namespace

QCoro::Task<QList<QUrl>> adoptDraft(Workspace& workspace, QString slot, QUuid runID)
{
    const History& history = workspace.history();
    const std::optional<QUuid> selected = workspace.selected();
    const Conversation* conversation = selected ? history.conversation(*selected) : nullptr;
    if (!conversation || isLive(workspace, conversation->id))
        refuse();
    const Run* run = history.run(runID);
    // A slot that is already adopted blocks the run, so neither the same draft nor the other one
    // can be adopted on top of it.
    if (!run || run->conversation != conversation->id || !run->dualDraft() || run->dualDraft()->adoptedSlot)
        refuse();
    const StudioDualDraftResult& result = *run->dualDraft();
    if (!sameFolder(conversation->projectFolder, result.projectFolder))
        refuse();
    // A draft that ended in an error is refused even if it staged writes.
    const StudioDraftCandidate* candidate = result.candidate(slot);
    if (!candidate || candidate->error || candidate->stagedWrites.isEmpty())
        refuse();
    std::optional<QUuid> replyID;
    // Searched from the newest message back, so with several replies of this run the files are
    // attached to the last one.
    for (auto it = conversation->messages.crbegin(); it != conversation->messages.crend(); ++it) {
        if (!it->fromUser && it->runID == runID) {
            replyID = it->id;
            break;
        }
    }
    const std::optional<QString> folder = targetFolder(workspace, result);
    if (!replyID || !folder)
        refuse();

    // Every write must be the draft's own recorded snapshot of that file.
    QList<ChatOperation> operations = candidate->operations;
    QList<OutputFile> records;
    QList<QUrl> targets;
    const QDir target(*folder);
    for (const StagedWrite& write : candidate->stagedWrites) {
        qsizetype found = -1;
        // The last operation with a preview for this path is taken: if operations 0 and 2 both
        // touched the file, k stops at 2, whose content should equal the staged content.
        for (qsizetype k = operations.size() - 1; k >= 0; --k) {
            const auto& preview = operations[k].codePreview;
            if (preview && preview->filePath == write.path) {
                found = k;
                break;
            }
        }
        if (found < 0)
            incomplete();
        OperationCodePreview& preview = *operations[found].codePreview;
        // The old text is hashed the way baselineHash is, and a missing old text becomes an absent
        // hash, so a new file matches only a write without a baseline.
        const std::optional<QByteArray> baseline = preview.oldText
            ? std::optional<QByteArray>(StagedWrite::hash(preview.oldText->toString()))
            : std::nullopt;
        // An unset snapshot flag counts as false. Content and baseline must both agree, otherwise
        // the history would show a change other than the one written.
        if (!preview.isFileSnapshot.value_or(false) || preview.content.toString() != write.content
            || baseline != write.baselineHash)
            incomplete();
        // Checked while the path is still project-relative, because QDir::filePath returns an
        // absolute name unchanged and does not resolve "..".
        studiodraft::validate(write.path);
        const QString file = target.filePath(write.path);
        // Changes the local copy of the operations, so the history keeps its relative paths until
        // the commit puts this copy in place.
        preview.filePath = file;
        OutputFile record;
        record.id = QUuid::createUuid();
        record.conversation = conversation->id;
        record.messageID = replyID;
        record.runID = runID;
        record.url = StoredUrl::fromLocalPath(file);
        record.created = Timestamp::now();
        records.append(record);
        targets.append(QUrl::fromLocalFile(file));
    }

    // Copied because run, candidate and conversation point into the history, which can change once
    // this coroutine suspends.
    const QList<StagedWrite> writes = candidate->stagedWrites;
    const std::optional<QList<ChatOperation>> earlierOperations = run->operations;
    QPointer<Workspace> store(&workspace);
    // A lambda coroutine reads its captures from the closure object, not from its own frame, so
    // the closure has to outlive the task it returns.
    auto commit = [store, runID, slot, operations, records, earlierOperations]() -> QCoro::Task<> {
        if (!store)
            throw Cancelled();
        QSet<QUuid> added;
        for (const OutputFile& record : records)
            added.insert(record.id);
        // The run is looked up again by ID, since a pointer taken before the suspension may no
        // longer be valid.
        store->modifyHistory([&](History& changed) {
            if (Run* target = changed.run(runID)) {
                target->operations = operations;
                if (target->dualDraft())
                    target->extras().dualDraft->adoptedSlot = slot;
            }
            // Prepending in reverse keeps the order of the writes: for records a, b it prepends b,
            // then a, and the list starts a, b.
            for (auto it = records.crbegin(); it != records.crend(); ++it)
                changed.files.prepend(*it);
        });
        const bool saved = co_await store->persist();
        if (saved)
            co_return;
        // Only this adoption's own fields and records are taken back: the run
        // may have changed in other ways while the save was awaited.
        if (store) {
            store->modifyHistory([&](History& changed) {
                if (Run* target = changed.run(runID)) {
                    target->operations = earlierOperations;
                    if (target->dualDraft())
                        target->extras().dualDraft->adoptedSlot.reset();
                }
                // Removed by ID rather than by position, as other files may have been added to the
                // list while the save was awaited.
                changed.files.removeIf([&](const OutputFile& file) { return added.contains(file.id); });
            });
        }
        // Also thrown when the workspace went away during an unsuccessful save; there is then no
        // history left to restore.
        throw WorkspaceError(QStringLiteral("无法保存采纳记录，已取消写入。"));
    };
    // The writes keep their project-relative paths and are passed with the folder; the absolute
    // paths exist just in the operations, the records and the returned targets.
    co_await StudioDraftAdoption::apply(writes, QUrl::fromLocalFile(*folder), commit);
    // Goes through the guarded pointer, not the workspace reference, which may dangle after the
    // await.
    if (store)
        store->setNotice(QStringLiteral("已采纳 ") + slot + QStringLiteral(" 稿 · ") + QString::number(records.size())
                         + QStringLiteral(" 个文件"));
    co_return targets;
}

// Where adoptDraft throws, this returns without a change, and it also accepts a run whose draft
// was already adopted.
void prepareDraftFusion(Workspace& workspace, const QUuid& runID)
{
    const std::optional<QUuid> selected = workspace.selected();
    const Run* run = workspace.history().run(runID);
    if (!selected || !run || run->conversation != *selected || !run->dualDraft())
        return;
    const StudioDualDraftResult& result = *run->dualDraft();
    for (const StudioDraftCandidate* candidate : {&result.candidateA, &result.candidateB})
        workspace.composer().addContextChip(
            ComposerContextChip::draftPatch(runID, candidate->slot, studiodraft::patch(*candidate)));
    QString draft = workspace.draft();
    // Text the user has already typed stays in front, and the line break is added only when there
    // is such text.
    if (!draft.isEmpty())
        draft += QLatin1Char('\n');
    draft += QStringLiteral("请对照两稿的差异与验证结果，融合两家优点，给出一个一致的实现并重新验证。\n原始需求：")
        + result.prompt;
    workspace.setDraft(draft);
}

}  // namespace workspacedrafts
