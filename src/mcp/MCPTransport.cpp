/*
 * Carries JSON-RPC calls to one HTTP endpoint as coroutines. start() has to come first: it sends
 * initialize through call(), checks the answer and then posts the initialized notification, and
 * makeRequest() puts the session id and version learned on the way into later headers. call()
 * reads one JSON body or an event stream and hands the messages to decode(), which gives a result
 * only for the id just sent. While call() is still reading, decode() may itself POST a reply to a
 * request from the server. stop() ends the session and gives up the network manager, so it comes
 * last.
 */
#include "mcp/MCPTransport.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "mcp/MCPAuthorizationError.h"
#include "mcp/MCPWire.h"
#include "provider/HttpTransfer.h"
#include "provider/ServerSentEventDecoder.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

namespace {

const QString kNoMatch = QStringLiteral("MCP 未返回与本次请求匹配的结果。");
// Characters of an error's code given as text.
constexpr qsizetype kCodeCharacters = 40;

// The error for a response that cannot be used.
[[noreturn]] void throwHttpError(int status)
{
    if (status == 0)
        throw WorkspaceError(QStringLiteral("MCP 返回了无效的 HTTP 响应。"));
    if (status == 401 || status == 403)
        throw MCPAuthorizationError::http(status);
    if (status >= 300 && status <= 399)
        throw WorkspaceError(QStringLiteral("MCP 服务发生重定向，请直接配置最终地址。"));
    // Whatever is left lands here, including a success status the caller did not want: a 200 given
    // to postAccepted(), which needs 202, is reported as HTTP 200.
    throw WorkspaceError(QStringLiteral("MCP 服务返回 HTTP %1。请检查端点地址和授权。").arg(status));
}

// Accepts 1 to 1024 bytes of visible ASCII, since makeRequest() copies the value into a header,
// where a space, CR or LF must not appear. The casts make bytes from 0x80 up compare as 128 to 255
// whether or not char is signed.
bool validSessionId(const QByteArray& value)
{
    if (value.isEmpty() || value.size() > 1024)
        return false;
    for (const char byte : value)
        if (uchar(byte) < 0x21 || uchar(byte) > 0x7e)
            return false;
    return true;
}

QString codeText(const QJsonValue& code)
{
    // JSON numbers arrive as doubles; 17 significant digits keep the value exact and print a whole
    // code without a fraction, so -32601 shows as "-32601".
    if (code.isDouble())
        return QString::number(code.toDouble(), 'g', 17);
    if (code.isString()) {
        // The server's own text, shown and told: a code, not a page.
        const QString text = code.toString();
        // A prefix shorter than the text means something was cut, and only then is the ellipsis
        // added.
        const QString kept = text::graphemePrefix(text, kCodeCharacters);
        return kept.size() == text.size() ? text : kept + QStringLiteral("…");
    }
    // A missing code, null, a boolean, an array or an object ends here.
    return QStringLiteral("?");
}

}  // namespace

MCPTransport::MCPTransport(QUrl endpoint, QString token, CancellationToken cancellation)
    : m_endpoint(std::move(endpoint)), m_token(std::move(token)), m_cancellation(std::move(cancellation)),
      m_manager(ModelSession::newManager())
{
}

MCPTransport::~MCPTransport()
{
    // The pointer is null once stop() has run, which keeps the manager from being scheduled for
    // deletion twice.
    if (m_manager)
        m_manager->deleteLater();
}

QNetworkRequest MCPTransport::makeRequest() const
{
    QNetworkRequest request(m_endpoint);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json, text/event-stream");
    // Both optionals are unset until start() fills them, so initialize goes out without these two
    // headers.
    if (m_version)
        request.setRawHeader("MCP-Protocol-Version", m_version->toUtf8());
    if (m_sessionId)
        request.setRawHeader("Mcp-Session-Id", *m_sessionId);
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    return request;
}

QCoro::Task<> MCPTransport::start()
{
    const QString method = QStringLiteral("initialize");
    // A session id in the answer is stored inside call(), before the checks below. If one of them
    // throws, stop() can still end that session.
    const QJsonObject result = co_await call(method, mcpwire::initializeParams());
    if (!mcpwire::supportedVersion(result))
        throw WorkspaceError(QStringLiteral("MCP 服务返回了不兼容的协议版本。"));
    if (!mcpwire::declaresTools(result))
        throw WorkspaceError(QStringLiteral("该 MCP 服务未声明工具能力。"));
    // Set before the notification is posted, so that makeRequest() already adds the version header
    // to it.
    m_version = result.value(QStringLiteral("protocolVersion")).toString();
    co_await postAccepted(mcpwire::initializedNotification());
}

QCoro::Task<> MCPTransport::postAccepted(QJsonObject message)
{
    const ModelSession session{m_manager, requestTimeoutMs, resourceTimeoutMs};
    auto transfer = co_await HttpTransfer::open(session, makeRequest(), QByteArray("POST"), mcpwire::encode(message), m_cancellation);
    const int status = transfer->status();
    // The status alone decides, so the transfer is dropped without reading a body.
    transfer->cancel();
    if (status != 202)
        throwHttpError(status);
}

QCoro::Task<QJsonObject> MCPTransport::call(QString method, QJsonObject params)
{
    m_cancellation.throwIfCancelled();
    const QString id = mcpwire::newRequestId();
    const ModelSession session{m_manager, requestTimeoutMs, resourceTimeoutMs};
    auto transfer = co_await HttpTransfer::open(session, makeRequest(), QByteArray("POST"),
                                                mcpwire::encode(mcpwire::request(id, method, params)), m_cancellation);
    const int status = transfer->status();
    if (status < 200 || status > 299) {
        transfer->cancel();
        throwHttpError(status);
    }
    // The session id is taken from the initialize response alone; the same header on a later
    // answer is ignored. A null value means no session, while an empty but non-null one fails
    // validSessionId().
    if (method == QLatin1String("initialize")) {
        const QByteArray sessionId = transfer->header("Mcp-Session-Id");
        if (!sessionId.isNull()) {
            if (!validSessionId(sessionId)) {
                transfer->cancel();
                throw WorkspaceError(QStringLiteral("MCP 服务返回了无效的会话标识。"));
            }
            m_sessionId = sessionId;
        }
    }

    const QString mime = transfer->mimeType();
    if (mime == QLatin1String("application/json")) {
        // Asking for one byte more than the limit tells a full body from an oversized one:
        // 2,097,152 bytes pass, 2,097,153 fail.
        QByteArray body = co_await transfer->readUpTo(responseLimit + 1);
        transfer->cancel();
        if (body.size() > responseLimit)
            throw WorkspaceError(QStringLiteral("MCP 返回内容过大。"));
        // A single body has no later message to wait for, so a notification or a foreign id here
        // is an error, unlike in the stream below.
        std::optional<QJsonObject> result = co_await decode(std::move(body), id);
        if (!result)
            throw WorkspaceError(kNoMatch);
        co_return *result;
    }
    if (mime != QLatin1String("text/event-stream")) {
        transfer->cancel();
        throw WorkspaceError(QStringLiteral("MCP 服务应返回 application/json 或 text/event-stream。"));
    }

    ServerSentEventDecoder decoder;
    // Counts the raw bytes of the whole stream, across events, not the size of one event.
    qsizetype count = 0;
    while (true) {
        std::optional<QByteArray> chunk = co_await transfer->read();
        if (!chunk)
            break;
        // Feeding single bytes lets an event that ends in mid-chunk be handled at once; bytes
        // after the matching answer are not looked at.
        for (const char byte : *chunk) {
            if (count >= responseLimit) {
                transfer->cancel();
                throw WorkspaceError(QStringLiteral("MCP 事件流内容过大。"));
            }
            ++count;
            std::optional<QString> event = decoder.feed(byte);
            if (!event)
                continue;
            // An empty result means the event was a message from the server or a reply to another
            // id, so reading goes on.
            std::optional<QJsonObject> result = co_await decode(event->toUtf8(), id);
            if (result) {
                transfer->cancel();
                co_return *result;
            }
        }
    }
    throw WorkspaceError(kNoMatch);
}

QCoro::Task<std::optional<QJsonObject>> MCPTransport::decode(QByteArray data, QString id)
{
    const mcpwire::Parsed parsed = co_await mcpwire::parse(std::move(data));
    // Parsing may have waited on a worker thread, so a cancellation that came meanwhile is noticed
    // before the message has any effect.
    m_cancellation.throwIfCancelled();
    const QJsonDocument& document = parsed.document;
    if (parsed.error.error != QJsonParseError::NoError)
        throw WorkspaceError(QStringLiteral("MCP 返回了无法解析的 JSON：%1").arg(parsed.error.errorString()));
    const QJsonObject message = document.object();
    if (!document.isObject() || message.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")))
        throw WorkspaceError(QStringLiteral("MCP 消息格式无效。"));
    // Tested before the id, because a server's request carries an id of its own. With an id it is
    // a request and gets a reply; without one it is a notification and is dropped. The reply is
    // awaited, so a failure to deliver it ends the running call() too.
    if (message.value(QStringLiteral("method")).isString()) {
        if (message.contains(QStringLiteral("id")))
            co_await postAccepted(mcpwire::replyTo(message));
        co_return std::nullopt;
    }
    const QJsonValue replyId = message.value(QStringLiteral("id"));
    // Request ids are sent as strings, so a numeric or null id cannot match.
    if (!replyId.isString() || replyId.toString() != id)
        co_return std::nullopt;
    const QJsonValue error = message.value(QStringLiteral("error"));
    // Looked at before the result, so a message holding both counts as an error.
    if (error.isObject()) {
        const QJsonObject object = error.toObject();
        const QJsonValue detail = object.value(QStringLiteral("message"));
        QString text = QStringLiteral("无说明");
        if (detail.isString())
            text = text::graphemePrefix(detail.toString(), 400);
        throw WorkspaceError(QStringLiteral("MCP 服务错误（") + codeText(object.value(QStringLiteral("code")))
                             + QStringLiteral("）：") + text);
    }
    const QJsonValue result = message.value(QStringLiteral("result"));
    if (!result.isObject())
        throw WorkspaceError(QStringLiteral("MCP 未返回结果对象。"));
    co_return result.toObject();
}

QCoro::Task<> MCPTransport::stop()
{
    if (m_sessionId) {
        // The DELETE is a courtesy: it has short timeouts, ignores m_cancellation so that it also
        // goes out after a cancelled call, and its failures are swallowed so that the manager
        // below is still released.
        const ModelSession session{m_manager, closeTimeoutMs, closeTimeoutMs};
        try {
            auto transfer = co_await HttpTransfer::open(session, makeRequest(), QByteArray("DELETE"), QByteArray(),
                                                        CancellationToken::none());
            transfer->cancel();
        } catch (...) {
        }
    }
    if (m_manager) {
        m_manager->deleteLater();
        m_manager = nullptr;
    }
}
