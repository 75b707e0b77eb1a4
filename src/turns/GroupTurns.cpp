/*
 * Hooks group chats and roles into the turn lifecycle at two points. Classifier stages recognise
 * the typed text and record what they found, and work kinds later match the prepared inputs and
 * carry the turn out. The group request and batch works parse the request again instead of reading
 * the recorded result. A group turn goes through dispatch, which shares the request out among the
 * members and runs the agent for one member after another.
 */
#include "turns/GroupTurns.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "commands/RunLoopHeuristics.h"
#include "provider/Connections.h"
#include "roles/BatchRun.h"
#include "roles/GroupAssignment.h"
#include "roles/GroupBroadcast.h"
#include "roles/GroupMention.h"
#include "roles/RoleBatch.h"
#include "roles/RoleGroupRequest.h"
#include "roles/RoleGroups.h"
#include "roles/WorkspaceRoles.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "turns/TurnLifecycle.h"

#include <QPointer>

namespace groupturns {

namespace {

const QString taskLead = QStringLiteral("本轮分给你的任务（结合用户原话和前面成员的结果，只完成这一部分）：");

// Shows an activity line on the run. The stream is flushed before the frame is read, so that
// writing the frame back does not undo what the flush put there.
void announce(Workspace& workspace, const RunContext& context, const QString& activity)
{
    WorkspaceSessions& sessions = workspace.sessions();
    sessions.of(context).flushStreamFrame(true);
    StreamFrame frame = sessions.of(context).runFrame();
    frame.activity = activity;
    sessions.of(context).setRunFrame(frame);
}

// Used both to match the work and to run it, so the two agree on the same inputs. A message that
// is not plain is never taken for a group request.
std::optional<RoleGroupRequest> groupRequestOf(const TurnInputs& inputs)
{
    return inputs.plainMessage ? RoleGroupRequest::parse(inputs.request) : std::nullopt;
}

std::optional<BatchCommand> batchOf(const TurnInputs& inputs)
{
    if (!inputs.plainMessage)
        return std::nullopt;
    // The last message is left out of the history handed to the parser: three messages give the
    // first two, and one or none gives an empty list.
    const QList<Message> prior = inputs.messages.mid(0, std::max<qsizetype>(0, inputs.messages.size() - 1));
    return BatchCommand::command(inputs.request, prior, inputs.groupMembers.has_value());
}

ReasoningPreferences turnPreferences(const TurnInputs& inputs)
{
    return inputs.turn.preferences ? ReasoningPreferences::readOrDefault(*inputs.turn.preferences) : ReasoningPreferences{};
}

}  // namespace

// Needs groupMembers or addressedRoles to be set, which the match of the groupTurn work ensures.
// An exception from one member ends the loop, so the members after it do not run, while what
// earlier ones stored remains.
static QCoro::Task<> dispatch(QPointer<TurnLifecycle> turns, RunContext context, TurnInputs inputs, QString key)
{
    Workspace& workspace = turns->workspace();
    QPointer<Workspace> self(&workspace);
    announce(workspace, context, QStringLiteral("正在分配群任务…"));
    const QList<GPTProfile> members = inputs.groupMembers ? *inputs.groupMembers : *inputs.addressedRoles;
    // A message with attachments and no text still needs a task to share out, so a fixed sentence
    // stands for it.
    const QString request =
        inputs.turn.message.text.isEmpty() ? QStringLiteral("处理本轮附件") : inputs.turn.message.text.toString();

    QList<GroupAssignment> assignments;
    // A single addressed role gets the whole request as it is, without waiting for a division of
    // the work.
    if (inputs.addressedRoles && members.size() == 1)
        assignments = {{members.first(), request}};
    else
        assignments = co_await RoleGroupLogic::assignments(members, request, inputs.messages, inputs.choice, key,
                                                           context.cancellation);

    for (const GroupAssignment& assignment : assignments) {
        // Checked for each member, because the workspace or the lifecycle can go away while the
        // division or an earlier member is awaited.
        if (!self || !turns)
            throw Cancelled();
        context.cancellation.throwIfCancelled();
        const GPTProfile& member = assignment.profile;
        WorkspaceSessions& sessions = workspace.sessions();
        sessions.of(context).setTakingTask(member.toJson());

        ModelChoice choice = inputs.choice;
        // Only a lone addressed role skips this and keeps the turn's model. In a group chat, or
        // with two or more addressed roles, a member's preferred model replaces it.
        if (inputs.groupMembers || members.size() != 1) {
            if (const auto preference = workspaceroles::modelPreference(workspace, member)) {
                const std::optional<ModelChoice> resolved = workspaceroles::resolveRoleModel(workspace, *preference);
                // There is no falling back to the turn's model: an unavailable preference stops
                // the turn and names the role to edit.
                if (!resolved)
                    throw WorkspaceError(QStringLiteral("「") + member.name + QStringLiteral("」的偏好模型 ") + preference->model
                                         + QStringLiteral(" 不可用，请在「编辑角色」更改。"));
                choice = *resolved;
            }
        }
        // The turn's key and reasoning preferences belong to its own model, so both are reused
        // only when connection and model match. A member on another model gets its connection's
        // key and the preferences stored for that choice.
        const bool same = choice.connection == inputs.choice.connection && choice.model == inputs.choice.model;
        const QString memberKey = same ? key : co_await workspace.connections().keyForRequest(choice.connection);
        if (!self || !turns)
            throw Cancelled();
        const ReasoningPreferences preferences =
            same ? turnPreferences(inputs) : workspace.connections().reasoningPreferences(choice);
        turns->updateRun(context, runstatus::running, member.name + QStringLiteral(" 接单"));

        // Read afresh for each member, so a later one also sees the messages added while earlier
        // ones ran. The inputs' list serves only if the conversation is gone.
        const Conversation* chat = workspace.history().conversation(inputs.turn.conversation);
        QList<Message> messages = chat ? chat->messages : inputs.messages;
        // The member's task goes in as a last user message of this local list and is not stored in
        // the conversation. A lone addressed role needs none, as its task is the request itself.
        if (inputs.groupMembers || members.size() >= 2) {
            Message note;
            note.id = QUuid::createUuid();
            note.fromUser = true;
            note.text = taskLead + QLatin1Char('\n') + assignment.task;
            note.createdAt = Timestamp::fromDateTime(Clock::current().now());
            messages.append(note);
        }

        ModelRunRequest run;
        run.choice = choice;
        run.key = memberKey;
        run.messages = messages;
        run.conversation = inputs.turn.conversation;
        if (inputs.turn.directory)
            run.directory = inputs.turn.directory->localPath();
        for (const StoredUrl& folder : inputs.turn.projectDirectories.value_or(QList<StoredUrl>{}))
            run.projectDirectories.append(folder.localPath());
        run.mode = inputs.mode;
        // Taken from the user's own text, not from the assigned task, so addresses that appear
        // only in the task are not admitted.
        run.admitted = RunLoopHeuristics::webURLs(inputs.turn.message.text);
        run.useBrowser = inputs.turn.useBrowser;
        run.useTools = inputs.turn.useTools;
        run.preferences = preferences;
        run.groupRole = member;
        if (!turns->agentTurn())
            throw WorkspaceError(QStringLiteral("无法运行模型：智能体未接入。"));
        // The local copy keeps the callable and its captures alive while its coroutine is
        // suspended, even if the lifecycle is destroyed meanwhile.
        const AgentTurnCall agent = turns->agentTurn();
        co_await agent(context, std::move(run));
    }
}

// The callbacks can outlive the workspace or the lifecycle, so they capture guarded pointers and
// test them before use.
void install(TurnLifecycle& turns)
{
    Workspace& workspace = turns.workspace();
    QPointer<Workspace> store(&workspace);
    TurnClassifier& classifier = turns.classifier();
    classifier.add(TurnClassifier::Stage::addressedRoles, [store](const TurnText& text, TurnClassification& result) {
        if (store)
            result.addressedRoles = GroupMention::addressedRoles(text.text, workspaceroles::mentionableRoles(*store));
    });
    classifier.add(TurnClassifier::Stage::groupRequest, [](const TurnText& text, TurnClassification& result) {
        if (const auto request = RoleGroupRequest::parse(text.text))
            result.groupRequest = request->toJson();
    });
    classifier.add(TurnClassifier::Stage::batchCommand, [](const TurnText& text, TurnClassification& result) {
        // A turn without a conversation is parsed against an empty history.
        const QList<Message> prior = text.conversation ? text.conversation->messages : QList<Message>{};
        if (const auto command = BatchCommand::command(text.text, prior, text.isGroupChat()))
            result.batchCommand = command->toJson();
    });
    classifier.add(TurnClassifier::Stage::rollCall, [](const TurnText& text, TurnClassification& result) {
        result.rollCall = GroupBroadcast::rollCallToken(text.text).has_value();
    });

    // Two callbacks: the first finds which roles a text invites, and the second carries the
    // invitation out with those roles.
    turns.setInvitation(
        [store](const QString& text) -> std::optional<QList<GPTProfile>> {
            if (!store)
                return std::nullopt;
            return RoleGroupLogic::invitation(text, workspaceroles::roles(*store));
        },
        [store](QList<GPTProfile> roles, QString text) -> QCoro::Task<> {
            if (store)
                co_await RoleGroupLogic::inviteRoles(*store, std::move(roles), std::move(text));
        });

    QPointer<TurnLifecycle> lifecycle(&turns);
    // A text that reads as both a group request and a batch command is left to the batch work.
    // Addressed roles rule out both, so such a turn goes to groupTurn.
    turns.addWorkKind(TurnWorkKind{
        QStringLiteral("groupRequest"), TurnWorkKind::Rank::groupRequest,
        [](const TurnInputs& inputs) { return !inputs.addressedRoles && groupRequestOf(inputs) && !batchOf(inputs); },
        [store](RunContext context, TurnInputs inputs, QString) -> QCoro::Task<bool> {
            if (!store)
                co_return true;
            announce(*store, context, QStringLiteral("正在准备群成员…"));
            // The request is parsed a second time from the same inputs the match accepted, which
            // is why the result is used without a test.
            co_await rolegrouprequest::finish(*store, *groupRequestOf(inputs), inputs.turn.conversation, inputs.choice,
                                              context);
            co_return true;
        }});
    turns.addWorkKind(TurnWorkKind{
        QStringLiteral("batchCommand"), TurnWorkKind::Rank::batchCommand,
        [](const TurnInputs& inputs) { return !inputs.addressedRoles && batchOf(inputs).has_value(); },
        [store](RunContext context, TurnInputs inputs, QString) -> QCoro::Task<bool> {
            if (!store)
                co_return true;
            announce(*store, context, QStringLiteral("正在整理团队名单…"));
            // The result of runBatch is passed on, whereas the other two works return true
            // whenever they end without an exception.
            co_return co_await batchrun::runBatch(*store, *batchOf(inputs), inputs.request, inputs.turn.conversation,
                                                  inputs.choice, context);
        }});
    turns.addWorkKind(TurnWorkKind{
        QStringLiteral("groupTurn"), TurnWorkKind::Rank::groupTurn,
        [](const TurnInputs& inputs) { return inputs.groupMembers.has_value() || inputs.addressedRoles.has_value(); },
        [lifecycle](RunContext context, TurnInputs inputs, QString key) -> QCoro::Task<bool> {
            if (!lifecycle)
                co_return true;
            co_await dispatch(lifecycle, context, std::move(inputs), std::move(key));
            co_return true;
        }});
}

}  // namespace groupturns
