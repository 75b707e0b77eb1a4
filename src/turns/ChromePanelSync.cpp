/*
 * Serves one conversation to a browser panel by polling. poll runs sync while the bridge socket
 * exists; sync builds a size-limited JSON view, exchanges it for the panel's reply and applies
 * that in order: session change, approval decision, new message. take turns the message into a
 * user message and a session whose work is panelTurn. m_session, m_ack, m_chat and m_run carry the
 * state between rounds, and endPanelSession clears them together. As the object and the run can
 * change during an await, they are checked anew after it.
 */
#include "turns/ChromePanelSync.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "turns/TurnLifecycle.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

// Characters are graphemes here, while the two byte limits count UTF-8. Ten full rows come to at
// least 35000 bytes, so sync still has to trim the view to 20000.
constexpr qsizetype rowLimit = 10;
constexpr qsizetype rowCharacters = 3500;
constexpr qsizetype targetCharacters = 1300;
constexpr qsizetype viewBytes = 20000;
constexpr qsizetype messageBytes = 12000;

QString upperUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidOf(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull())
        return std::nullopt;
    return id;
}

QJsonArray row(const QString& role, const QString& text)
{
    QJsonArray pair;
    pair.append(role);
    pair.append(text);
    return pair;
}

// The turn of a panel message: the values of the moment it was taken, the
// switches of the moment it starts.
QCoro::Task<> panelTurn(QPointer<TurnLifecycle> turns, ModelChoice choice, QList<Message> messages, QUuid conversation,
                        QString session, RunContext context)
{
    if (!turns)
        co_return;
    Workspace& workspace = turns->workspace();
    ModelRunRequest request;
    request.choice = choice;
    // Fetching the key suspends, so the switches below are read after it and reflect the start of
    // the run.
    request.key = co_await workspace.connections().keyForRequest(choice.connection);
    if (!turns)
        co_return;
    request.messages = std::move(messages);
    request.conversation = conversation;
    request.mode = workspace.access();
    request.useBrowser = workspace.browserEnabled();
    request.useTools = workspace.toolsEnabled();
    request.preferences = workspace.models().reasoningPreferences();
    request.chromeSession = session;
    if (!turns->agentTurn())
        throw WorkspaceError(QStringLiteral("无法运行模型：智能体未接入。"));
    co_await turns->agentTurn()(std::move(context), std::move(request));
}

}  // namespace

ChromePanelSync::ChromePanelSync(TurnLifecycle& turns, std::shared_ptr<const ChromeTabPlugin> plugin, QObject* parent)
    : QObject(parent), m_turns(turns), m_plugin(std::move(plugin))
{
}

ChromePanelSync::~ChromePanelSync()
{
    m_alive.cancel();
}

std::optional<QString> ChromePanelSync::servedSession() const
{
    if (m_session.isEmpty())
        return std::nullopt;
    return m_session;
}

QCoro::Task<> ChromePanelSync::sync()
{
    // The closure owns the plugin, so the request can finish even if this object goes meanwhile.
    std::shared_ptr<const ChromeTabPlugin> plugin = m_plugin;
    co_await sync([plugin](QString op, ChromeTabPlugin::Arguments arguments) {
        return plugin->request(std::move(op), std::move(arguments));
    });
}

QCoro::Task<> ChromePanelSync::sync(Exchange exchange)
{
    QPointer<ChromePanelSync> self(this);
    Workspace& workspace = m_turns.workspace();
    WorkspaceSessions& sessions = workspace.sessions();

    // The view.
    const Conversation* chat = m_chat ? workspace.history().conversation(*m_chat) : nullptr;
    // Shared ownership keeps the session readable after the exchange, even if the router drops it
    // by then.
    const std::shared_ptr<ConversationSession> session =
        m_chat ? sessions.router().share(sessions.router().find(*m_chat)) : nullptr;
    // Busy means the panel's own run; another run in the same conversation doesn't count, and its
    // approval is not shown.
    const bool busy = m_run && session && session->currentRun == m_run;
    QJsonArray rows;
    if (chat) {
        // The signed maximum covers short chats: 14 messages start at index 4, while 3 messages
        // give -7 and so start at 0.
        for (qsizetype i = std::max<qsizetype>(0, chat->messages.size() - rowLimit); i < chat->messages.size(); ++i) {
            const Message& message = chat->messages.at(i);
            rows.append(row(message.fromUser ? QStringLiteral("user") : QStringLiteral("assistant"),
                            text::graphemePrefix(message.text.toString(), rowCharacters)));
        }
    }
    // The end of the stream is kept, not its start as for stored messages, so the newest text
    // stays visible.
    if (busy && !session->frame.streamingText.isEmpty())
        rows.append(row(QStringLiteral("assistant"), text::graphemeSuffix(session->frame.streamingText, rowCharacters)));
    QJsonObject view;
    view.insert(QStringLiteral("busy"), busy);
    view.insert(QStringLiteral("progress"), busy ? session->frame.activity : m_notice);
    if (busy && session->approval) {
        view.insert(QStringLiteral("approval"),
                    QJsonObject{{QStringLiteral("id"), upperUuid(session->approval->id)},
                                {QStringLiteral("action"), session->approval->action},
                                {QStringLiteral("target"), text::graphemePrefix(session->approval->target, targetCharacters)}});
    }
    QByteArray encoded;
    // Drops the oldest row and encodes again until the view fits; with no rows left it goes out
    // whatever its size.
    while (true) {
        view.insert(QStringLiteral("messages"), rows);
        encoded = QJsonDocument(view).toJson(QJsonDocument::Compact);
        if (encoded.size() <= viewBytes || rows.isEmpty())
            break;
        rows.removeFirst();
    }

    QString replyText;
    try {
        replyText = co_await exchange(QStringLiteral("panelSync"), {{QStringLiteral("session"), m_session},
                                                                   {QStringLiteral("ack"), m_ack},
                                                                   {QStringLiteral("view"), QString::fromUtf8(encoded)}});
    } catch (...) {
        // A failed exchange leaves all state as it was, so the next round sends the same session
        // and ack.
        co_return;
    }
    if (!self)
        co_return;

    // The reply.
    const QJsonDocument document = QJsonDocument::fromJson(replyText.toUtf8());
    if (!document.isObject() || document.object().isEmpty())
        co_return;
    const QJsonObject reply = document.object();
    const QJsonValue sessionValue = reply.value(QStringLiteral("session"));
    if (!uuidOf(sessionValue))
        co_return;
    const QString replySession = sessionValue.toString();
    // The first reply also lands here, since m_session starts empty. The old run is stopped before
    // the new session is adopted, and the cleared ack lets the new session's first message
    // through.
    if (replySession != m_session) {
        endPanelSession();
        m_session = replySession;
    }

    const std::optional<QUuid> sessionRun = session ? session->currentRun : std::nullopt;
    // busy dates from before the exchange, so the run is compared again. The decision counts only
    // if it names the approval still pending.
    if (busy && m_run == sessionRun) {
        const QJsonObject decision = reply.value(QStringLiteral("decision")).toObject();
        const std::optional<QUuid> id = uuidOf(decision.value(QStringLiteral("id")));
        const QJsonValue ok = decision.value(QStringLiteral("ok"));
        if (!decision.isEmpty() && id && ok.isBool() && session->approval && session->approval->id == *id)
            sessions.shownForUser().resolve(ok.toBool(), *id);
    }

    const QJsonObject pending = reply.value(QStringLiteral("pending")).toObject();
    const QJsonValue pendingID = pending.value(QStringLiteral("id"));
    // An id equal to the ack was taken in an earlier round and must not start a second turn.
    if (pending.isEmpty() || !uuidOf(pendingID) || pendingID.toString() == m_ack)
        co_return;
    const QJsonValue textValue = pending.value(QStringLiteral("text"));
    // The limit is on bytes: at three bytes each, 4000 Chinese characters just fit.
    if (!textValue.isString() || textValue.toString().isEmpty() || text::utf8Size(textValue.toString()) > messageBytes)
        co_return;
    // Set before take, so a refused message is acknowledged too; its notice asks the user to send
    // it again.
    m_ack = pendingID.toString();
    take(textValue.toString(), replySession);
}

void ChromePanelSync::take(const QString& text, const QString& session)
{
    Workspace& workspace = m_turns.workspace();
    WorkspaceSessions& sessions = workspace.sessions();
    // A session on the chat means a turn is still under way; the message is refused, not queued.
    if (m_chat && sessions.router().find(*m_chat)) {
        m_notice = runningNotice;
        return;
    }
    const std::optional<ModelChoice> choice = workspace.models().choice();
    if (!choice) {
        m_notice = modelNotice;
        return;
    }
    m_notice.clear();

    const Conversation* chat = m_chat ? workspace.history().conversation(*m_chat) : nullptr;
    // A chat deleted or archived since the last message is replaced by a new conversation.
    if (!chat || chat->archived.value_or(false)) {
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.title = QStringLiteral("Chrome · ") + text::shortened(text, 20);
        workspace.modifyHistory([&](History& history) { history.conversations.prepend(conversation); });
        m_chat = conversation.id;
    }
    Message message = Message::make(true, text);
    message.createdAt = Timestamp::fromDateTime(Clock::current().now());
    workspace.appendOutsideRun(message, *m_chat);
    // Read again after the append, so the request includes the new message; the earlier pointer
    // may be null or stale.
    const Conversation* current = workspace.history().conversation(*m_chat);
    const QList<Message> messages = current ? current->messages : QList<Message>{};

    if (!sessions.router().find(*m_chat)) {
        QPointer<TurnLifecycle> turns(&m_turns);
        const QUuid conversation = *m_chat;
        const ModelChoice held = *choice;
        SessionWork work = [turns, held, messages, conversation, session](RunContext context) {
            return panelTurn(turns, held, messages, conversation, session, std::move(context));
        };
        m_runContext = m_turns.startSession(conversation, QStringLiteral("Chrome 网页对话"), false, false, std::move(work));
    }
    const ConversationSession* live = sessions.router().find(*m_chat);
    m_run = live ? live->currentRun : std::nullopt;
}

// Stops only the panel's own run; a different one now live in the conversation goes on. The
// conversation itself stays in the history.
void ChromePanelSync::endPanelSession()
{
    if (m_chat && m_run && m_runContext) {
        const ConversationSession* live = m_turns.workspace().sessions().router().find(*m_chat);
        if (live && live->currentRun == m_run)
            m_turns.stop(*m_runContext);
    }
    m_chat.reset();
    m_run.reset();
    m_runContext.reset();
    m_session.clear();
    m_ack.clear();
    m_notice.clear();
}

void ChromePanelSync::startPolling()
{
    if (m_polling)
        return;
    m_polling = true;
    async::launch(poll());
}

QCoro::Task<> ChromePanelSync::poll()
{
    QPointer<ChromePanelSync> self(this);
    // Copied into the coroutine, because m_alive is gone once the object is; the destructor's
    // cancel reaches this copy and ends the sleep.
    const CancellationToken alive = m_alive;
    while (self && !alive.isCancelled()) {
        // Without the socket the session ends once; the cleared fields make later rounds do
        // nothing.
        if (QFileInfo::exists(m_plugin->socketPath()))
            co_await sync();
        else if (!m_session.isEmpty() || m_chat)
            endPanelSession();
        if (!self || alive.isCancelled())
            co_return;
        try {
            co_await async::sleep(std::chrono::milliseconds(pollIntervalMs), alive);
        } catch (const Cancelled&) {
            co_return;
        }
    }
}
