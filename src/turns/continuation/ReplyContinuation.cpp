/*
 * Decides which broken reply of the selected conversation can be recovered, and carries the
 * recovery out. Resuming a task only submits a fixed text as a new turn. Continuing a reply checks
 * it again, settles role and model, copies all it needs into a capture and starts a session whose
 * work asks the model once. Streamed text is written into the reply as it arrives, and the final
 * answer replaces it, clears the cut-off marks and is persisted. Each write finds the reply by its
 * ids, because the history can change while the model answers.
 */
#include "turns/continuation/ReplyContinuation.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "provider/Connections.h"
#include "provider/ModelAPI.h"
#include "provider/ModelSelection.h"
#include "store/ComposerContext.h"
#include "store/IntegrityRecorder.h"
#include "store/RunRecords.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/ChatImageReference.h"
#include "trace/TaskCheckpoint.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <QJsonArray>

namespace {

std::optional<GPTProfile> roleWithID(const QList<GPTProfile>& roles, const QUuid& id)
{
    for (const GPTProfile& role : roles) {
        if (role.id == id)
            return role;
    }
    return std::nullopt;
}

// The pointer leads into the history's own message list, so use it only inside the modifyHistory
// call that looked it up. Null when the conversation or the reply is gone.
Message* findReply(History& history, const QUuid& conversation, const QUuid& reply)
{
    Conversation* chat = history.conversation(conversation);
    if (!chat)
        return nullptr;
    for (Message& message : chat->messages) {
        if (message.id == reply)
            return &message;
    }
    return nullptr;
}

// Both parameters are taken by value so that the callable and its text live in this coroutine's
// frame until the submission ends. The answer whether the turn was taken is dropped.
QCoro::Task<> submitText(std::function<QCoro::Task<bool>(QString)> submit, QString text)
{
    co_await submit(std::move(text));
}

bool holdsReply(const History& history, const QUuid& conversation, const QUuid& reply)
{
    const Conversation* chat = history.conversation(conversation);
    if (!chat)
        return false;
    return std::any_of(chat->messages.begin(), chat->messages.end(),
                       [&](const Message& message) { return message.id == reply; });
}

// The first message of the last turn: the newest user message whose typed
// text is not "继续" (a bare "继续" continues the turn before it).
qsizetype lastTurnStart(const QList<Message>& messages)
{
    // For user "A", a reply, user "继续" and another reply this returns 0, the index of "A", so the
    // resumed part counts as the same turn. Without such a user message the whole conversation is
    // the turn.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const Message& message = messages[i];
        if (message.fromUser && text::trimmed(message.editableText()) != u"继续")
            return i;
    }
    return 0;
}

// The messages as the resume check reads them: the last turn in full, earlier
// ones only by what finds a run's request (id, sender, version), so a long
// conversation costs no text conversion before its last turn.
QList<TurnMessage> lastTurnMessages(const QList<Message>& messages, qsizetype start)
{
    QList<TurnMessage> turns;
    turns.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const Message& message = messages[i];
        if (i >= start) {
            turns.append(runrecords::turnMessage(message));
            continue;
        }
        TurnMessage turn;
        turn.id = message.id;
        turn.fromUser = message.fromUser;
        turn.version = message.version();
        turns.append(std::move(turn));
    }
    return turns;
}

// The conversation's runs that the last turn's replies name, in history order.
QList<TaskRun> lastTurnRuns(const QList<Run>& runs, const QUuid& conversation, const QList<Message>& messages,
                            qsizetype start)
{
    // Runs are matched by the ids the messages carry, so a run of this conversation that no
    // message from start onwards names is left out.
    QSet<QUuid> named;
    for (qsizetype i = start; i < messages.size(); ++i) {
        if (messages[i].runID)
            named.insert(*messages[i].runID);
    }
    QList<TaskRun> tasks;
    for (const Run& run : runs) {
        if (run.conversation == conversation && named.contains(run.id))
            tasks.append(runrecords::taskRun(run));
    }
    return tasks;
}

}  // namespace

ReplyContinuation::ReplyContinuation(Workspace& workspace, Services services, QObject* parent)
    : QObject(parent), m_workspace(&workspace), m_services(std::move(services))
{
}

// Attachments still loading count as content, while a draft of nothing but white space counts as
// empty.
bool ReplyContinuation::composerIsEmpty() const
{
    const Workspace& workspace = *m_workspace;
    if (workspace.composer().loadingAttachments())
        return false;
    if (!workspace.composer().attachments().isEmpty())
        return false;
    if (!workspace.composer().contextChips().isEmpty())
        return false;
    return text::isBlank(workspace.draft());
}

// A false result also guarantees that a conversation is selected; both callers dereference
// selected() on the strength of it.
bool ReplyContinuation::offersNothing() const
{
    return m_workspace->sessions().shown().isCurrentChatRunning() || !composerIsEmpty() || !m_workspace->selected();
}

std::optional<QUuid> ReplyContinuation::resumableReplyID() const
{
    if (offersNothing())
        return std::nullopt;
    const Conversation* chat = m_workspace->history().conversation(*m_workspace->selected());
    if (!chat || chat->messages.isEmpty())
        return std::nullopt;
    // Only the very last message qualifies: once anything follows a cut-off reply, it can no
    // longer be continued in place.
    const Message& last = chat->messages.last();
    if (last.fromUser || !last.interrupted.value_or(false))
        return std::nullopt;
    return last.id;
}

std::optional<QUuid> ReplyContinuation::resumableTaskReplyID() const
{
    if (offersNothing())
        return std::nullopt;
    const History& history = m_workspace->history();
    const Conversation* chat = history.conversation(*m_workspace->selected());
    if (!chat || chat->groupMembers)
        return std::nullopt;
    // Only the last turn can offer a resume: the draft walk stops at its first
    // message and the gateway check reads its last reply.
    const qsizetype start = lastTurnStart(chat->messages);
    const QList<TaskRun> runs = lastTurnRuns(history.runs, chat->id, chat->messages, start);
    // An unfinished draft is looked for first and decides alone when found. The checks below it
    // concern a last reply that was not marked as cut off but whose run failed.
    if (const auto draft =
            TaskCheckpoint::unfinishedDraft(lastTurnMessages(chat->messages, start), chat->id, std::nullopt, runs))
        return draft->reply.id;
    if (chat->messages.isEmpty())
        return std::nullopt;
    const Message& last = chat->messages.last();
    // A reply marked as interrupted is left to resumableReplyID, and without a run id there is no
    // run to judge.
    if (last.fromUser || last.interrupted.value_or(false) || !last.runID)
        return std::nullopt;
    for (const TaskRun& run : runs) {
        if (run.id != *last.runID || run.conversation != chat->id)
            continue;
        // The first run that matches the last reply settles the question: a gateway failure or an
        // interrupted stream offers the resume, any other state offers nothing.
        if (TaskCheckpoint::isGatewayFailure(run) || run.hadInterruptedStream())
            return last.id;
        return std::nullopt;
    }
    return std::nullopt;
}

void ReplyContinuation::resumeTask(const QUuid& reply)
{
    // The offer is worked out again at this moment, because the reply passed in may come from an
    // earlier state. An empty offer never equals an id, so nothing is sent then.
    if (resumableTaskReplyID() == reply && m_services.submit)
        async::launch(submitText(m_services.submit, continuationtext::resumeText));
}

// The speaker's id is looked up in one list only: the group's members if there are any, else the
// roles service, else the assistants in the history. A reply without a speaker, or one whose role
// is not found, falls back to the conversation's assistant profile. The result is then exchanged
// for its current version where that service is set.
std::optional<GPTProfile> ReplyContinuation::speakingRole(const Conversation& conversation, const Message& reply) const
{
    std::optional<GPTProfile> role;
    if (reply.speakerID()) {
        QList<GPTProfile> candidates;
        if (conversation.groupMembers)
            candidates = *conversation.groupMembers;
        else if (m_services.roles.all)
            candidates = m_services.roles.all();
        else
            candidates = m_workspace->history().gptProfiles.value_or(QList<GPTProfile>());
        role = roleWithID(candidates, *reply.speakerID());
    }
    if (!role)
        role = conversation.assistantProfile;
    if (role && m_services.roles.current)
        role = m_services.roles.current(*role);
    return role;
}

void ReplyContinuation::continueReply(const QUuid& reply)
{
    Workspace& workspace = *m_workspace;
    if (workspace.sessions().shown().isCurrentChatRunning() || !workspace.selected())
        return;
    const Conversation* chat = workspace.history().conversation(*workspace.selected());
    if (!chat || chat->messages.isEmpty())
        return;
    const Message& last = chat->messages.last();
    // Repeats the conditions of the offer except the empty composer, so a draft being typed does
    // not stop a continuation called for directly.
    if (last.id != reply || !last.interrupted.value_or(false))
        return;

    const std::optional<GPTProfile> role = speakingRole(*chat, last);
    std::optional<QString> preferred;
    if (role && m_services.roles.preferredModel)
        preferred = m_services.roles.preferredModel(*role);
    std::optional<ModelChoice> choice;
    // A role that prefers a model never falls back to the general choice. If its model cannot be
    // resolved, the notice names it; only without a preference does a missing choice open the
    // connections view.
    if (preferred) {
        if (m_services.roles.resolveModel)
            choice = m_services.roles.resolveModel(*role);
    } else {
        choice = workspace.models().choice();
    }
    if (!choice) {
        if (preferred)
            workspace.setNotice(continuationtext::unavailableRoleModel(*preferred));
        else
            workspace.setShowConnections(true);
        return;
    }
    const ReasoningPreferences preferences = workspace.connections().reasoningPreferences(*choice);
    // A session already registered for this conversation blocks a second one, which would write
    // into the same reply.
    if (workspace.sessions().router().find(chat->id) || !m_services.startSession)
        return;

    // The capture holds copies, since chat and last point into the history and may not outlive
    // this call. The reply's text is kept as old because the history's text grows while streaming;
    // joining to that would add the same words again and again.
    Capture capture{*choice, role, *chat, preferences, reply, last.text};
    QPointer<ReplyContinuation> self = this;
    Work work = [self, capture](RunContext context) { return run(self, std::move(context), capture); };
    m_services.startSession(chat->id, chat->title, reply, std::move(work));
}

// Static, with a guarded pointer, so that work started after this object or its workspace is gone
// ends quietly and touches no member.
QCoro::Task<> ReplyContinuation::run(QPointer<ReplyContinuation> self, RunContext context, Capture capture)
{
    if (!self || !self->m_workspace)
        co_return;
    co_await self->ask(std::move(context), std::move(capture));
}

QCoro::Task<> ReplyContinuation::ask(RunContext context, Capture capture)
{
    QPointer<ReplyContinuation> self = this;
    try {
        const QString key = co_await m_workspace->connections().keyForRequest(capture.choice.connection);
        std::optional<QString> instructions;
        if (capture.role && m_services.roles.instructions)
            instructions = m_services.roles.instructions(*capture.role, capture.choice.model);
        const QString system = continuationtext::systemText(instructions);
        const QJsonArray messages = continuationtext::modelMessages(
            system, capture.conversation.messages, [this](const Message& message) { return content(message); });

        // The empty array is the tool list, so the model can only answer with text.
        ModelTurn turn{capture.choice.connection, key, capture.choice.model, messages, QJsonArray(),
                       capture.preferences};
        WorkspaceSessions* sessions = &m_workspace->sessions();
        TurnCallbacks callbacks;
        callbacks.waitForResume = [sessions, context] { return sessions->waitForResume(context); };
        callbacks.audit = integrityrecorder::audit(context);
        // The callback can outlive this object and therefore goes through the guarded pointer,
        // with context and capture held as copies.
        callbacks.onText = [self, context, capture](const QString& streamed) {
            if (self)
                self->showStreamed(context, capture, streamed);
        };
        const QJsonObject reply = co_await ModelAPI::complete(std::move(turn), std::move(callbacks), context.cancellation);
        // An answer that arrives after cancellation is dropped here, before it can be joined to
        // the reply.
        context.cancellation.throwIfCancelled();
        if (!self || !self->m_workspace)
            co_return;
        const QString text = reply.value(QStringLiteral("content")).toString();
        if (text.isEmpty())
            throw WorkspaceError(continuationtext::emptyAnswer);
        join(capture, text);
    } catch (...) {
        // When the run was cancelled, whatever error came up is turned into Cancelled and no
        // failure notice appears.
        if (context.isCancelled())
            throw Cancelled();
        // Text streamed so far stays in the reply and its interrupted mark is untouched, so it can
        // be continued again. The error is rethrown so that the run's task sees the failure too.
        if (self && self->m_workspace)
            self->m_workspace->setNotice(continuationtext::failurePrefix + async::describe(std::current_exception()));
        throw;
    }
    // Stands outside the try block, so an error in saving is not announced as a failed
    // continuation.
    co_await m_workspace->persist();
}

void ReplyContinuation::showStreamed(const RunContext& context, const Capture& capture, const QString& streamed)
{
    if (!m_workspace || context.isCancelled())
        return;
    // Text that arrives late is ignored once the session has left the router, has no active run or
    // had that run cancelled.
    const std::shared_ptr<ConversationSession> session = m_workspace->sessions().router().share(context.session);
    if (!session || !session->active || session->active->isCancelled())
        return;
    const std::optional<QString> text = continuationtext::liveText(capture.old, streamed);
    if (!text)
        return;
    // The lambda below dereferences findReply without a test, so the reply's presence must be
    // settled here first.
    if (!holdsReply(m_workspace->history(), capture.conversation.id, capture.reply))
        return;
    m_workspace->modifyHistory([&](History& history) {
        findReply(history, capture.conversation.id, capture.reply)->text = *text;
    });
}

// Starts again from the captured old text and so replaces whatever streaming had put there.
// Clearing interrupted ends the offer to continue this reply; if the reply was deleted meanwhile,
// nothing changes.
void ReplyContinuation::join(const Capture& capture, const QString& content)
{
    m_workspace->modifyHistory([&](History& history) {
        Message* message = findReply(history, capture.conversation.id, capture.reply);
        if (!message)
            return;
        message->text = continuationtext::finalText(capture.old, content);
        message->interrupted.reset();
        message->extras().deliveryIssue.reset();
    });
}

// Gives a plain string unless a user message has images; then it gives an array with the text part
// first, left out when the text is empty, and one part for each image.
QJsonValue ReplyContinuation::content(const Message& message) const
{
    if (m_services.content)
        return m_services.content(message);
    const QString text = message.requestText().value_or(message.text);
    if (!message.fromUser || !message.images() || message.images()->isEmpty())
        return text;
    QJsonArray parts;
    if (!text.isEmpty())
        parts.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}});
    for (const ChatImageReference& image : *message.images()) {
        QFile file(m_workspace->composer().imagePath(image));
        // One unreadable image fails the whole request, so the model is never asked with a picture
        // silently left out.
        if (!file.open(QIODevice::ReadOnly))
            throw WorkspaceError(QStringLiteral("无法读取已附加的图片「") + image.name + QStringLiteral("」。"));
        const QString type = image.format == ChatImageReference::Format::jpg ? QStringLiteral("image/jpeg")
                                                                            : QStringLiteral("image/png");
        const QString url = QStringLiteral("data:") + type + QStringLiteral(";base64,") +
                            QString::fromLatin1(file.readAll().toBase64());
        parts.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                                 {QStringLiteral("image_url"), QJsonObject{{QStringLiteral("url"), url}}}});
    }
    return parts;
}
