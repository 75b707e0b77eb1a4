/*
 * Turns the state of a turn into one model request, and the outcome of that request into the next
 * step. run() settles budget and switches, has a plan made from roundInputs(), writes the system
 * message and awaits request(), which streams into the session and brings back a reply or a
 * captured exception. The helpers read the shared m_state as it stands, so they must run after the
 * round count and toolsWithheld are settled. A failed request goes to the intake when a fence can
 * be saved or the turn was cancelled or steered, otherwise to the tool phase, which picks another
 * round or the end.
 */
#include "agent/AgentTurnRound.h"

#include "agent/AgentTexts.h"
#include "agent/SystemPrompt.h"
#include "agent/ToolCallPhase.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "commands/RunLoopHeuristics.h"
#include "mcp/MCPParameterSchema.h"
#include "provider/ConnectionError.h"
#include "provider/ModelNaming.h"
#include "store/IntegrityRecorder.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolHost.h"
#include "trace/ConversationSession.h"
#include "trace/GatewayFileRecovery.h"
#include "trace/InlineThinkParser.h"

#include <QJsonArray>

namespace {

// Weights 3 and 1 are the two ends; 0, 2 and whatever else comes in fall to automatic, so an
// unexpected settled weight cannot fail here.
ReasoningEffort effortFor(int weight)
{
    switch (weight) {
    case 3:
        return ReasoningEffort::high;
    case 1:
        return ReasoningEffort::low;
    default:
        return ReasoningEffort::automatic;
    }
}

// Empty parts are left out, so the blank line appears just between two real texts: "A" with ""
// gives "A", not "A" and a trailing gap.
QString joinReasoning(const QString& earlier, const QString& text)
{
    QStringList parts;
    if (!earlier.isEmpty())
        parts.append(earlier);
    if (!text.isEmpty())
        parts.append(text);
    return parts.join(QStringLiteral("\n\n"));
}

}  // namespace

// The members are references into the scope, so the scope must outlive this object. m_intake is
// built on the same scope, which is how its changes to the state are seen here without being
// passed back.
AgentTurnRound::AgentTurnRound(AgentTurnScope& turn)
    : m_turn(turn), m_workspace(turn.workspace), m_dispatcher(turn.dispatcher), m_phase(turn.phase),
      m_services(turn.services), m_recentFailures(turn.recentFailures), m_request(turn.request),
      m_context(turn.context), m_state(turn.state), m_intake(turn)
{
}

// Copies the state into plain values, so the planner's result depends on this moment: a grant or
// toolsWithheld changed afterwards does not reach a plan already made.
RoundInputs AgentTurnRound::roundInputs(bool toolsOn, bool browserOn) const
{
    RoundInputs in;
    in.toolsOn = toolsOn;
    in.browserOn = browserOn;
    in.turnToolsGrant = m_state.turnToolsGrant;
    in.turnBrowserGrant = m_state.turnBrowserGrant;
    in.isArtifact = m_state.isArtifact;
    in.isLookup = m_state.isLookup;
    in.isConversation = m_state.isConversation;
    in.focused = m_state.focused;
    in.hasResumeDraft = m_state.resumeDraft.has_value();
    in.repairing = m_state.repairing();
    in.repairToolsOnly = m_state.repairToolsOnly;
    in.toolsWithheld = m_state.toolsWithheld;
    in.hasWorkingDirectory = m_state.toolTurn.directory.has_value();
    in.chromePanel = m_request.chromeSession.has_value();
    // With an empty window lastWindowText keeps its default, as last() must not be called on an
    // empty list.
    if (!m_state.window.isEmpty())
        in.lastWindowText = m_state.window.last().editableText();
    in.fenceExcluded = m_state.fenceExcluded;
    in.fileToolsNudged = m_state.fileToolsNudged;
    const APIConnection& connection = m_request.choice.connection;
    // Three conditions together: no CLI engine, a provider of kind other, and "gemini" in the
    // normalized model name. The match is case-sensitive, so it relies on how normalizedModel()
    // spells the name.
    in.geminiGateway = !connection.cliEngine() && connection.chatProvider() == ChatProvider::other
        && m_request.choice.normalizedModel().contains(QStringLiteral("gemini"));
    return in;
}

// Picks a weight first and then lets special cases return before it is used, so the order of the
// returns matters as much as the weight.
ReasoningPreferences AgentTurnRound::preferencesFor(const RoundPlan& plan) const
{
    // The first fitting branch wins. A round outside agent mode gets 1 even with a draft to
    // resume; a complex agent turn without a settledWeight gets 3, thus high; an ordinary agent
    // turn gets 0, thus automatic.
    int weight = 0;
    if (plan.mode != RoundMode::agent || m_state.toolsWithheld)
        weight = 1;
    else if (m_state.resumeDraft)
        weight = 3;
    else if (m_state.weight == TurnComplexity::complexTask || m_state.longToolBudget)
        weight = m_state.settledWeight.value_or(3);
    else
        weight = (m_turn.quickInspection() || m_state.lightFollowUp) ? 1 : 0;

    const ModelChoice& choice = m_request.choice;
    ReasoningPreferences plain;
    // Just fastMode is carried over from the request, so results built on plain ignore an effort
    // the user picked.
    plain.fastMode = m_request.preferences.fastMode;
    const ReasoningPreferences light = choice.automaticPreferences(plain, ReasoningEffort::low);
    // Retrying after a blank reply drops the weighing, but an effort set explicitly in the request
    // is still honoured further down.
    if (m_state.blankReplyRetry && m_request.preferences.effort == ReasoningEffort::automatic)
        return plain;
    if (m_state.toolsWithheld)
        return light;
    const ChatProvider provider = choice.connection.chatProvider();
    // From the second round on, a light follow-up is lowered for these two provider kinds, unless
    // the turn is complex, has the long budget or resumes a draft. The selectedAutomatically check
    // keeps light from being used where automaticPreferences() did not mark it as its own choice.
    if (m_state.round >= 2 && m_state.lightFollowUp && m_state.weight != TurnComplexity::complexTask
        && !m_state.longToolBudget && !m_state.resumeDraft
        && (provider == ChatProvider::siliconFlow || provider == ChatProvider::other)
        && light.selectedAutomatically.value_or(false))
        return light;
    return choice.automaticPreferences(m_request.preferences, effortFor(weight));
}

// Built once and kept in the state, so a later change of directory, roots or browser switch does
// not show in the prompt until systemPromptCache is emptied.
QString AgentTurnRound::basePrompt()
{
    if (!m_state.systemPromptCache) {
        systemprompt::BaseInputs inputs;
        inputs.direct = m_state.prompts.direct;
        inputs.mode = m_request.mode;
        inputs.directory = m_state.toolTurn.directory;
        inputs.sourceFolders = m_state.toolTurn.roots;
        inputs.chromeConfigured = m_request.useBrowser && m_workspace.browserEnabled()
            && m_dispatcher.host().chromeManifestInstalled();
        inputs.chromePanel = m_request.chromeSession.has_value();
        m_state.systemPromptCache = systemprompt::base(inputs);
    }
    return *m_state.systemPromptCache;
}

QCoro::Task<AgentTurnNext> AgentTurnRound::run()
{
    WorkspaceSessions& sessions = m_workspace.sessions();

    // Steering intake, then the round count and the budget.
    if (m_turn.steersPending())
        co_await m_intake.takeSteering();
    // Counted after the steering intake, because takeSteering() sets values back to their start
    // and the budget below has to be judged on what results.
    m_state.round += 1;
    sessions.of(m_context).setModelRounds(m_state.round);
    // Outside a repair, tools stay through round 20, or 36 with the long budget, and are withheld
    // from round 21 or 37 on. A repair asks nextRepairRound() instead of looking at the count.
    if (m_state.repairing())
        m_state.toolsWithheld = m_state.nextRepairRound();
    else
        m_state.toolsWithheld = m_state.round > (m_state.longToolBudget ? 36 : 20);
    // Goes into the kept message list, so it stays for later requests, and each further withheld
    // round adds another copy.
    if (m_state.toolsWithheld)
        m_turn.appendSystem(agenttext::roundLimit);

    // Live state of the round.
    sessions.of(m_context).clearPendingDrafts();
    // Starts from the reasoning of earlier rounds, so what is already on display does not vanish
    // when a new request begins.
    sessions.of(m_context).setLiveReasoning(m_state.turnReasoning);
    sessions.of(m_context).setLastTextTokenAt(std::nullopt);
    const QString shownName = modelnaming::displayName(m_request.choice);
    if (m_state.repairing())
        sessions.of(m_context).setActivity(QStringLiteral("正在由 ") + shownName + QStringLiteral(" 根据把关意见自动返修…"));
    else if (m_state.round == 1)
        sessions.of(m_context).setActivity(QStringLiteral("等待回复"));
    else
        sessions.of(m_context).setActivity(QStringLiteral("正在整理工具结果"));
    sessions.of(m_context).setStreamingText(QString());

    // Switches, mode, system message and tools.
    const bool toolsOn = (m_request.useTools && m_workspace.toolsEnabled()) || m_state.turnToolsGrant;
    // As with toolsOn, both the request and the workspace must allow it, yet a grant given for
    // this turn is enough by itself.
    const bool browserOn = (m_request.useBrowser && m_workspace.browserEnabled()) || m_state.turnBrowserGrant;
    const RoundInputs inputs = roundInputs(toolsOn, browserOn);
    // The mode is needed before the full plan, since it decides which tool definitions are
    // gathered; the plan is later made from these same inputs.
    const RoundMode mode = roundplan::mode(inputs);
    if (mode == RoundMode::agent) {
        // Fetched at most once while the state holds a value, as later agent rounds find it there.
        // The agent's system message is written here rather than in the switch below because it
        // depends on this awaited result.
        if (!m_state.environmentSnapshot && m_services.environmentSnapshot)
            m_state.environmentSnapshot = co_await m_services.environmentSnapshot();
        m_turn.systemMessage(systemprompt::agent(basePrompt(), m_state.environmentSnapshot));
    }

    RoundToolSources sources;
    const bool standaloneOrAgent = mode == RoundMode::artifact || mode == RoundMode::agent;
    // A browser grant opens the list even with tools off. In lookup and direct mode appTools stays
    // unset.
    if (standaloneOrAgent && (toolsOn || m_state.turnBrowserGrant)) {
        ToolListRequest list;
        list.allowArtifactRename = m_state.allowArtifactRename;
        list.includeBrowser = browserOn;
        list.includeDesktop = mode == RoundMode::agent && m_turn.includeDesktop();
        list.directory = m_state.toolTurn.directory;
        list.includeMCP = m_turn.mcpWanted();
        const QList<QJsonObject> forAgent = m_dispatcher.toolDefinitions(list);
        // The same request is reused for the second list with two fields changed, so fields set
        // above apply to both. The lambda then holds both lists by value and merely chooses.
        list.standaloneArtifact = true;
        list.includeDesktop = false;
        const QList<QJsonObject> forArtifact = m_dispatcher.toolDefinitions(list);
        sources.appTools = [forAgent, forArtifact](bool standalone) { return standalone ? forArtifact : forAgent; };
    }
    // A client given with the request goes before the shared service; with neither, webLookup
    // keeps its default.
    const std::shared_ptr<WebLookupTools> lookup = m_request.lookupClient ? m_request.lookupClient : m_services.lookup;
    if (lookup)
        sources.webLookup = lookup->definitions();
    if (m_state.resumeDraft && m_state.resumeDraft->canAppend())
        sources.draftDefinition = m_state.resumeDraft->definition();
    sources.gatewayFileTools = GatewayFileRecovery::tools();
    const ToolDispatcher& dispatcher = m_dispatcher;
    // The dispatcher's own form of a tool is preferred, and the general conversion with normalized
    // parameters is used just when gatewayForm() returns nothing.
    sources.compatible = [&dispatcher](const QJsonObject& tool) {
        if (std::optional<QJsonObject> kept = dispatcher.gatewayForm(tool))
            return *kept;
        return GatewayFileRecovery::compatible(tool, [](const QJsonObject& parameters) {
            return MCPParameterSchema::normalized(parameters, true);
        });
    };
    AgentRound current{m_workspace, m_context, m_dispatcher, m_request, m_state, roundplan::plan(inputs, sources),
                       toolsOn, browserOn, {}, std::nullopt, {}, &m_recentFailures};
    // Refers into current, so current must stay alive as long as plan is read, including across
    // the awaits below.
    const RoundPlan& plan = current.plan;

    switch (plan.mode) {
    case RoundMode::artifact:
        m_turn.systemMessage(plan.fence ? m_state.prompts.artifactFence : m_state.prompts.artifactTools);
        break;
    case RoundMode::lookup:
        m_turn.systemMessage(m_state.prompts.lookup);
        break;
    case RoundMode::direct:
        m_turn.systemMessage(m_state.prompts.direct);
        break;
    case RoundMode::agent:
        break;
    }
    // Remembered in the state, so roundInputs() tells the planner about it from the next round on.
    if (plan.fence)
        m_state.fenceExcluded = true;
    sessions.of(m_context).setModelReplyUsesTools(!plan.requestTools.isEmpty());

    // Labels of the first request.
    if (m_state.round == 1) {
        if (const auto run = m_turn.currentRun()) {
            QString kind;
            if (plan.mode == RoundMode::lookup)
                kind = QStringLiteral("实时信息查询");
            else if (plan.mode == RoundMode::artifact)
                kind = QStringLiteral("单文件创作");
            else
                kind = plan.offered.isEmpty() ? QStringLiteral("直接回复") : QStringLiteral("工具辅助");
            const QStringList labels{QStringLiteral("请求方式 · ") + kind, QStringLiteral("请求模型 · ") + shownName};
            m_workspace.modifyHistory([&](History& history) {
                // The run is looked up again inside the change, and nothing is written if the
                // history no longer holds it.
                if (Run* stored = history.run(*run))
                    stored->extras().thinkingMilestones = labels;
            });
        }
    }

    current.preferences = preferencesFor(plan);
    // A working copy: from round 5 on stale tool outputs are compacted in it, while the state
    // keeps its own list untouched. A round without tools sends the list uncompacted.
    QJsonArray messages = m_state.modelMessages;
    if (!m_state.toolsWithheld && m_state.round > 4)
        RunLoopHeuristics::compactStaleToolOutputs(messages);
    // Makes onText drop streamed text outside a fence round while something is still unsettled,
    // such as a failed tool or an unsent draft. The full reply still comes back from request(). A
    // withheld round is never quiet.
    const bool quiet = !m_state.toolsWithheld
        && (!m_state.tools.receipts.failures.isEmpty() || m_state.accessGrantUnused
            || m_state.tools.fileAccess.hasPending() || m_state.completionNudgeSent || m_state.resumeDraft);
    if (m_state.resumeDraft)
        sessions.of(m_context).setActivity(QStringLiteral("正在恢复 ") + m_state.resumeDraft->preview.fileName);

    // The failure travels as a pointer because handling it needs co_await, which C++ does not
    // allow inside a catch block.
    std::exception_ptr failure;
    QJsonObject reply = co_await request(current, messages, quiet, failure);
    // Staged stream changes are flushed before the outcome is handled, and a pause is waited out
    // first, for failures as well as replies.
    sessions.of(m_context).flushStreamFrame(true);
    co_await sessions.waitForResume(m_context);

    bool fromBrokenFence = false;
    if (failure) {
        bool interrupted = false;
        // Rethrown just to read its type. Other exceptions leave interrupted false and remain in
        // failure for the tool phase.
        try {
            std::rethrow_exception(failure);
        } catch (const ConnectionError& error) {
            interrupted = error.isInterruptedStream() || error.isTimeout();
        } catch (...) {
        }
        const bool cancelled = m_context.isCancelled();
        const auto fence = m_context.session ? m_context.session->drafts.directArtifactFence : std::nullopt;
        // A broken stream counts as a reply if it was a fence round and the fence kept by onText
        // is ready to save. The reply is emptied, and the flag tells the intake to use the fence.
        if (plan.fence && interrupted && !cancelled && !m_turn.steersPending() && fence && fence->readyToSave()) {
            fromBrokenFence = true;
            reply = QJsonObject();
        } else if (!cancelled && !m_turn.steersPending()) {
            if (m_context.session)
                m_context.session->modelRequest.token.reset();
            const ToolPhaseOutcome outcome = co_await m_phase.onRequestFailure(current, failure);
            // Ending the turn is signalled by throwing; the other outcomes ask for a new round.
            // The failed request has already been counted in round by then.
            if (outcome.kind == ToolPhaseOutcome::Kind::endTurn)
                throw WorkspaceError(outcome.text);
            co_return Next::round;
        }
    }
    // Also reached after a failure when the turn was cancelled or steering is pending; the reply
    // is then an empty object and the exception is not passed on.
    co_return co_await m_intake.takeReply(current, reply, fromBrokenFence);
}

// Exceptions from the model call are never thrown to the caller: they land in failure and the
// returned object is empty, so the caller must check failure first.
QCoro::Task<QJsonObject> AgentTurnRound::request(AgentRound& round, QJsonArray messages, bool quiet,
                                                 std::exception_ptr& failure)
{
    // A pointer, so that the [=] callbacks copy the address and not the object. The locals below
    // serve the same end: callbacks hold their own context, token, reasoning and draft and do not
    // capture this.
    WorkspaceSessions* sessions = &m_workspace.sessions();
    const RunContext context = m_context;
    // Published on the session and checked at the start of the stream callbacks, so events that
    // arrive after cancellation no longer touch the display.
    const CancellationToken token = m_context.cancellation.child();
    if (m_context.session)
        m_context.session->modelRequest.token = token;

    const bool fence = round.plan.fence;
    const QString earlier = m_state.turnReasoning;
    const std::optional<InterruptedFileDraft> draft = m_state.resumeDraft;
    ConversationSession* session = m_context.session;
    // Prefers the staged frame over the shown one. Two events between flushes thus add up;
    // starting from runFrame() each time would lose the first.
    auto frameNow = [sessions, context, session]() {
        if (session && session->staging.staged)
            return *session->staging.staged;
        return sessions->of(context).runFrame();
    };

    TurnCallbacks callbacks;
    callbacks.onProgress = [=](const ReplyProgress& progress) {
        if (token.isCancelled())
            return;
        StreamFrame frame = frameNow();
        bool withdraw = false;
        if (const auto* narration = progress.as<ReplyProgress::Narration>()) {
            // In a fence round onText writes the visible prose, so narration is ignored there.
            if (fence)
                return;
            frame.liveNote = narration->text;
            // Keeps the label of a tool call that is already being prepared.
            if (!frame.toolProgress)
                frame.activity.clear();
        } else if (const auto* reasoning = progress.as<ReplyProgress::Reasoning>()) {
            // Replaces the live text as a whole, so the event must carry all the reasoning of this
            // request so far, not just the newest piece.
            frame.liveReasoning = joinReasoning(earlier, reasoning->text);
            frame.reasoningFences.consume(frame.liveReasoning);
        } else if (const auto* call = progress.as<ReplyProgress::PreparingCall>()) {
            // Read before selectPreviewCall(), which is handed the same call and frame. It is true
            // when the call already on preview announces itself again.
            withdraw = session && session->drafts.previewCallID == call->id && frame.preparingCodePreview.has_value();
            sessions->of(context).selectPreviewCall(call->id, call->name, frame);
        } else if (const auto* preparing = progress.as<ReplyProgress::Preparing>()) {
            frame.toolProgress = progress;
            frame.activity = ReplyProgress::toolLabel(preparing->name, true);
        } else if (const auto* target = progress.as<ReplyProgress::PreparingTarget>()) {
            frame.preparingToolTarget = target->target;
        } else if (const auto* code = progress.as<ReplyProgress::PreparingCode>()) {
            // A code event does not name its tool here, so the name comes from the Preparing event
            // kept in toolProgress.
            const auto* current = frame.toolProgress ? frame.toolProgress->as<ReplyProgress::Preparing>() : nullptr;
            if (current && current->name == u"continue_file_draft") {
                if (!draft)
                    return;
                // Without a path the new piece is shown alone. With the draft's own path it is
                // joined to the draft and the joined preview is shown; another path, or a join
                // that yields nothing, clears the preview.
                if (!code->preview.filePath) {
                    frame.preparingCodePreview = code->preview;
                } else if (draft->preview.filePath && *code->preview.filePath == *draft->preview.filePath) {
                    const auto extended = sessions->of(context).appendToResumingDraft(code->preview.content.toString(),
                                                                          code->preview.isTruncated.value_or(false));
                    if (extended)
                        frame.preparingCodePreview = extended->preview;
                    else
                        frame.preparingCodePreview.reset();
                } else {
                    frame.preparingCodePreview.reset();
                }
            } else {
                frame.preparingCodePreview = code->preview;
            }
        }
        sessions->of(context).stageStreamFrame(frame, withdraw);
    };
    callbacks.onText = [=](const QString& text) {
        if (token.isCancelled())
            return;
        StreamFrame frame = frameNow();
        if (!fence) {
            if (quiet)
                return;
            frame.streamingText = text;
            frame.textFences.consume(text);
            frame.lastTextTokenAt = Timestamp::now();
            sessions->of(context).stageStreamFrame(frame, false);
            return;
        }
        // Inline thinking is split off first, so a fence is searched for in the answer alone and
        // thoughts do not show up as prose.
        const InlineThinkParser::Result split = InlineThinkParser::splitStreaming(text);
        if (split.thought) {
            frame.liveReasoning = joinReasoning(earlier, *split.thought);
            frame.reasoningFences.consume(frame.liveReasoning);
        }
        const auto found = StreamingArtifactFence::from(split.answer);
        frame.streamingText = found ? found->prose : StreamingArtifactFence::intro(split.answer);
        frame.textFences.consume(frame.streamingText);
        frame.lastTextTokenAt = Timestamp::now();
        // Until there is code, or when the file name counts as sensitive, the kept fence and its
        // preview are cleared. run() then finds no fence to save if the stream breaks.
        if (found && !found->code.isEmpty() && !OperationCodePreview::isSensitivePath(found->fileName)) {
            sessions->of(context).setDirectArtifactFence(*found);
            // Progress is measured in UTF-8 bytes, not characters: "正在" counts as 6.
            frame.toolProgress = ReplyProgress::preparing(QStringLiteral("save_text"), found->code.toUtf8().size());
            frame.preparingToolTarget = found->fileName;
            frame.activity = QStringLiteral("正在编写 ") + found->fileName;
            frame.preparingCodePreview = OperationCodePreview::makeWrite(found->fileName, found->fileName, found->code);
        } else {
            sessions->of(context).setDirectArtifactFence(std::nullopt);
            frame.toolProgress.reset();
            frame.preparingCodePreview.reset();
            frame.preparingToolTarget.reset();
        }
        sessions->of(context).stageStreamFrame(frame, false);
    };
    // A negative status means there is no HTTP code to show: -1 gives the connection wording, 502
    // gives "HTTP 502". The note is launched without waiting, as this callback is no coroutine.
    callbacks.onGatewayRetry = [=](int status, int retry) {
        if (token.isCancelled())
            return;
        const QString head = status < 0 ? QStringLiteral("模型网关连接波动")
                                        : QStringLiteral("模型网关返回 HTTP ") + QString::number(status);
        async::launch(sessions->recordRecoveryNote(
                          context, head + QStringLiteral("，正在进行第 ") + QString::number(retry) + QStringLiteral(" 次重试")),
                      {});
    };
    callbacks.onServiceSilent = [=](int minutes) {
        if (token.isCancelled())
            return;
        async::launch(sessions->recordRecoveryNote(
                          context, QStringLiteral("模型服务已 ") + QString::number(minutes)
                                       + QStringLiteral(" 分钟没有发送任何内容，仍在等待回复")),
                      {});
    };
    // Lets the model call itself hold during a pause, in addition to the wait in run() after it
    // returns.
    callbacks.waitForResume = [sessions, context]() { return sessions->waitForResume(context); };
    callbacks.audit = integrityrecorder::audit(context);

    ModelTurn turn;
    turn.connection = m_request.choice.connection;
    turn.key = m_request.key;
    turn.model = m_request.choice.model;
    turn.messages = messages;
    for (const QJsonObject& definition : round.plan.requestTools)
        turn.tools.append(definition);
    turn.preferences = round.preferences;

    QJsonObject reply;
    try {
        // Inside the try, so a turn cancelled beforehand takes the same failure path and no
        // request is sent.
        token.throwIfCancelled();
        if (m_services.complete)
            reply = co_await m_services.complete(turn, callbacks, token, m_request.modelSession);
        else
            reply = co_await ModelAPI::complete(turn, callbacks, token, m_request.modelSession);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return reply;
}
