/*
 * Runs the tool calls of one model reply in order and puts their results into the message list for
 * the next model round. run() admits each call and sends it to the access request, to the draft
 * continuation or to execute(), which takes the interface lock if needed, opens the step, invokes
 * the dispatcher and settles success or failure. Reply collects what the calls of one reply share
 * and Call carries a single one, while AgentTurnState lasts over the rounds. The step is closed
 * and the lock released before a failure is answered. finishReply() adds notes and the newest
 * picture after the last tool message.
 */
#include "agent/calls/AgentToolCallPhase.h"

#include "agent/AgentRound.h"
#include "agent/RoundPlan.h"
#include "agent/calls/DraftContinuation.h"
#include "agent/calls/InterfaceTools.h"
#include "agent/calls/ReceiptResolvers.h"
#include "agent/calls/ToolAccessRequest.h"
#include "agent/calls/ToolCallAdmission.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "base/ModelRefusal.h"
#include "commands/RunLoopHeuristics.h"
#include "store/RunStatus.h"
#include "store/SessionOperationHost.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolHost.h"
#include "trace/ConversationSession.h"
#include "trace/OperationBookkeeping.h"
#include "trace/ReplyProgress.h"
#include "trace/TaskCheckpoint.h"
#include "trace/ToolTraits.h"


namespace {

// Serves both as the tool message and as the failure text on the step, so the model and the user
// read the same thing.
const QString redirectedAnswer = QStringLiteral("操作尚未执行，用户已补充要求。请按最新要求继续。");
const QString sidePanelOnly = QStringLiteral("此网页侧栏会话仅可使用 Chrome 浏览器工具。");
const QString waitingForLock = QStringLiteral("等待另一对话完成浏览器/桌面操作…");
const QString loopReminder = QStringLiteral(
    "【系统巡检提醒】你已在当前界面连续试探多步。若未找到目标功能入口，请立即基于现有观察给出该子任务的结论，切勿在同一页面反复开关弹窗。若还有其他子任务未检查，请立即转向处理剩余子任务。");
const QString viewportPrefix = QStringLiteral("【Chrome 实时视口画面】");
// Must begin with viewportPrefix, because isViewportMessage() finds older pictures by it. If the
// two drift apart, old pictures pile up in the message list.
const QString viewportCaption = QStringLiteral(
    "【Chrome 实时视口画面】图中数字角标对应可交互元素编号（可直接用于 chrome_click / chrome_fill 的 id，也可直接按 x, y 坐标点击）：");

QJsonObject toolMessage(const QString& id, const QString& text)
{
    // The id ties the answer to its call, so it has to be the one the model sent, even when the
    // call was renamed on the way.
    return {{QStringLiteral("role"), QStringLiteral("tool")},
            {QStringLiteral("tool_call_id"), id},
            {QStringLiteral("content"), text}};
}

// Whether afterFailure answers the call with the error's description (and not ends the turn or says it was steered).
bool toldToModel(const std::exception_ptr& error)
{
    // Has to agree with afterFailure(): the three types excluded here are the ones it deals with
    // before it describes an error.
    return !errorIs<TurnRedirected>(error) && !errorIs<ApprovalDeclined>(error) && !errorIs<Cancelled>(error);
}

QJsonObject systemNote(const QString& text)
{
    return {{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), text}};
}

// Matches only a user message whose content is an array with a text as its first part that starts
// with the prefix. A message with plain string content does not match, even if it quotes the
// prefix.
bool isViewportMessage(const QJsonValue& value)
{
    const QJsonObject message = value.toObject();
    if (message.value(QStringLiteral("role")).toString() != u"user")
        return false;
    const QJsonValue content = message.value(QStringLiteral("content"));
    if (!content.isArray() || content.toArray().isEmpty())
        return false;
    const QJsonValue text = content.toArray().first().toObject().value(QStringLiteral("text"));
    return text.isString() && text.toString().startsWith(viewportPrefix);
}

}  // namespace

// What one reply's calls share.
struct AgentToolCallPhase::Reply {
    // Collected during the calls and written out by finishReply(), since a system note must not
    // stand between the tool messages of one reply.
    bool reminderDue = false;
    // Holds the picture of the last successful call that made one; later calls overwrite earlier
    // ones.
    std::optional<QString> screenshot;
    bool callFailed = false;
    // Tells whether the latest check command passed with no file change after it.
    bool commandPassed = false;
    // Starts true and can only fall to false: an interface call, another tool and an interface
    // call again give true, false, false.
    bool lightFollowUp = true;
};

// One call on its way through the general path.
struct AgentToolCallPhase::Call {
    QString id;
    QString name;
    QJsonObject arguments;
    // Set when the last draft piece was turned into a save. It goes to the dispatcher with the
    // request.
    bool internalDraftSave = false;
    bool interfaceTool = false;
    // Identifies the call for file access recovery. The same key is used when access is refused
    // and when the call later succeeds.
    QString accessKey;
    std::optional<ExecutionReceipts::Action> receipt;
    std::optional<QUuid> checkpoint;
    bool opened = false;     // the operation record exists
    // Kept so that a step already closed can be found again in the run's record.
    std::optional<QUuid> operationID;
    bool completed = false;  // invoke returned
    // Held in the call and not in a local of execute()'s try block, so that closeCall() can
    // release it after a failure too.
    AsyncLock::Guard lockGuard;
    // The bundle ID of the desktop app the step shows, if any. The loop guard uses it to work out
    // the target.
    std::optional<QString> desktopID;
    // Tells the loop guard that the attempt led nowhere. Set for an unmet wait and for the
    // failures of certain tools.
    bool failedAttempt = false;
};

UIAutomationLock& AgentToolCallPhase::lock() const
{
    // A lock given by the hooks takes precedence; without one the shared lock is used.
    return m_hooks.lock ? *m_hooks.lock : UIAutomationLock::shared();
}

void AgentToolCallPhase::releaseChrome(const QUuid& run)
{
    // The release is launched as a task of its own, so leaving the turn does not wait for it.
    async::launch(lock().detachChrome(run));
}

QCoro::Task<ToolPhaseOutcome> AgentToolCallPhase::run(AgentRound& round, QJsonObject replyObject)
{
    AgentTurnState& state = round.state;
    const QJsonArray calls = replyObject.value(QStringLiteral("tool_calls")).toArray();
    const int callCount = int(calls.size());

    Reply reply;
    // What describes a single reply starts afresh here. The other turn state, such as the draft
    // and the grants, carries over from earlier rounds.
    state.tools.repeatReads.beginReply();
    state.tools.toolFailureSeen = false;
    state.tools.filesWritten = false;
    state.tools.checkPassedAfterChange = false;
    state.allowArtifactRename = true;
    state.accessGrantUnused = false;

    for (const QJsonValue& value : calls) {
        // Tested between calls, so a stop that came during one call keeps the next from starting.
        if (round.context.isCancelled())
            throw Cancelled();
        const admission::Verdict verdict = admission::check(value.toObject(), round.plan.requestTools, callCount);
        if (const auto* ends = std::get_if<admission::EndsTurn>(&verdict))
            throw WorkspaceError(ends->text);
        // The call was refused but is still answered. It counts as a failure, gets a step in the
        // trace and keeps its tool message, so the list has no call without an answer.
        if (const auto* answered = std::get_if<admission::Answered>(&verdict)) {
            if (answered->projectFailure) {
                state.tools.receipts.recordFailure(
                    ExecutionReceipts::action(answered->name, {}, state.toolTurn.directory, receiptresolvers::standard()),
                    answered->text);
            }
            reply.callFailed = true;
            state.tools.toolFailureSeen = true;
            co_await recordUnrun(round, answered->name, answered->text);
            state.modelMessages.append(toolMessage(answered->id, answered->text));
            continue;
        }
        const auto& admitted = std::get<admission::Admitted>(verdict);
        Call call;
        call.id = admitted.id;
        call.name = admitted.name;
        call.arguments = admitted.arguments;
        call.interfaceTool = interfacetools::isInterfaceTool(call.name);

        // Placed before the special tools branch off, so access requests and draft pieces are
        // observed too. Calls refused by admission do not get this far.
        roundbudget::observe(call.name, call.arguments, state.weight == TurnComplexity::complexTask,
                             state.longToolBudget, state.usedUIActions);

        QString answer;
        if (call.name == toolaccess::toolName) {
            reply.lightFollowUp = false;
            answer = co_await requestAccess(round, reply, call);
            state.modelMessages.append(toolMessage(call.id, answer));
            continue;
        }
        if (call.name == draftcontinuation::toolName) {
            reply.lightFollowUp = false;
            // An answer means the piece was dealt with. An empty result means the call has been
            // rewritten into a save and goes on to execute() under its original id.
            const std::optional<QString> pieceAnswer = co_await continueDraft(round, reply, call);
            if (pieceAnswer) {
                state.modelMessages.append(toolMessage(call.id, *pieceAnswer));
                continue;
            }
        } else {
            reply.lightFollowUp = reply.lightFollowUp && call.interfaceTool;
        }

        answer = co_await execute(round, reply, call);

        // Failed calls are recorded too, because execute() returns the error text as the answer
        // when the turn goes on.
        state.tools.repeatReads.recordCall(call.name, call.arguments, answer);
        std::optional<QString> browserURL;
        // Asked only after the call, so the loop guard gets the address the browser has then.
        if (m_hooks.browserURL)
            browserURL = m_hooks.browserURL();
        const std::optional<QString> target =
            state.tools.loopGuard.targetFor(call.name, call.arguments, answer, call.desktopID, browserURL);
        if (state.tools.loopGuard.record(target, call.failedAttempt))
            reply.reminderDue = true;
        state.modelMessages.append(toolMessage(call.id, answer));
    }

    finishReply(round, reply, callCount);
    ToolPhaseOutcome outcome;
    // Reported only after the loop. Calls left over after a steer fail the action boundary in
    // execute() and are answered with the redirect text, so the message list is complete before
    // the next round.
    if (round.context.session && round.context.session->steering.isRedirected())
        outcome.kind = ToolPhaseOutcome::Kind::redirected;
    co_return outcome;
}

QCoro::Task<std::optional<QString>> AgentToolCallPhase::continueDraft(AgentRound& round, Reply& reply, Call& call)
{
    AgentTurnState& state = round.state;
    // A steered turn answers the piece like any other call, so that every
    // call of the reply keeps its tool message; a stop ends the turn.
    bool redirected = false;
    // Only a flag is set in the handler, because C++ does not allow co_await inside a catch block.
    // Errors other than a redirect pass through and end the turn.
    try {
        round.workspace.sessions().checkActionBoundary(round.context);
    } catch (const TurnRedirected&) {
        redirected = true;
    }
    if (redirected) {
        co_await recordSteeredAway(round, call.name, QJsonObject());
        co_return redirectedAnswer;
    }
    const draftcontinuation::Verdict draft = draftcontinuation::handle(state.resumeDraft, call.arguments);
    if (std::holds_alternative<draftcontinuation::Refused>(draft)) {
        reply.callFailed = true;
        state.tools.toolFailureSeen = true;
        co_await recordUnrun(round, call.name, draftcontinuation::refused);
        co_return draftcontinuation::refused;
    }
    if (const auto* kept = std::get_if<draftcontinuation::Kept>(&draft)) {
        // The grown draft is kept in the turn state for the next piece, in the session for
        // failedDraft(), and in the run's record, which is then persisted.
        state.resumeDraft = kept->draft;
        round.workspace.sessions().of(round.context).setResumingDraft(kept->draft);
        const std::optional<QUuid> runID = round.workspace.sessions().of(round.context).currentRun();
        if (runID && round.workspace.history().run(*runID)) {
            const InterruptedFileDraft grown = kept->draft;
            round.workspace.modifyHistory([&](History& history) { history.run(*runID)->extras().unfinishedFile = grown; });
            co_await round.workspace.persist();
        }
        co_return draftcontinuation::kept;
    }
    // The last piece: the whole draft is saved through the general path.
    call.name = QStringLiteral("save_text");
    call.arguments = std::get<draftcontinuation::Save>(draft).arguments;
    // The save now takes the general path like any other tool. It needs no interface lock, and the
    // flag tells the dispatcher where it comes from.
    call.internalDraftSave = true;
    call.interfaceTool = false;
    co_return std::nullopt;
}

QCoro::Task<QString> AgentToolCallPhase::requestAccess(AgentRound& round, Reply&, Call& call)
{
    AgentTurnState& state = round.state;
    toolaccess::Round access;
    access.chromeSession = round.request.chromeSession.has_value();
    access.toolsOn = round.toolsOn;
    access.browserOn = round.browserOn;
    access.artifactRound = round.plan.mode == RoundMode::artifact;
    access.turnBrowser = state.turnBrowserGrant;
    // Depends on what the round already has, such as tools, browser and an earlier grant. A scope
    // that does not fit ends the turn, since run() does not catch the error.
    const std::optional<toolaccess::Scope> scope = toolaccess::validScope(call.arguments, access);
    if (!scope)
        throw WorkspaceError(toolaccess::invalid);
    // The error is carried out of the handler, because the waiting and answering must happen
    // outside it. A redirect becomes an answer; the rest, a decline included, ends the turn.
    std::exception_ptr failure;
    try {
        co_await round.dispatcher.host().allow(round.context, toolaccess::cardAction(*scope), toolaccess::cardTarget,
                                               toolaccess::cardIcon, true, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (errorIs<TurnRedirected>(failure))
            co_return toolaccess::redirected;
        std::rethrow_exception(failure);
    }
    if (*scope == toolaccess::Scope::tools)
        state.turnToolsGrant = true;
    else
        state.turnBrowserGrant = true;
    // Stays set until a call succeeds or the next reply with calls begins. A grant followed by a
    // successful call in the same reply leaves it false; the reverse order leaves it true.
    // checkDelivery() passes it to the completion checks.
    state.accessGrantUnused = true;
    co_return toolaccess::granted(*scope);
}

QCoro::Task<QString> AgentToolCallPhase::execute(AgentRound& round, Reply& reply, Call& call)
{
    AgentTurnState& state = round.state;
    WorkspaceSessions& sessions = round.workspace.sessions();
    const RunContext& context = round.context;
    // Key and receipt are made before the try block, because afterFailure() needs them even when
    // the call stops at the first boundary check.
    call.accessKey = FileAccessRecovery::key(call.name, call.arguments);
    call.receipt = ExecutionReceipts::action(call.name, call.arguments, state.toolTurn.directory,
                                             receiptresolvers::standard());
    call.checkpoint.reset();

    std::exception_ptr failure;
    QString result;
    try {
        sessions.checkActionBoundary(context);
        if (call.interfaceTool) {
            const RunContext waitingContext = context;
            Workspace* workspace = &round.workspace;
            // Captures a pointer and a copy of the context and looks the session up when called,
            // so the callback does not depend on references into the round.
            auto waiting = [workspace, waitingContext] {
                workspace->sessions().of(waitingContext).flushStreamFrame(true);
                workspace->sessions().of(waitingContext).setActivity(waitingForLock);
            };
            // The thumbnail of the last Chrome step gives way to the next one, which would wait for it otherwise.
            if (interfacetools::isChromeTool(call.name))
                if (const std::optional<CancellationToken>& frame = sessions.of(context).session().monitor.pendingChromeFrame)
                    frame->cancel();
            // Only interface tools wait for this lock, as browser and desktop are shared between
            // conversations. Calls to other tools run without it.
            call.lockGuard = co_await lock().acquire(sessions.of(context).currentRun(), waiting, context.cancellation);
        }
        // Checked a second time because the wait for the lock may have been long, and a stop or a
        // steering message that came meanwhile must keep the action from starting.
        sessions.checkActionBoundary(context);

        SessionOperationHost host(round.workspace, context, m_hooks.initialVisual);
        ChatOperation operation = ChatOperation::tool(call.name, call.arguments);
        // An MCP step names its server and tool, not the hashed function name.
        if (const std::optional<QString> title = roundplan::mcpStepTitle(round.plan.offered, call.name))
            operation.actionTitle = title;
        OperationBookkeeping::beginOperation(host, operation, call.arguments, round.stageNote);
        // From here on closeCall() has to finish the step. If an error came earlier, there is no
        // step, and afterFailure() writes one itself for a steered call.
        call.opened = true;
        call.operationID = operation.id;
        if (const std::optional<ChatOperation> current = sessions.of(context).runOperation();
            current && current->visualSnapshot() &&
            current->visualSnapshot()->source == OperationVisualSnapshot::Source::desktopApp)
            call.desktopID = current->visualSnapshot()->bundleID;
        sessions.of(context).setActivity(ReplyProgress::toolLabel(call.name, false));

        if (round.request.chromeSession) {
            std::optional<QString> served;
            if (m_hooks.panelSession)
                served = m_hooks.panelSession();
            // Both conditions must hold: the panel still serves the session this request came
            // from, and the tool is a Chrome tool. Without the hook nothing is served and the call
            // is refused. The step is already open, so the refusal shows on it.
            if (served != round.request.chromeSession || !interfacetools::isChromeTool(call.name))
                throw WorkspaceError(sidePanelOnly);
        }
        if (interfacetools::isChromeTool(call.name)) {
            // Set before the invocation, so that a call that fails halfway still leads to the
            // release of Chrome when the turn ends.
            state.chromeAttached = true;
            lock().chromeOwner = sessions.of(context).currentRun();
        }
        // Emptied so that a picture found after the call is known to come from it and not from an
        // earlier one.
        state.toolTurn.screenshot.reset();
        if (const std::optional<TaskCheckpoint::Kind> kind = TaskCheckpoint::kindForTool(call.name))
            call.checkpoint = co_await sessions.startCheckpoint(context, *kind);

        ToolRequest request;
        request.name = call.name;
        request.arguments = call.arguments;
        // A session that requires approval forces asking, whatever the workspace allows.
        request.mode = sessions.of(context).session().requiresApproval ? Access::ask : round.workspace.access();
        request.admitted = state.admittedURLs;
        request.useTools = round.toolsOn;
        request.useBrowser = round.browserOn;
        request.turnBrowser = state.turnBrowserGrant;
        request.turnTools = state.turnToolsGrant;
        request.conversation = round.request.conversation;
        request.lightweightLookup = round.plan.mode == RoundMode::lookup;
        // Applies only when an artifact draft is being resumed and the turn has no folder. If one
        // of the three is missing, the name is not made unique.
        request.uniqueArtifactName = state.isArtifact && state.resumeDraft && !state.toolTurn.directory;
        request.offered = round.offeredNames();
        request.internalDraftSave = call.internalDraftSave;
        result = co_await round.dispatcher.invoke(std::move(request), state.toolTurn, context);
        // Set straight after the return. If afterSuccess() throws, closeCall() still knows that
        // the tool itself had finished and does not mark a step without a state as failed.
        call.completed = true;
        co_await afterSuccess(round, reply, call, result);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before afterFailure(), which may put up a permission card and wait for the user. By
    // then the lock is free for other conversations and the step is closed.
    co_await closeCall(round, call, failure);
    if (!failure)
        co_return result;
    co_return co_await afterFailure(round, reply, call, failure);
}

QCoro::Task<> AgentToolCallPhase::afterSuccess(AgentRound& round, Reply& reply, Call& call, const QString& result)
{
    AgentTurnState& state = round.state;
    WorkspaceSessions& sessions = round.workspace.sessions();
    const RunContext& context = round.context;
    const std::optional<ChatOperation> operation = sessions.of(context).runOperation();
    // An unmet wait returns normally and shows only in the result's opening words. It counts as a
    // failed attempt although nothing was thrown.
    const bool unmetWait = call.name == u"chrome_wait" && result.startsWith(QStringLiteral("等待条件未满足"));
    const std::optional<qint32> exitCode = operation ? operation->exitCode : std::nullopt;
    call.failedAttempt = unmetWait;
    // An exit code other than 0 also marks the reply as failed: a command ending with 2 gives
    // settledWeight 3 in finishReply(), even if a later check passes.
    if (unmetWait || (exitCode && *exitCode != 0)) {
        reply.callFailed = true;
        state.tools.toolFailureSeen = true;
    }
    if (tooltraits::is(call.name, tooltraits::Kind::textWriting))
        state.tools.filesWritten = true;
    // The order of calls matters: a check with exit code 0 sets both flags, and a file change
    // after it clears them, since the check did not cover that change. A check without an exit
    // code counts as not passed.
    if (tooltraits::is(call.name, tooltraits::Kind::checkCommand)) {
        reply.commandPassed = exitCode && *exitCode == 0;
        state.tools.checkPassedAfterChange = reply.commandPassed;
    } else if (tooltraits::is(call.name, tooltraits::Kind::fileChanging)) {
        reply.commandPassed = false;
        state.tools.checkPassedAfterChange = false;
    }

    if (operation && operation->visualSnapshot() && m_hooks.refreshFrame) {
        const OperationVisualSnapshot::Source source = operation->visualSnapshot()->source;
        // Chrome steps always refresh the frame here; for another source, wait_for_browser_login
        // is left out.
        if (source == OperationVisualSnapshot::Source::chrome || call.name != u"wait_for_browser_login")
            co_await m_hooks.refreshFrame(context, source);
    }

    state.tools.receipts.recordSuccess(call.receipt);
    settleDraft(round, call);
    // Web lookups are noted under one common name, so the receipts treat them like reading a page.
    state.tools.receipts.observed(interfacetools::isWebLookupTool(call.name) ? QStringLiteral("read_page") : call.name);
    if (call.checkpoint)
        co_await sessions.finishCheckpoint(context, *call.checkpoint, TaskCheckpoint::Outcome::succeeded);

    if (call.name == u"run_command") {
        // A shell command may itself be a project check. It then gets a second receipt, and where
        // a checkpoint kind exists a checkpoint, in the name of that check. Passing is read from
        // the first line of the result, which must give exit code 0.
        if (const std::optional<ExecutionReceipts::Action> check =
                ExecutionReceipts::projectCheck(call.arguments, state.toolTurn.directory, receiptresolvers::standard())) {
            const bool passed = result.startsWith(QStringLiteral("退出码 0\n"));
            if (check->kind == ExecutionReceipts::Action::Case::project) {
                if (const std::optional<TaskCheckpoint::Kind> kind = TaskCheckpoint::kindForTool(check->name)) {
                    const std::optional<QUuid> id = co_await sessions.startCheckpoint(context, *kind);
                    if (id) {
                        TaskCheckpoint::Outcome outcome = TaskCheckpoint::Outcome::failed;
                        if (passed)
                            outcome = TaskCheckpoint::Outcome::succeeded;
                        co_await sessions.finishCheckpoint(context, *id, outcome);
                    }
                }
            }
            if (passed)
                state.tools.receipts.recordSuccess(check);
            else
                state.tools.receipts.recordFailure(check, result);
        }
    }

    state.tools.fileAccess.succeeded(call.accessKey);
    // A successful call has made use of the grant, so the completion checks no longer see it as
    // unused.
    state.accessGrantUnused = false;
    if (state.toolTurn.screenshot)
        reply.screenshot = state.toolTurn.screenshot;
}

void AgentToolCallPhase::settleDraft(AgentRound& round, const Call& call)
{
    AgentTurnState& state = round.state;
    // Only a call that writes the draft's own file settles it; other successful calls leave the
    // draft open.
    if (!state.resumeDraft || !draftcontinuation::writesDraftFile(*state.resumeDraft, call.name, call.arguments))
        return;
    state.resumeDraft.reset();
    // The file is complete, so a file cut off later in the turn may be resumed automatically once
    // more.
    state.tools.autoResumeBlocked = false;
    WorkspaceSessions& sessions = round.workspace.sessions();
    sessions.of(round.context).setResumingDraft(std::nullopt);
    const std::optional<QUuid> runID = sessions.of(round.context).currentRun();
    if (!runID || !round.workspace.history().run(*runID))
        return;
    // The record drops the unfinished file and the interruption mark that onRequestFailure() had
    // set, as neither is true any longer.
    round.workspace.modifyHistory([&](History& history) {
        Run* run = history.run(*runID);
        if (run->unfinishedFile())
            run->extras().unfinishedFile.reset();
        run->streamInterrupted.reset();
    });
}

QCoro::Task<> AgentToolCallPhase::recordUnrun(AgentRound& round, const QString& name, const QString& told)
{
    co_await recordStep(round, admission::refusedStep(name, told), name);
}

QCoro::Task<> AgentToolCallPhase::recordSteeredAway(AgentRound& round, const QString& name, const QJsonObject& arguments)
{
    ChatOperation step = ChatOperation::tool(name, arguments);
    // It changed nothing, so no file of it is offered as a change.
    step.codePreview.reset();
    step.state = ChatOperation::State::interrupted;
    step.recordFailure(redirectedAnswer);
    co_await recordStep(round, std::move(step), name);
}

QCoro::Task<> AgentToolCallPhase::recordStep(AgentRound& round, ChatOperation step, const QString& name)
{
    // Steps that were never run get the same MCP title as those opened in execute(), so they read
    // alike in the trace.
    if (const std::optional<QString> title = roundplan::mcpStepTitle(round.plan.offered, name))
        step.actionTitle = title;
    SessionOperationHost host(round.workspace, round.context, m_hooks.initialVisual);
    co_await OperationBookkeeping::recordUnrunOperation(host, step);
}

// Corrects a step that closeCall() has already finished. It is therefore looked up by id in the
// run's record and not in the live session, and saved only if it was found.
QCoro::Task<> AgentToolCallPhase::retellClosedStep(AgentRound& round, const QUuid& id, const QString& told)
{
    const std::optional<QUuid> runID = round.workspace.sessions().of(round.context).currentRun();
    if (!runID || !round.workspace.history().run(*runID))
        co_return;
    bool found = false;
    round.workspace.modifyHistory([&](History& history) {
        Run* run = history.run(*runID);
        if (!run->operations)
            return;
        for (ChatOperation& operation : *run->operations) {
            if (operation.id != id)
                continue;
            operation.recordFailure(told);
            run->traceUpdatedAt = Timestamp::now();
            found = true;
            // Leaves only the lambda, as the ids are expected to be unique. The outer flag then
            // decides on saving.
            return;
        }
    });
    if (found)
        co_await round.workspace.persist();
}

QCoro::Task<> AgentToolCallPhase::closeCall(AgentRound& round, Call& call, const std::exception_ptr& failure)
{
    if (call.opened) {
        WorkspaceSessions& sessions = round.workspace.sessions();
        std::optional<ChatOperation> current = sessions.of(round.context).runOperation();
        bool changed = false;
        // A state the step already has is kept. Otherwise a call that did not return becomes
        // interrupted after a stop or a steer, and failed after other errors.
        if (!call.completed && current && !current->state) {
            const bool interrupted = round.context.isCancelled() || sessions.of(round.context).session().steering.isRedirected();
            current->state = interrupted ? ChatOperation::State::interrupted : ChatOperation::State::failed;
            changed = true;
        }
        // The step keeps the text afterFailure gives the model, so the user can read it on the step.
        if (current && failure && current->state == ChatOperation::State::failed && toldToModel(failure)) {
            current->recordFailure(async::describe(failure));
            changed = true;
        } else if (current && failure && errorIs<TurnRedirected>(failure)) {
            current->recordFailure(redirectedAnswer);
            changed = true;
        }
        // The step read above is a copy, so changes reach the session only by this write. It must
        // happen before finishOperation() closes the step.
        if (changed)
            sessions.of(round.context).setRunOperation(current);
        SessionOperationHost host(round.workspace, round.context, m_hooks.initialVisual);
        co_await OperationBookkeeping::finishOperation(host);
    }
    // Runs with or without an opened step, since the lock is taken before the step is opened and
    // the first error may fall in between.
    call.lockGuard.release();
}

QCoro::Task<QString> AgentToolCallPhase::afterFailure(AgentRound& round, Reply& reply, Call& call,
                                                      std::exception_ptr error)
{
    AgentTurnState& state = round.state;
    WorkspaceSessions& sessions = round.workspace.sessions();
    const RunContext& context = round.context;
    // An opened step already got the redirect text from closeCall(). A call stopped before that
    // has no step yet, so one is recorded here.
    if (errorIs<TurnRedirected>(error)) {
        if (!call.opened)
            co_await recordSteeredAway(round, call.name, call.arguments);
        co_return redirectedAnswer;
    }
    // A decline ends the turn. The checkpoint is closed as declined first, because nothing after
    // the rethrow would do it.
    if (errorIs<ApprovalDeclined>(error)) {
        if (call.checkpoint)
            co_await sessions.finishCheckpoint(context, *call.checkpoint, TaskCheckpoint::Outcome::declined);
        std::rethrow_exception(error);
    }
    if (errorIs<Cancelled>(error))
        std::rethrow_exception(error);

    const QString description = async::describe(error);
    if (call.checkpoint)
        co_await sessions.finishCheckpoint(context, *call.checkpoint, TaskCheckpoint::Outcome::failed);
    // The receipts become the user's failure report: a refusal is listed by its user text.
    QString shown = description;
    // Rethrown only to learn the type: a ModelRefusal has a separate text for the user, and the
    // other errors keep the description.
    try {
        std::rethrow_exception(error);
    } catch (const ModelRefusal& refusal) {
        shown = refusal.userMessage();
    } catch (...) {
    }
    state.tools.receipts.recordFailure(call.receipt, shown);
    call.failedAttempt = interfacetools::isLoopGuardFailureTool(call.name);
    reply.callFailed = true;
    state.tools.toolFailureSeen = true;

    ToolHost& host = round.dispatcher.host();
    if (RunLoopHeuristics::filePermissionDenied(error)) {
        // Recovery counts per access key. Once it says endTurn, no further card is shown and the
        // turn ends with the denial.
        if (state.tools.fileAccess.refused(call.accessKey) == FileAccessRecovery::Step::endTurn)
            throw WorkspaceError(FileAccessRecovery::stillDenied(description));
        std::exception_ptr cardFailure;
        try {
            co_await host.allow(context, FileAccessRecovery::action, FileAccessRecovery::target(description),
                                FileAccessRecovery::icon, true, false);
        } catch (...) {
            cardFailure = std::current_exception();
        }
        // Steered while the card was up: the call is answered as not done, and its step says so.
        if (cardFailure && errorIs<TurnRedirected>(cardFailure)) {
            if (call.operationID)
                co_await retellClosedStep(round, *call.operationID, redirectedAnswer);
            co_return redirectedAnswer;
        }
        if (cardFailure)
            std::rethrow_exception(cardFailure);
        // The grant does not repeat the call. The model still receives the error text and has to
        // call the tool again, so the grant counts as unused until a call succeeds.
        state.accessGrantUnused = true;
    }
    // A refusal addressed to the model is its tool result only.
    if (!errorIs<ModelRefusal>(error)) {
        host.updateRun(context, runstatus::running, description);
        sessions.of(context).setActivity(description);
    }
    co_return description;
}

void AgentToolCallPhase::finishReply(AgentRound& round, Reply& reply, int callCount)
{
    AgentTurnState& state = round.state;
    // The notes go in after the last tool message, because the chat format expects the answers to
    // follow the assistant message with the calls directly.
    if (reply.reminderDue)
        state.modelMessages.append(systemNote(loopReminder));
    if (state.tools.repeatReads.closeReply(callCount, state.tools.receipts) == RepeatReadGuard::Verdict::nudge)
        state.modelMessages.append(systemNote(RepeatReadGuard::nudge));
    // Keeps at most one viewport picture in the list: older ones are filtered out and the new one
    // is added at the end. If two calls of a reply each made a picture, only the second is sent.
    if (reply.screenshot) {
        QJsonArray kept;
        for (const QJsonValue& message : std::as_const(state.modelMessages)) {
            if (!isViewportMessage(message))
                kept.append(message);
        }
        // The caption has to stay the first part, as isViewportMessage() looks no further than
        // that.
        const QJsonArray parts{
            QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), viewportCaption}},
            QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                        {QStringLiteral("image_url"), QJsonObject{{QStringLiteral("url"), *reply.screenshot}}}},
        };
        kept.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), parts}});
        state.modelMessages = kept;
    }
    // A failure outweighs a passed check: a failed call followed by a passing test still gives 3.
    // Without a failure a passed check gives 1, and the rest gives 0.
    if (reply.callFailed)
        state.settledWeight = 3;
    else if (reply.commandPassed)
        state.settledWeight = 1;
    else
        state.settledWeight = 0;
    state.lightFollowUp = reply.lightFollowUp;
}

// A hook added to the record is added to unset() too.
static_assert(sizeof(AgentToolCallPhase::Hooks)
              == 2 * sizeof(std::shared_ptr<AutoVerifier>) + 4 * sizeof(std::function<void()>) + sizeof(UIAutomationLock*));

// Returns the names of the hooks that were not given, in the order of the checks below. The lock
// is not among them, since lock() falls back to the shared one.
QStringList AgentToolCallPhase::Hooks::unset() const
{
    QStringList names;
    const auto check = [&names](bool given, const char* name) {
        if (!given)
            names.append(QString::fromLatin1(name));
    };
    check(bool(verifier), "verifier");
    check(bool(review), "review");
    check(bool(panelSession), "panelSession");
    check(bool(browserURL), "browserURL");
    check(bool(refreshFrame), "refreshFrame");
    check(bool(initialVisual), "initialVisual");
    return names;
}
