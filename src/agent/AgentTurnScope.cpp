/*
 * Judges what kind of turn this is and builds the messages that go to the model. The classifying
 * methods share one pattern: a chrome panel, a group role or a message not from the user gets a
 * neutral answer, and other messages go to TurnComplexity with their text, attachments and
 * directory. They read state.toolTurn.directory, and some also state.weight, so these must be set
 * beforehand. The message methods turn stored messages into role and content objects, and the last
 * part loads project instructions under the right access mode.
 */
#include "agent/AgentTurnScope.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "base/LoweredText.h"
#include "commands/RunLoopHeuristics.h"
#include "projects/ProjectInstructions.h"
#include "store/RunRecords.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/ConversationContinuity.h"
#include "trace/ConversationSession.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolHost.h"

#include <QJsonArray>

namespace {

// Compared with the stored model name in entry(), so it must match what such messages were saved
// with, character for character.
const QString localResponder = QStringLiteral("Tamsel 本机");

// Attached text has no flag of its own: it is recognised by the request text starting with the
// visible text plus the marker. Visible "看看" with request text "看看" has none; "看看", a blank line
// and "附加文本「" has one.
bool hasAttachments(const Message& message)
{
    if (message.images() && !message.images()->isEmpty())
        return true;
    return message.requestText()
        && message.requestText()->startsWith(message.editableText() + QStringLiteral("\n\n附加文本「"));
}

// The approval card of a project-instructions load: boundary check, card, status.
QCoro::Task<> approveThrough(ToolHost* host, RunContext context, QString action, QString target, QString icon)
{
    // The arguments are taken by value so that they live in the coroutine while it is suspended.
    // The host is a bare pointer and must outlive the wait; an exception from allow() passes on to
    // the loader.
    co_await host->allow(context, action, target, icon);
}

}  // namespace

// Request and context are owned by the scope, the services around them are references. In the
// initialisers the inner names are the parameters, so the moved-from ones must not be read
// afterwards.
AgentTurnScope::AgentTurnScope(Workspace& workspace, ToolDispatcher& dispatcher, ToolCallPhase& phase,
                               const AgentServices& services, QHash<QUuid, Timestamp>& recentFailures,
                               ModelRunRequest request, RunContext context)
    : workspace(workspace), dispatcher(dispatcher), phase(phase), services(services), recentFailures(recentFailures),
      request(std::move(request)), context(std::move(context))
{
}

std::optional<QUuid> AgentTurnScope::currentRun() const
{
    return workspace.sessions().of(context).currentRun();
}

// A context without a session has no steering and answers false.
bool AgentTurnScope::steersPending() const
{
    return context.session && !context.session->steering.pending.isEmpty();
}

// --- classification ---------------------------------------------------------

TurnComplexity::Weight AgentTurnScope::classify(const Message* message) const
{
    if (request.chromeSession || request.groupRole || !message || !message->fromUser)
        return TurnComplexity::standard;
    return TurnComplexity::classify(message->editableText(), hasAttachments(*message));
}

bool AgentTurnScope::isArtifact(const Message* message) const
{
    if (request.chromeSession || request.groupRole || !message || !message->fromUser)
        return false;
    return TurnComplexity::isStandaloneArtifactCreation(message->editableText(), hasAttachments(*message),
                                                        state.toolTurn.directory.has_value());
}

bool AgentTurnScope::isLookup(const Message* message, const QList<Message>& following) const
{
    if (request.chromeSession || request.groupRole || !message || !message->fromUser)
        return false;
    // Without a city service no text counts as a city, so the rule still runs with an empty test.
    const auto isCity = services.isCity ? services.isCity : [](const QString&) { return false; };
    return TurnComplexity::isLightweightLookup(message->editableText(), runrecords::turnMessages(following),
                                               hasAttachments(*message), state.toolTurn.directory.has_value(),
                                               isCity);
}

bool AgentTurnScope::isConversation(const Message* message) const
{
    // Uses the weight already stored in the state, so it has to be called after that is set; a
    // weight other than standard is never a conversation.
    if (state.weight != TurnComplexity::standard || request.chromeSession)
        return false;
    if (request.groupRole || !message || !message->fromUser)
        return false;
    return !TurnComplexity::needsTools(message->editableText(), hasAttachments(*message),
                                       state.toolTurn.directory.has_value());
}

// Gives the four answers of the methods above in one result and writes nothing to the state. The
// caller has to store them.
QCoro::Task<AgentTurnScope::Weighing> AgentTurnScope::weigh(const Message* message,
                                                           const QList<Message>& earlier) const
{
    if (request.chromeSession || request.groupRole || !message || !message->fromUser)
        co_return Weighing{};
    const QString text = message->editableText();
    const bool attachments = hasAttachments(*message);
    const bool directory = state.toolTurn.directory.has_value();
    const TurnMessages recent = runrecords::turnMessages(earlier);
    const TurnComplexity::CityTest isCity =
        services.isCity ? services.isCity : [](const QString&) { return false; };
    // Everything is captured by value, since the rules may run on another thread while the message
    // and the state belong to the caller. The city test is copied too and has to bear being called
    // from there.
    auto rules = [text, attachments, directory, recent, isCity] {
        const LoweredText lowered(text);
        Weighing found;
        found.isArtifact = TurnComplexity::isStandaloneArtifactCreation(text, attachments, directory);
        found.weight = TurnComplexity::classify(text, attachments);
        found.isLookup = TurnComplexity::isLightweightLookup(text, recent, attachments, directory, isCity);
        // Takes the weight just found rather than state.weight, so this path does not depend on an
        // earlier classification.
        found.isConversation =
            found.weight == TurnComplexity::standard && !TurnComplexity::needsTools(text, attachments, directory);
        return found;
    };
    // Text up to and including longRuleText is judged at once; longer text goes to the Qt thread
    // pool so that the calling thread is not held up.
    if (text.size() <= longRuleText)
        co_return rules();
    co_return co_await QtConcurrent::run(std::move(rules));
}

bool AgentTurnScope::quickInspection() const
{
    if (state.weight != TurnComplexity::standard || request.chromeSession || request.groupRole)
        return false;
    if (state.window.isEmpty())
        return TurnComplexity::isQuickInspection(QString());
    const Message& last = state.window.last();
    // Looks at the last message alone; an image or attached text there rules out a quick
    // inspection whatever the wording.
    if ((last.images() && !last.images()->isEmpty()) || !last.attachedTextPayload().isEmpty())
        return false;
    return TurnComplexity::isQuickInspection(last.editableText());
}

// Decided on the first call and kept in the state. Messages added to the window later do not
// change the answer unless the stored value is cleared.
bool AgentTurnScope::includeDesktop()
{
    if (!state.includeDesktop) {
        state.includeDesktop = RunLoopHeuristics::needsDesktopTools(
            runrecords::turnMessages(state.window), request.conversation,
            runrecords::taskRuns(workspace.history().runs, request.conversation));
    }
    return *state.includeDesktop;
}

// Two routes to yes: the user's texts in the window seem relevant, or an earlier run of this
// conversation already used an exposed tool. The result is not kept, so each call goes through the
// history again.
bool AgentTurnScope::mcpWanted() const
{
    if (services.mcpRelevant) {
        QStringList texts;
        for (const Message& message : state.window)
            if (message.fromUser)
                texts.append(message.editableText());
        if (services.mcpRelevant(texts.join(u'\n')))
            return true;
    }
    if (!services.mcpExposed)
        return false;
    const QSet<QString> exposed = services.mcpExposed();
    for (const Run& run : workspace.history().runs) {
        if (run.conversation != request.conversation || !run.operations)
            continue;
        for (const ChatOperation& operation : *run.operations) {
            // The tool name is taken as the text before the first whitespace: "find_page title=x"
            // gives "find_page". A detail starting with a space gives an empty name.
            const QString first = operation.detail.section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
            if (exposed.contains(first))
                return true;
        }
    }
    return false;
}

// --- message list -----------------------------------------------------------

QJsonValue AgentTurnScope::content(const Message& message) const
{
    // Without an image service a message with images falls back to its text.
    if (message.images() && !message.images()->isEmpty() && services.imageContent)
        return services.imageContent(message);
    return message.requestText().value_or(message.text);
}

// The steps on value build on each other, so their order counts: a group speaker's label replaces
// the local receipt label, and the file list is added last to whichever text won.
QJsonObject AgentTurnScope::entry(const Message& message) const
{
    QJsonObject object;
    object.insert(QStringLiteral("role"), message.fromUser ? QStringLiteral("user") : QStringLiteral("assistant"));
    QJsonValue value = content(message);
    if (!message.fromUser && (message.stickerFocus() || message.model == localResponder))
        value = QStringLiteral("【Tamsel 本机执行回执】") + message.text;
    if (request.groupRole && message.speaker())
        value = QStringLiteral("【") + *message.speaker() + QStringLiteral("】") + message.text;
    // Image content may not be a string, and paths can only be appended to text, so other values
    // are left as they are.
    if (!message.fromUser && value.isString()) {
        const auto cards = workspace.history().outputCards(request.conversation);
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
    // For DeepSeek with tools the field is set on each assistant message, if need be as an empty
    // string. Stored reasoning is used just when both connection and model match the present
    // choice.
    if (!message.fromUser && request.useTools
        && request.choice.connection.chatProvider() == ChatProvider::deepSeek) {
        QString reasoning;
        if (message.deepSeekReasoning() && message.deepSeekReasoning()->connectionID == request.choice.connection.id
            && message.deepSeekReasoning()->model == request.choice.model)
            reasoning = message.deepSeekReasoning()->reasoning;
        object.insert(QStringLiteral("reasoning_content"), reasoning);
    }
    return object;
}

// Returns nothing when there is no note, so the caller adds no empty message. The note is sent in
// the user role.
std::optional<QJsonObject> AgentTurnScope::earlierContext(bool includeRequests) const
{
    const auto cards = workspace.history().outputCards(request.conversation);
    const auto note = ConversationContinuity::note(
        runrecords::turnMessages(request.messages), includeRequests, [&cards](const QUuid& id) {
            QStringList paths;
            for (const OutputFile& file : cards.value(id))
                paths.append(file.url.localPath());
            return paths;
        });
    if (!note)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), *note}};
}

// Entry 0 must already exist, as replace() needs a valid index. The object is read, changed and
// put back because at() returns a copy; its other keys are kept.
void AgentTurnScope::systemMessage(const QString& text)
{
    QJsonObject system = state.modelMessages.at(0).toObject();
    system.insert(QStringLiteral("content"), text);
    state.modelMessages.replace(0, system);
}

// Adds to the end and never replaces, so repeated calls pile up, unlike systemMessage().
void AgentTurnScope::appendSystem(const QString& text)
{
    state.modelMessages.append(
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), text}});
}

// --- project instructions ---------------------------------------------------

QCoro::Task<std::optional<QString>> AgentTurnScope::loadInstructions(QString userText, bool includeRules)
{
    // A session that requires approval forces asking, even if the workspace setting is looser.
    const Access mode = context.session && context.session->requiresApproval ? Access::ask : workspace.access();
    ToolHost* host = &dispatcher.host();
    // Holds the host pointer and a copy of the context instead of this, so an approval works with
    // the context as it was when loading began.
    ApproveCallback approve = [host, run = context](QString action, QString target, QString icon) {
        return approveThrough(host, run, std::move(action), std::move(target), std::move(icon));
    };
    if (services.projectInstructions)
        co_return co_await services.projectInstructions(state.toolTurn.directory, userText, mode, includeRules,
                                                        approve, context.cancellation);
    co_return co_await ProjectInstructions::load(state.toolTurn.directory, userText, mode, includeRules, approve,
                                                 context.cancellation);
}
