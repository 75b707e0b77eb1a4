/*
 * Registers a special turn whose work, exploreDrafts, lets two models answer the same request in
 * separate copies of the project. It settles the partner and both keys first, asks for approval in
 * the ask mode, then prepares the copies and starts both drafts together. Their results go onto
 * the run before a reply is appended to the conversation. The workspace and lifecycle are held by
 * guarded pointers, which are tested after awaits because either object may be gone by then.
 */
#include "turns/DraftTurns.h"

#include "attachments/ChatImageStore.h"
#include "base/CredentialMask.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/MarkedLimit.h"
#include "commands/WorkspaceStudio.h"
#include "provider/Connections.h"
#include "provider/ModelNaming.h"
#include "store/ComposerContext.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "studio/StudioDraftLoop.h"
#include "studio/StudioDualDraftShadow.h"
#include "studio/StudioDualDraftTools.h"
#include "studio/records/StudioPartner.h"
#include "turns/TurnLifecycle.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace draftturns {

namespace {

const QString kUnavailable = QStringLiteral("双稿探索需要启用工具及可用的搭档模型。");
const QString kApprovalAction = QStringLiteral("允许双稿在隔离副本中读取与验证？");

bool isDualDraft(const QueuedTurn& turn)
{
    return turn.collaboration && turn.collaboration->mode == StudioCollaborationMode::dualDraftOnce;
}

int openUp(const char* path, const struct stat* status, int type, struct FTW*)
{
    // Removing an entry needs write and search rights on its folder, not on the entry, so only
    // folders are changed: 0555 becomes 0755.
    if (type == FTW_D && (status->st_mode & 0700) != 0700)
        ::chmod(path, status->st_mode | 0700);
    // Zero keeps the walk going, even past a folder whose mode could not be changed.
    return 0;
}

int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    // The depth-first walk reports a folder as FTW_DP after its contents, when rmdir can find it
    // empty.
    if (type == FTW_DP || type == FTW_D)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

// Removes the working folder with everything the drafts and their commands
// left in it, folders a command made read-only included; links are removed,
// never followed. Failures are ignored.
void removeTree(const QString& path)
{
    // Two walks are needed: the removal reaches a folder's entries before the folder itself, so
    // the rights have to be widened in an earlier pass. The 32 limits how many folders a walk
    // holds open at once.
    const QByteArray native = QFile::encodeName(path);
    ::nftw(native.constData(), openUp, 32, FTW_PHYS);
    ::nftw(native.constData(), removeEntry, 32, FTW_PHYS | FTW_DEPTH);
}

// Removes the folder when the coroutine ends, by return or by exception. It has to be declared
// before whatever uses the folder, since locals are destroyed in reverse order.
struct FolderGuard {
    QString path;
    ~FolderGuard()
    {
        if (!path.isEmpty())
            removeTree(path);
    }
};

QString makeParent()
{
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    const QString path = temp + QStringLiteral("/TamselDrafts-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // An existing path makes mkdir fail instead of being reused, and mode 0700 leaves the folder
    // to its owner.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw FileError(QStringLiteral("mkdir"), path, errno);
    return path;
}

// Builds the messages both drafts start from: up to six earlier ones as masked, shortened text,
// then the turn's own message with its images.
QList<QJsonObject> contextOf(const Workspace& workspace, const QueuedTurn& turn)
{
    QList<QJsonObject> context;
    if (const Conversation* conversation = workspace.history().conversation(turn.conversation)) {
        // The last stored message is left out because turn.message is appended separately below.
        // With 10 messages, before is 9 and from is 3, so indexes 3 to 8 are taken; with one or
        // none, the range is empty.
        const qsizetype before = std::max<qsizetype>(0, conversation->messages.size() - 1);
        const qsizetype from = std::max<qsizetype>(0, before - 6);
        for (qsizetype k = from; k < before; ++k) {
            const Message& message = conversation->messages[k];
            // A skipped notice still takes up one of the six places, so fewer may be sent.
            if (message.localNotice.value_or(false))
                continue;
            // Masking comes before the cut, as a credential split at the limit might no longer be
            // recognised.
            context.append({{QStringLiteral("role"), message.fromUser ? QStringLiteral("user") : QStringLiteral("assistant")},
                            {QStringLiteral("content"), markedlimit::limit(credentialmask::redacted(message.text), 4000)}});
        }
    }
    const ChatImageStore images(workspace.composer().imageFolder());
    context.append({{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), images.content(turn.message)}});
    return context;
}

// Makes the check a draft awaits to stop or pause with its run. It holds the draft's own context,
// so cancelling one draft's token stops that draft at its next check.
StudioDualDraft::Checkpoint checkpointOf(QPointer<Workspace> store, RunContext context)
{
    return [store, context]() -> QCoro::Task<> {
        context.cancellation.throwIfCancelled();
        if (!store || !store->toolsEnabled())
            throw Cancelled();
        co_await store->sessions().waitForResume(context);
        // Tools may have been turned off, or the workspace closed, while the run was paused.
        if (!store || !store->toolsEnabled())
            throw Cancelled();
    };
}

// Every early exit is an exception, so the caller learns of a refusal, a cancellation or a failed
// draft in the same way. The reply is appended only if at least one draft finished.
QCoro::Task<> exploreDrafts(QPointer<Workspace> store, QPointer<TurnLifecycle> turns, Services services,
                            QueuedTurn turn, ModelChoice creator, RunContext context)
{
    if (!store || !turns)
        throw Cancelled();
    Workspace& workspace = *store;
    const std::optional<ModelChoice> partner = turn.collaboration
        ? studiopartner::partner(*turn.collaboration, creator, workspacestudio::reviewerChoices(workspace))
        : std::nullopt;
    std::optional<QString> partnerKey;
    if (partner)
        partnerKey = co_await workspacestudio::reviewerKey(workspace, partner->connection);
    // The workspace reference stays valid only as long as store does, so this test has to come
    // before its next use.
    if (!store || !turns)
        throw Cancelled();
    // The id is kept from here on, so the result goes to the run that started the drafts even
    // after the long waits below.
    const std::optional<QUuid> runID = workspace.sessions().of(context).currentRun();
    if (!partner || !partnerKey || !runID || !turn.useTools || !workspace.toolsEnabled())
        throw WorkspaceError(kUnavailable);
    const QString creatorKey = co_await workspace.connections().keyForRequest(creator.connection);
    if (!store || !turns)
        throw Cancelled();
    const QString creatorName = modelnaming::displayName(creator);
    const QString partnerName = modelnaming::displayName(*partner);

    workspacestudio::setCollaborating(workspace, true, turn.conversation);

    if (workspace.access() == Access::ask) {
        const QString target = (turn.directory ? turn.directory->localPath() : QStringLiteral("空白副本"))
            + QLatin1Char('\n') + creatorName + QStringLiteral(" 和 ") + partnerName
            + QStringLiteral(" 将分别读取相关文本并可在隔离环境运行验证命令。采纳前不会改动原项目。");
        workspace.sessions().checkActionBoundary(context);
        turns->updateRun(context, runstatus::awaitingApproval, std::nullopt);
        Approval card;
        card.id = QUuid::createUuid();
        card.action = kApprovalAction;
        card.target = target;
        card.icon = QStringLiteral("rectangle.split.2x1");
        card.explicitChoice = true;
        const bool allowed = co_await workspace.sessions().requestApproval(context, card);
        if (!store || !turns)
            throw Cancelled();
        // The run may have been stopped while the card was open, so this check comes before the
        // answer is acted on.
        store->sessions().checkActionBoundary(context);
        turns->updateRun(context, runstatus::running, std::nullopt);
        if (!allowed)
            throw ApprovalDeclined(kApprovalAction);
    } else {
        context.cancellation.throwIfCancelled();
    }

    turns->announce(context, QStringLiteral("正在准备两份隔离副本…"));
    FolderGuard parent{makeParent()};
    // A turn without a folder, or with one that is not local, gives prepare no project to copy.
    const std::optional<QString> project =
        turn.directory && turn.directory->isLocalFile() ? std::optional<QString>(turn.directory->localPath())
                                                        : std::nullopt;
    const QList<StudioDualDraft::Shadow> shadows =
        co_await StudioDualDraft::Shadow::prepare(project, parent.path, context.cancellation);
    if (!store || !turns)
        throw Cancelled();
    const QList<QJsonObject> tools =
        StudioDualDraft::tools(services.definitions ? services.definitions(parent.path) : QList<QJsonObject>());
    const QList<QJsonObject> messages = contextOf(*store, turn);
    turns->announce(context, QStringLiteral("双稿并行探索 · ") + creatorName + QStringLiteral(" × ") + partnerName);

    // Each draft gets a child token, so one can be cancelled without cancelling the run or the
    // other draft.
    RunContext contextA = context;
    contextA.cancellation = context.cancellation.child();
    RunContext contextB = context;
    contextB.cancellation = context.cancellation.child();
    // A QCoro task starts running when it is called, so both drafts are under way before the first
    // await below.
    QCoro::Task<StudioDraftCandidate> draftA =
        StudioDualDraft::candidate(QStringLiteral("A"), creator, creatorKey, shadows[0], messages, tools, std::nullopt,
                                   checkpointOf(store, contextA), contextA.cancellation);
    QCoro::Task<StudioDraftCandidate> draftB =
        StudioDualDraft::candidate(QStringLiteral("B"), *partner, *partnerKey, shadows[1], messages, tools,
                                   std::nullopt, checkpointOf(store, contextB), contextB.cancellation);
    std::optional<StudioDraftCandidate> candidateA;
    std::optional<StudioDraftCandidate> candidateB;
    // The exception is kept for later because co_await is not allowed inside a catch block.
    std::exception_ptr failure;
    try {
        candidateA = co_await std::move(draftA);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // B is cancelled and then awaited to its end, so it is no longer working in the folder
        // when parent removes it. B's own exception is dropped in favour of A's. The reverse case
        // needs no such care, since A has already ended when B is awaited.
        contextB.cancellation.cancel();
        try {
            co_await std::move(draftB);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    candidateB = co_await std::move(draftB);

    context.cancellation.throwIfCancelled();
    // The run can have been deleted from the history while the drafts were working.
    if (!store || !store->history().run(*runID))
        throw Cancelled();
    StudioDualDraftResult result;
    result.prompt = turn.message.editableText();
    result.candidateA = *candidateA;
    result.candidateB = *candidateB;
    result.projectFolder = turn.directory;
    // Stored before the drafts are counted, so the run keeps both candidates with their errors
    // even when neither finished.
    store->modifyHistory([&](History& history) {
        if (Run* run = history.run(*runID))
            run->extras().dualDraft = result;
    });
    // A draft that ends with an error does not throw. If A has an error and B has none, finished
    // is 1 and the reply says that one draft is missing.
    const int finished = (candidateA->error ? 0 : 1) + (candidateB->error ? 0 : 1);
    if (finished == 0)
        throw WorkspaceError(QStringLiteral("两份草稿均未完成，原文件保持不变。"));
    Message reply = Message::make(false, finished == 2
                                             ? QStringLiteral("两份方案已独立完成。选择一稿查看差异，采纳前原文件保持不变。")
                                             : QStringLiteral("一份草稿未完成，可查看另一份。原文件保持不变。"));
    reply.model = creator.model;
    store->append(reply, turn.conversation, context);
}

}  // namespace

void install(TurnLifecycle& turns, Services services)
{
    QPointer<Workspace> store(&turns.workspace());
    QPointer<TurnLifecycle> lifecycle(&turns);
    turns.addSpecialTurn(SpecialTurn{
        QStringLiteral("dualDrafts"),
        {},
        [store, lifecycle, services](const QueuedTurn& turn, const std::optional<ModelChoice>& choice) -> SessionWork {
            // Returning no work declines the turn. Otherwise the turn and model are copied into
            // the work, which runs after this call has returned.
            if (!store || !isDualDraft(turn) || !choice)
                return {};
            return [store, lifecycle, services, turn, creator = *choice](RunContext context) {
                return exploreDrafts(store, lifecycle, services, turn, creator, std::move(context));
            };
        },
    });
}

}  // namespace draftturns
