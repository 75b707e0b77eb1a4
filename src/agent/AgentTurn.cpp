#include "agent/AgentTurn.h"

#include "agent/AgentTexts.h"
#include "agent/SystemPrompt.h"
#include "base/Errors.h"
#include "commands/RunLoopHeuristics.h"
#include "commands/WorkspaceStudio.h"
#include "projects/ProjectInstructions.h"
#include "store/RunRecords.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/ConversationContinuity.h"
#include "trace/ConversationSession.h"
#include "trace/TaskCheckpoint.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolHost.h"

#include <QJsonArray>

namespace {

const QString localResponder = QStringLiteral("Tamsel 本机");

QList<Message> lastMessages(const QList<Message>& messages, qsizetype count)
{
    return messages.mid(std::max<qsizetype>(0, messages.size() - count));
}

bool hasAttachments(const Message& message)
{
    if (message.images && !message.images->isEmpty())
        return true;
    return message.requestText
        && message.requestText->startsWith(message.editableText() + QStringLiteral("\n\n附加文本「"));
}

// The approval card of a project-instructions load: boundary check, card, status.
QCoro::Task<> approveThrough(ToolHost* host, RunContext context, QString action, QString target, QString icon)
{
    co_await host->allow(context, action, target, icon);
}

}  // namespace

AgentTurn::AgentTurn(Workspace& workspace, ToolDispatcher& dispatcher, ToolCallPhase& phase,
                     const AgentServices& services, QHash<QUuid, Timestamp>& recentFailures, ModelRunRequest request,
                     RunContext context)
    : m_workspace(workspace), m_dispatcher(dispatcher), m_phase(phase), m_services(services),
      m_recentFailures(recentFailures), m_request(std::move(request)), m_context(std::move(context))
{
}

QCoro::Task<> AgentTurn::run()
{
    std::exception_ptr failure;
    try {
        co_await setUp();
        for (;;) {
            const Next next = co_await round();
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
        if (const auto run = currentRun())
            m_phase.releaseChrome(*run);
    }
    if (m_context.session)
        m_context.session->modelRequest.respondingModel.reset();
}

std::optional<QUuid> AgentTurn::currentRun() const
{
    return m_workspace.sessions().of(m_context).currentRun();
}

bool AgentTurn::steersPending() const
{
    return m_context.session && !m_context.session->steering.pending.isEmpty();
}

// --- classification ---------------------------------------------------------

TurnComplexity::Weight AgentTurn::classify(const Message* message) const
{
    if (m_request.chromeSession || m_request.groupRole || !message || !message->fromUser)
        return TurnComplexity::standard;
    return TurnComplexity::classify(message->editableText(), hasAttachments(*message));
}

bool AgentTurn::isArtifact(const Message* message) const
{
    if (m_request.chromeSession || m_request.groupRole || !message || !message->fromUser)
        return false;
    return TurnComplexity::isStandaloneArtifactCreation(message->editableText(), hasAttachments(*message),
                                                        m_state.toolTurn.directory.has_value());
}

bool AgentTurn::isLookup(const Message* message, const QList<Message>& following) const
{
    if (m_request.chromeSession || m_request.groupRole || !message || !message->fromUser)
        return false;
    const auto isCity = m_services.isCity ? m_services.isCity : [](const QString&) { return false; };
    return TurnComplexity::isLightweightLookup(message->editableText(), runrecords::turnMessages(following),
                                               hasAttachments(*message), m_state.toolTurn.directory.has_value(),
                                               isCity);
}

bool AgentTurn::isConversation(const Message* message) const
{
    if (m_state.weight != TurnComplexity::standard || m_request.chromeSession)
        return false;
    if (m_request.groupRole || !message || !message->fromUser)
        return false;
    return !TurnComplexity::needsTools(message->editableText(), hasAttachments(*message),
                                       m_state.toolTurn.directory.has_value());
}

bool AgentTurn::quickInspection() const
{
    if (m_state.weight != TurnComplexity::standard || m_request.chromeSession || m_request.groupRole)
        return false;
    if (m_state.window.isEmpty())
        return TurnComplexity::isQuickInspection(QString());
    const Message& last = m_state.window.last();
    if ((last.images && !last.images->isEmpty()) || !last.attachedTextPayload().isEmpty())
        return false;
    return TurnComplexity::isQuickInspection(last.editableText());
}

bool AgentTurn::includeDesktop()
{
    if (!m_state.includeDesktop) {
        m_state.includeDesktop = RunLoopHeuristics::needsDesktopTools(
            runrecords::turnMessages(m_state.window), m_request.conversation,
            runrecords::taskRuns(m_workspace.history().runs, m_request.conversation));
    }
    return *m_state.includeDesktop;
}

bool AgentTurn::mcpWanted() const
{
    if (m_services.mcpRelevant) {
        QStringList texts;
        for (const Message& message : m_state.window)
            if (message.fromUser)
                texts.append(message.editableText());
        if (m_services.mcpRelevant(texts.join(u'\n')))
            return true;
    }
    if (!m_services.mcpExposed)
        return false;
    const QSet<QString> exposed = m_services.mcpExposed();
    for (const Run& run : m_workspace.history().runs) {
        if (run.conversation != m_request.conversation || !run.operations)
            continue;
        for (const ChatOperation& operation : *run.operations) {
            const QString first = operation.detail.section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
            if (exposed.contains(first))
                return true;
        }
    }
    return false;
}

// --- message list -----------------------------------------------------------

QJsonValue AgentTurn::content(const Message& message) const
{
    if (message.images && !message.images->isEmpty() && m_services.imageContent)
        return m_services.imageContent(message);
    return message.requestText.value_or(message.text);
}

QJsonObject AgentTurn::entry(const Message& message) const
{
    QJsonObject object;
    object.insert(QStringLiteral("role"), message.fromUser ? QStringLiteral("user") : QStringLiteral("assistant"));
    QJsonValue value = content(message);
    if (!message.fromUser && (message.stickerFocus || message.model == localResponder))
        value = QStringLiteral("【Tamsel 本机执行回执】") + message.text;
    if (m_request.groupRole && message.speaker)
        value = QStringLiteral("【") + *message.speaker + QStringLiteral("】") + message.text;
    if (!message.fromUser && value.isString()) {
        const auto cards = m_workspace.history().outputCards(m_request.conversation);
        const auto files = cards.value(message.id);
        if (!files.isEmpty()) {
            QStringList paths;
            for (const OutputFile& file : files)
                paths.append(file.url.localPath());
            value = value.toString() + QStringLiteral("\n\n[本轮已交付文件：") + paths.join(QStringLiteral("、"))
                + u']';
        }
    }
    object.insert(QStringLiteral("content"), value);
    if (!message.fromUser && m_request.useTools
        && m_request.choice.connection.chatProvider() == ChatProvider::deepSeek) {
        QString reasoning;
        if (message.deepSeekReasoning && message.deepSeekReasoning->connectionID == m_request.choice.connection.id
            && message.deepSeekReasoning->model == m_request.choice.model)
            reasoning = message.deepSeekReasoning->reasoning;
        object.insert(QStringLiteral("reasoning_content"), reasoning);
    }
    return object;
}

std::optional<QJsonObject> AgentTurn::earlierContext(bool includeRequests) const
{
    const auto cards = m_workspace.history().outputCards(m_request.conversation);
    const auto note = ConversationContinuity::note(
        runrecords::turnMessages(m_request.messages), includeRequests, [&cards](const QUuid& id) {
            QStringList paths;
            for (const OutputFile& file : cards.value(id))
                paths.append(file.url.localPath());
            return paths;
        });
    if (!note)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), *note}};
}

void AgentTurn::systemMessage(const QString& text)
{
    QJsonObject system = m_state.modelMessages.at(0).toObject();
    system.insert(QStringLiteral("content"), text);
    m_state.modelMessages.replace(0, system);
}

void AgentTurn::appendSystem(const QString& text)
{
    m_state.modelMessages.append(
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), text}});
}

QString AgentTurn::basePrompt()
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

// --- set-up -----------------------------------------------------------------

QCoro::Task<std::optional<QString>> AgentTurn::loadInstructions(QString userText, bool includeRules)
{
    const Access mode = m_context.session && m_context.session->requiresApproval ? Access::ask : m_workspace.access();
    ToolHost* host = &m_dispatcher.host();
    const RunContext context = m_context;
    ApproveCallback approve = [host, context](QString action, QString target, QString icon) {
        return approveThrough(host, context, std::move(action), std::move(target), std::move(icon));
    };
    if (m_services.projectInstructions)
        co_return co_await m_services.projectInstructions(m_state.toolTurn.directory, userText, mode, includeRules,
                                                          approve, m_context.cancellation);
    co_return co_await ProjectInstructions::load(m_state.toolTurn.directory, userText, mode, includeRules, approve,
                                                 m_context.cancellation);
}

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
    m_state.isArtifact = isArtifact(last);
    m_state.weight = classify(last);
    m_state.window = lastMessages(m_request.messages, 20);
    m_setUpWindow = m_state.window;
    m_state.isLookup = isLookup(last, m_state.window.mid(0, std::max<qsizetype>(0, m_state.window.size() - 1)));
    m_state.isConversation = isConversation(last);
    const bool inChromePanel = m_request.chromeSession && !m_request.groupRole;
    const ReplyContext reply = RunLoopHeuristics::replyContext(runrecords::turnMessages(m_request.messages),
                                                               m_state.weight, inChromePanel);
    m_state.focused = reply.focused;
    m_state.useRecent = reply.useRecent;
    const QString requestText = last && last->fromUser ? last->text : QString();

    m_state.modelMessages = QJsonArray{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), m_state.prompts.direct}}};

    std::optional<QString> checkpoint;
    if (last && last->fromUser && TaskCheckpoint::isContinuation(last->editableText())) {
        const auto previous = TaskCheckpoint::previous(runrecords::turnMessages(m_request.messages),
                                                       m_request.conversation, currentRun(),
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
                instructions = co_await loadInstructions(userText, true);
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
        if (const auto note = earlierContext(true)) {
            m_state.modelMessages.append(*note);
            m_state.earlierNoteShown = true;
        }
    }
    const QList<Message> shown = m_state.useRecent ? m_state.window : lastMessages(m_request.messages, 1);
    for (const Message& message : shown)
        m_state.modelMessages.append(entry(message));
    if (m_state.resumeDraft) {
        m_state.modelMessages.append(m_state.resumeDraft->modelContext());
        if (const auto run = currentRun()) {
            const InterruptedFileDraft draft = *m_state.resumeDraft;
            m_workspace.modifyHistory([&](History& history) {
                if (Run* stored = history.run(*run))
                    stored->unfinishedFile = draft;
            });
        }
    }
    m_context.cancellation.throwIfCancelled();
}
