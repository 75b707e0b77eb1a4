#include "agent/AgentTurnIntake.h"

#include "agent/AgentTexts.h"
#include "agent/ToolCallPhase.h"
#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "commands/RunLoopHeuristics.h"
#include "commands/WorkspaceStudio.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolHost.h"
#include "trace/ConversationContinuity.h"
#include "trace/ConversationSession.h"
#include "trace/GatewayFileRecovery.h"
#include "trace/InlineThinkParser.h"

#include <QJsonArray>

namespace {

QJsonObject userEntry(const QJsonValue& content)
{
    return QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}};
}

const IcuRegex& fileToolsClaim()
{
    static const IcuRegex pattern(agenttext::fileToolsClaim);
    return pattern;
}

const IcuRegex& desktopWords()
{
    static const IcuRegex pattern(agenttext::desktopWords);
    return pattern;
}

}  // namespace

AgentTurnIntake::AgentTurnIntake(AgentTurnScope& turn)
    : m_turn(turn), m_workspace(turn.workspace), m_dispatcher(turn.dispatcher), m_phase(turn.phase),
      m_services(turn.services), m_recentFailures(turn.recentFailures), m_request(turn.request),
      m_context(turn.context), m_state(turn.state), m_fence(turn)
{
}

// --- steering ----------------------------------------------------------------

QCoro::Task<> AgentTurnIntake::takeSteering()
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    bool first = true;
    while (m_turn.steersPending()) {
        if (!first)
            m_context.cancellation.throwIfCancelled();
        first = false;
        m_state.redirect();
        workspacestudio::setCollaborating(m_workspace, false, m_request.conversation);
        m_state.resumeDraft.reset();
        if (const auto run = m_turn.currentRun()) {
            m_workspace.modifyHistory([&](History& history) {
                if (Run* stored = history.run(*run); stored && stored->unfinishedFile())
                    stored->extras().unfinishedFile.reset();
            });
        }
        m_state.tools = ToolPhaseState();

        QList<Message> steers;
        for (const QJsonObject& record : m_context.session->steering.take())
            steers.append(Message::fromJson(record));
        const Message* last = &steers.last();
        m_state.weight = m_turn.classify(last);
        const bool rulesPending = m_state.focused || m_state.isConversation || m_state.isLookup || m_state.isArtifact;
        const QList<Message> before = m_state.window;
        if (steers.size() == 1) {
            m_state.isArtifact = m_turn.isArtifact(last);
            m_state.isLookup = m_turn.isLookup(last, before);
        } else {
            m_state.isArtifact = false;
            m_state.isLookup = false;
        }
        m_state.window = before.mid(std::max<qsizetype>(0, before.size() - 20)) + steers;
        m_state.isConversation = steers.size() == 1 && m_turn.isConversation(last);

        bool asksDesktop = false;
        bool resetsTopic = false;
        bool revises = false;
        for (const Message& message : steers) {
            const QString text = message.editableText();
            asksDesktop = asksDesktop || desktopWords().contains(text.toLower());
            resetsTopic = resetsTopic || ConversationContinuity::resetsTopic(text);
            revises = revises || ConversationContinuity::revises(text);
        }
        if (asksDesktop && !m_turn.includeDesktop())
            m_state.includeDesktop = true;

        // The earlier-context part at historyStart.
        auto removeNote = [this] {
            if (m_state.earlierNoteShown)
                m_state.modelMessages.removeAt(m_state.historyStart);
            m_state.earlierNoteShown = false;
        };
        auto insertNote = [this](bool includeRequests) {
            if (const auto note = m_turn.earlierContext(includeRequests)) {
                m_state.modelMessages.insert(m_state.historyStart, *note);
                m_state.earlierNoteShown = true;
            }
        };
        if (rulesPending) {
            m_state.focused = false;
            removeNote();
            if (!m_state.useRecent) {
                const QList<Message> older
                    = m_turn.setUpWindow.mid(0, std::max<qsizetype>(0, m_turn.setUpWindow.size() - 1));
                for (qsizetype i = older.size() - 1; i >= 0; --i)
                    if (AgentTurnScope::sentToModel(older.at(i)))
                        m_state.modelMessages.insert(m_state.historyStart, m_turn.entry(older.at(i)));
            }
            m_state.useRecent = true;
            if (!resetsTopic)
                insertNote(!revises);
        } else if (m_state.earlierNoteShown && (resetsTopic || revises)) {
            removeNote();
            if (!resetsTopic)
                insertNote(false);
        }

        const bool plain = !m_request.useTools || m_state.isArtifact || m_state.isLookup || m_state.isConversation;
        for (qsizetype i = 0; i < steers.size(); ++i) {
            const Message& message = steers.at(i);
            if (!plain) {
                try {
                    const auto text = co_await m_turn.loadInstructions(message.text, i == 0 && rulesPending);
                    if (text)
                        m_state.modelMessages.append(userEntry(*text));
                } catch (const TurnRedirected&) {
                }
            }
            m_state.modelMessages.append(userEntry(m_turn.content(message)));
            m_state.admittedURLs += RunLoopHeuristics::webURLs(message.text);
        }
        sessions.of(m_context).setLiveNote(QString());
    }
    m_state.resetForSteering();
}

// --- reply intake -------------------------------------------------------------

QCoro::Task<AgentTurnNext> AgentTurnIntake::takeReply(AgentRound& round, QJsonObject reply, bool fromBrokenFence)
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    if (m_context.session)
        m_context.session->modelRequest.token.reset();
    sessions.of(m_context).clearPendingDrafts();
    sessions.of(m_context).setStreamingText(QString());
    sessions.of(m_context).setLastTextTokenAt(std::nullopt);
    m_context.cancellation.throwIfCancelled();
    if (m_turn.steersPending())
        co_return Next::round;

    if (const auto notice = round.preferences.serviceNotice(reply)) {
        m_dispatcher.host().updateRun(m_context, runstatus::running, *notice);
        m_workspace.setNotice(*notice);
    }

    round.reply = reply;
    QJsonArray toolCalls;
    if (!m_state.toolsWithheld)
        toolCalls = reply.value(QStringLiteral("tool_calls")).toArray();
    const QString content = reply.value(QStringLiteral("content")).toString();
    const InlineThinkParser::Result split = InlineThinkParser::split(content);
    const QString answer = split.answer;

    QString reasoning = reply.value(QStringLiteral("reasoning_content")).toString().trimmed();
    if (split.thought && !reasoning.endsWith(*split.thought))
        reasoning = reasoning + (reasoning.isEmpty() ? QString() : QStringLiteral("\n\n")) + *split.thought;
    if (!reasoning.isEmpty()) {
        if (const auto run = m_turn.currentRun(); run && m_workspace.history().run(*run)) {
            m_workspace.modifyHistory([&](History& history) { history.run(*run)->retainThought(reasoning); });
            QStringList parts;
            if (!m_state.turnReasoning.isEmpty())
                parts.append(m_state.turnReasoning);
            parts.append(reasoning);
            m_state.turnReasoning = parts.join(QStringLiteral("\n\n"));
            sessions.of(m_context).setLiveReasoning(m_state.turnReasoning);
        }
    }

    if (toolCalls.isEmpty() && !fromBrokenFence && content.trimmed().isEmpty()) {
        if (m_state.blankReplyNudged)
            throw WorkspaceError(agenttext::blankReply);
        const Run* running = sessions.of(m_context).running();
        const bool afterTools = m_state.allowArtifactRename
            || (running && running->operations && !running->operations->isEmpty());
        m_turn.appendSystem(afterTools ? agenttext::blankNudgeAfterTools : agenttext::blankNudge);
        m_state.blankReplyNudged = true;
        m_state.blankReplyRetry = true;
        co_return Next::round;
    }
    m_state.blankReplyRetry = false;
    m_recentFailures.remove(m_request.conversation);

    if (!toolCalls.isEmpty()) {
        if (m_services.stageTitle) {
            round.stageNote = m_services.stageTitle(content);
            if (!round.stageNote)
                round.stageNote = m_services.stageTitle(reply.value(QStringLiteral("note")).toString());
            if (!round.stageNote)
                round.stageNote = m_services.stageTitle(sessions.of(m_context).liveNote());
        }
        if (!content.trimmed().isEmpty())
            sessions.of(m_context).setLiveNote(content);
        sessions.of(m_context).setLiveReasoning(reasoning);
        if (round.plan.mode == RoundMode::direct)
            throw WorkspaceError(agenttext::noDisplayableAnswer);

        QJsonObject assistant{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("tool_calls"), reply.value(QStringLiteral("tool_calls"))}};
        assistant.insert(QStringLiteral("content"), content.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(content));
        if (reply.value(QStringLiteral("reasoning_content")).isString())
            assistant.insert(QStringLiteral("reasoning_content"), reply.value(QStringLiteral("reasoning_content")));
        if (reply.value(QStringLiteral("nativeResponseOutput")).isArray())
            assistant.insert(QStringLiteral("nativeResponseOutput"), reply.value(QStringLiteral("nativeResponseOutput")));
        m_state.modelMessages.append(assistant);
        if (toolCalls.size() > 12)
            throw WorkspaceError(agenttext::tooManyCalls);

        m_state.allowArtifactRename = true;
        ToolPhaseOutcome outcome;
        try {
            outcome = co_await m_phase.run(round, reply);
        } catch (const TurnRedirected&) {
            outcome.kind = ToolPhaseOutcome::Kind::redirected;
        }
        if (outcome.kind == ToolPhaseOutcome::Kind::endTurn)
            throw WorkspaceError(outcome.text);
        m_state.blankReplyNudged = false;
        if (round.plan.fence)
            m_state.fenceNudged = true;
        co_return Next::round;
    }

    const bool chrome = m_request.chromeSession.has_value();
    const bool offersWrite = std::any_of(round.plan.offered.begin(), round.plan.offered.end(), [](const QJsonObject& d) {
        return roundplan::functionName(d) == u"write_text_file";
    });
    if (!m_state.toolsWithheld && !chrome && !round.plan.requestTools.isEmpty() && round.toolsOn
        && !m_state.settledWeight && round.plan.mode != RoundMode::lookup && !m_state.fileToolsNudged
        && fileToolsClaim().contains(answer) && offersWrite) {
        m_turn.appendSystem(agenttext::fileToolsNudge);
        m_state.fileToolsNudged = true;
        m_state.blankReplyNudged = false;
        co_return Next::round;
    }

    if (!m_state.settledWeight && !m_state.toolsWithheld && round.toolsOn && !chrome
        && round.plan.mode != RoundMode::lookup && !m_state.window.isEmpty()) {
        const auto fence = StreamingArtifactFence::from(answer);
        if (fence && fence->readyToSave()) {
            QStringList delivered;
            for (const OutputFile& file : m_workspace.history().files)
                if (file.conversation == m_request.conversation && !file.inheritedDelivery.value_or(false))
                    delivered.append(file.url.localPath());
            const Message& last = m_state.window.last();
            const auto target = GatewayFileRecovery::target(*fence, last.editableText(),
                                                            last.attachedDocuments().value_or(QStringList()),
                                                            m_state.fileToolsNudged, delivered);
            if (target) {
                const QString text = co_await m_fence.recover(round, *fence, *target);
                co_return co_await deliver(round, text, reply);
            }
        }
    }

    if (round.plan.fence) {
        std::optional<StreamingArtifactFence> fence;
        if (fromBrokenFence && m_context.session)
            fence = m_context.session->drafts.directArtifactFence;
        else
            fence = StreamingArtifactFence::from(answer);
        if (fence && fence->readyToSave()) {
            const std::optional<QString> text = co_await m_fence.save(round, *fence);
            if (!text)
                co_return Next::round;
            co_return co_await deliver(round, *text, reply);
        }
        if (m_state.round == 1 && !m_state.fenceNudged && round.toolsOn) {
            m_turn.appendSystem(agenttext::fenceNudge);
            m_state.fenceNudged = true;
            m_state.blankReplyNudged = false;
            co_return Next::round;
        }
        throw WorkspaceError(agenttext::noCompleteFence);
    }

    co_return co_await deliver(round, answer, reply);
}

QCoro::Task<AgentTurnNext> AgentTurnIntake::deliver(AgentRound& round, QString answer, QJsonObject reply)
{
    const DeliveryDecision decision = co_await m_phase.checkDelivery(round, answer, reply);
    // A steering message that came in during the checks is taken at the next round.
    if (m_turn.steersPending())
        co_return Next::round;
    switch (decision.kind) {
    case DeliveryDecision::Kind::nextRound:
        co_return Next::round;
    case DeliveryDecision::Kind::endTurn:
        throw WorkspaceError(decision.text);
    case DeliveryDecision::Kind::deliver:
        break;
    }
    commit(decision.text, reply);
    co_return Next::delivered;
}

void AgentTurnIntake::commit(const QString& answer, const QJsonObject& reply)
{
    Message message = Message::make(false, answer);
    message.model = m_request.choice.model;
    const QJsonValue reasoning = reply.value(QStringLiteral("reasoning_content"));
    if (m_request.choice.connection.chatProvider() == ChatProvider::deepSeek && reasoning.isString())
        message.extras().deepSeekReasoning
            = DeepSeekReplyContext(m_request.choice.connection.id, m_request.choice.model, reasoning.toString());
    m_workspace.append(message, m_request.conversation, m_context);
}
