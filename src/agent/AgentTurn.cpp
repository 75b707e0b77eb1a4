#include "agent/AgentTurn.h"

#include "agent/AgentTexts.h"
#include "agent/SystemPrompt.h"
#include "agent/ToolCallPhase.h"
#include "base/Errors.h"
#include "commands/RunLoopHeuristics.h"
#include "commands/WorkspaceStudio.h"
#include "store/RunRecords.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/ConversationSession.h"
#include "trace/TaskCheckpoint.h"

#include <QJsonArray>

namespace {

QList<Message> lastMessages(const QList<Message>& messages, qsizetype count)
{
    return messages.mid(std::max<qsizetype>(0, messages.size() - count));
}

}  // namespace

AgentTurn::AgentTurn(Workspace& workspace, ToolDispatcher& dispatcher, ToolCallPhase& phase,
                     const AgentServices& services, QHash<QUuid, Timestamp>& recentFailures, ModelRunRequest request,
                     RunContext context)
    : m_turn(workspace, dispatcher, phase, services, recentFailures, std::move(request), std::move(context)),
      m_round(m_turn), m_workspace(m_turn.workspace), m_phase(m_turn.phase), m_services(m_turn.services),
      m_request(m_turn.request), m_context(m_turn.context), m_state(m_turn.state)
{
}

QCoro::Task<> AgentTurn::run()
{
    std::exception_ptr failure;
    try {
        co_await setUp();
        for (;;) {
            const Next next = co_await m_round.run();
            if (next == Next::delivered)
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    exitCleanUp();
    if (failure)
        std::rethrow_exception(failure);
}

void AgentTurn::exitCleanUp()
{
    if (m_state.chromeAttached) {
        if (const auto run = m_turn.currentRun())
            m_phase.releaseChrome(*run);
    }
    if (m_context.session)
        m_context.session->modelRequest.respondingModel.reset();
}

// --- set-up -----------------------------------------------------------------

QCoro::Task<> AgentTurn::setUp()
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    m_state.collaboration = workspacestudio::plan(m_workspace, m_request.conversation, m_request.collaboration);
    if (m_context.session)
        m_context.session->modelRequest.respondingModel = m_request.choice.model;
    sessions.of(m_context).setLiveNote(QString());

    m_state.toolTurn.directory = m_request.directory;
    m_state.toolTurn.roots = systemprompt::uniqueFolders(m_request.directory, m_request.projectDirectories);
    m_state.admittedURLs = m_request.admitted;

    std::optional<GPTProfile> role = m_request.groupRole;
    if (!role) {
        if (const Conversation* chat = m_workspace.history().conversation(m_request.conversation))
            role = chat->assistantProfile;
    }
    const QString identity = m_services.identity ? m_services.identity(m_request.choice.model, role) : QString();
    m_state.prompts = systemprompt::variants(RunLoopHeuristics::directPrompt(identity, m_request.mode));

    const Message* last = m_request.messages.isEmpty() ? nullptr : &m_request.messages.last();
    m_state.window = lastMessages(m_request.messages, 20);
    m_turn.setUpWindow = m_state.window;
    const AgentTurnScope::Weighing weighing =
        co_await m_turn.weigh(last, m_state.window.mid(0, std::max<qsizetype>(0, m_state.window.size() - 1)));
    m_state.isArtifact = weighing.isArtifact;
    m_state.weight = weighing.weight;
    m_state.isLookup = weighing.isLookup;
    m_state.isConversation = weighing.isConversation;
    m_context.cancellation.throwIfCancelled();
    const bool inChromePanel = m_request.chromeSession && !m_request.groupRole;
    const ReplyContext reply = RunLoopHeuristics::replyContext(runrecords::turnMessages(m_request.messages),
                                                               m_state.weight, inChromePanel);
    m_state.focused = reply.focused;
    m_state.useRecent = reply.useRecent;
    const QString requestText = last && last->fromUser ? last->text.toString() : QString();

    m_state.modelMessages = QJsonArray{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), m_state.prompts.direct}}};

    std::optional<QString> checkpoint;
    if (last && last->fromUser && TaskCheckpoint::isContinuation(last->editableText())) {
        const auto previous = TaskCheckpoint::previous(runrecords::turnMessages(m_request.messages),
                                                       m_request.conversation, m_turn.currentRun(),
                                                       runrecords::taskRuns(m_workspace.history().runs,
                                                                            m_request.conversation));
        if (previous) {
            checkpoint = agenttext::checkpointHead + TaskCheckpoint::report(*previous) + u'\n'
                + agenttext::checkpointTail;
            if (m_request.useTools && !m_request.groupRole && !m_request.chromeSession)
                m_state.resumeDraft = previous->draftToResume();
        }
    }

    std::optional<QString> instructions;
    const bool light = (m_state.isArtifact && !m_state.resumeDraft) || m_state.isLookup || m_state.focused
        || m_state.isConversation || m_request.chromeSession;
    if (m_request.useTools && !light) {
        QString userText = requestText;
        for (;;) {
            m_context.cancellation.throwIfCancelled();
            if (m_context.session)
                m_context.session->steering.catchUp();
            try {
                instructions = co_await m_turn.loadInstructions(userText, true);
                break;
            } catch (const TurnRedirected&) {
                userText.clear();
            }
        }
        m_state.instructionsLoaded = true;
    }

    auto user = [](const QString& text) {
        return QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), text}};
    };
    if (instructions)
        m_state.modelMessages.append(user(*instructions));
    if (checkpoint)
        m_state.modelMessages.append(user(*checkpoint));
    m_state.historyStart = int(m_state.modelMessages.size());
    if (m_state.useRecent) {
        if (const auto note = m_turn.earlierContext(true)) {
            m_state.modelMessages.append(*note);
            m_state.earlierNoteShown = true;
        }
    }
    const QList<Message> shown = m_state.useRecent ? m_state.window : lastMessages(m_request.messages, 1);
    for (const Message& message : shown)
        if (AgentTurnScope::sentToModel(message))
            m_state.modelMessages.append(m_turn.entry(message));
    if (m_state.resumeDraft) {
        m_state.modelMessages.append(m_state.resumeDraft->modelContext());
        if (const auto run = m_turn.currentRun()) {
            const InterruptedFileDraft draft = *m_state.resumeDraft;
            m_workspace.modifyHistory([&](History& history) {
                if (Run* stored = history.run(*run))
                    stored->extras().unfinishedFile = draft;
            });
        }
    }
    m_context.cancellation.throwIfCancelled();
}
