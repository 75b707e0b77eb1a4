/*
 * Receives the redirect of a browser sign-in over a small local HTTP listener and hands the code
 * to the coroutine waiting in wait. Each accepted socket gathers bytes in receive until the
 * headers end; check then judges the request, answer builds the reply, and the result is passed on
 * once that reply has left. A request that is no valid callback gets its 400 and the wait goes on.
 * Result, time-out, cancellation and failed launch all meet in finish, which empties m_completion
 * first, so that a later ending finds nothing to complete.
 */
#include "drive/DriveLoopback.h"

#include "base/Errors.h"
#include "drive/DriveErrors.h"
#include "drive/DriveOAuth.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {

struct QueryItem {
    QString name;
    std::optional<QString> value;
};

// Splits before decoding, so an encoded "&" or "=" inside a value can't break it up. Only the
// first "=" separates: "a=b=c" gives "a" and "b=c". A piece without "=" has no value, unlike "a=",
// whose value is empty. A "+" stays a plus sign.
QList<QueryItem> queryItems(const QString& query)
{
    QList<QueryItem> items;
    if (query.isEmpty())
        return items;
    for (const QString& piece : query.split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        QueryItem item;
        item.name = QUrl::fromPercentEncoding(piece.left(equals < 0 ? piece.size() : equals).toUtf8());
        if (equals >= 0)
            item.value = QUrl::fromPercentEncoding(piece.mid(equals + 1).toUtf8());
        items.append(item);
    }
    return items;
}

}  // namespace

DriveLoopback::DriveLoopback(QObject* parent) : QObject(parent) {}

DriveLoopback::~DriveLoopback()
{
    // A wait still pending ends as cancelled instead of staying suspended on an object that is
    // gone.
    finish(std::make_exception_ptr(Cancelled()));
}

quint16 DriveLoopback::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

std::optional<DriveLoopback::Outcome> DriveLoopback::check(const QByteArray& request, const QString& state, quint16 port)
{
    const QStringList lines = QString::fromUtf8(request).split(QStringLiteral("\r\n"));
    const QString host = QStringLiteral("host: 127.0.0.1:") + QString::number(port);
    bool hostMatches = false;
    for (qsizetype i = 1; i < lines.size(); ++i)
        hostMatches = hostMatches || lines[i].toLower() == host;
    if (!hostMatches)
        return std::nullopt;
    const QStringList parts = lines.value(0).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 3 || parts[0] != u"GET" || !parts[1].startsWith(QStringLiteral("/oauth2/callback?")))
        return std::nullopt;
    const QString target = parts[1];
    const qsizetype mark = target.indexOf(u'?');
    const QUrl reference(target.left(mark), QUrl::StrictMode);
    if (!reference.isValid() || reference.path() != u"/oauth2/callback")
        return std::nullopt;
    QString query = target.mid(mark + 1);
    if (const qsizetype fragment = query.indexOf(u'#'); fragment >= 0)
        query.truncate(fragment);
    const QList<QueryItem> items = queryItems(query);

    QList<std::optional<QString>> states;
    for (const QueryItem& item : items)
        if (item.name == u"state")
            states.append(item.value);
    // The state must occur exactly once and match before error or code is looked at; otherwise any
    // local request could end the sign-in, even if only with a failure.
    if (states.size() != 1 || !states[0] || *states[0] != state)
        return std::nullopt;
    // An error outweighs a code in the same query. The loop goes on after an ordinary error
    // because a later "unavailable" has its own message.
    bool anyError = false;
    for (const QueryItem& item : items) {
        if (item.name != u"error")
            continue;
        if (item.value == QStringLiteral("unavailable"))
            return Outcome{false, QStringLiteral("发布方尚未开通此插件的浏览器授权，无需提供密钥。")};
        anyError = true;
    }
    if (anyError)
        return Outcome{false, QStringLiteral("登录已取消或未获授权。")};
    // Only the first code counts: "code=&code=x" is refused, as the empty value comes first.
    for (const QueryItem& item : items) {
        if (item.name != u"code")
            continue;
        if (item.value && !item.value->isEmpty())
            return Outcome{true, *item.value};
        return std::nullopt;
    }
    return std::nullopt;
}

QByteArray DriveLoopback::answer(const std::optional<Outcome>& outcome)
{
    QByteArray status = "200 OK";
    QString body;
    if (!outcome) {
        status = "400 Bad Request";
        body = QStringLiteral("无效请求。");
    } else if (outcome->success) {
        body = QStringLiteral("已收到授权回调，可以返回 Tamsel。");
    } else {
        body = QStringLiteral("授权未完成，可以返回 Tamsel 重试。");
    }
    // Content-Length counts bytes, not characters: the five characters of the 400 body make 15
    // bytes in UTF-8.
    const QByteArray bytes = body.toUtf8();
    return "HTTP/1.1 " + status +
        "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
        QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes;
}

QCoro::Task<DriveLoopback::Code> DriveLoopback::wait(Launch launch, CancellationToken cancel)
{
    m_state = DriveOAuth::random();
    auto* listener = new QTcpServer(this);
    // Port 0 lets the system choose a free port, so the redirect URI can be built only after
    // listening has succeeded.
    if (!listener->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        const QString reason = listener->errorString();
        delete listener;
        throw DriveLibraryError(reason);
    }
    m_listener = listener;
    // No completion exists yet, so finish only closes the listener here and the exception has to
    // be thrown directly.
    if (cancel.isCancelled()) {
        finish(std::make_exception_ptr(Cancelled()));
        throw Cancelled();
    }
    m_completion.emplace();
    // finish empties m_completion before it completes the wait, so the coroutine awaits its own
    // copy.
    OneShotWait<Code> completion = *m_completion;
    connect(listener, &QTcpServer::newConnection, this, &DriveLoopback::onConnection);
    m_clock = &Clock::current();
    QPointer<DriveLoopback> self(this);
    m_timer = m_clock->schedule(timeoutMs, [self] {
        if (!self)
            return;
        // The timer has fired, so its id is cleared before finish would try to cancel it.
        self->m_timer = 0;
        self->finish(std::make_exception_ptr(DriveLibraryError(QStringLiteral("浏览器授权等待超时，请重试。"))));
    });
    const CancellationToken::Registration registration = cancel.onCancel([self] {
        if (self)
            self->finish(std::make_exception_ptr(Cancelled()));
    });
    m_redirectURI = QStringLiteral("http://127.0.0.1:%1/oauth2/callback").arg(listener->serverPort());
    // Launch comes last, with completion, time-out and cancellation in place. If it returns false,
    // finish fails the completion and the await below throws that error.
    if (!launch(m_redirectURI, m_state))
        finish(std::make_exception_ptr(DriveLibraryError(QStringLiteral("未能打开系统浏览器。"))));
    co_return co_await completion.wait();
}

void DriveLoopback::onConnection()
{
    // One newConnection signal can stand for several sockets, so the queue is emptied. m_listener
    // is tested at each turn because finish sets it to null.
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        if (!m_completion || m_connections.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        socket->setReadBufferSize(8'192);
        m_connections.insert(socket, Connection{socket, {}, false});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receive(socket); });
        // Once a request is answered, the handler set up in receive sees to closing the socket;
        // dropping it here would lose the outcome.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto found = m_connections.find(socket);
            if (found != m_connections.end() && !found->answered)
                drop(socket);
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
            const auto found = m_connections.find(socket);
            if (found != m_connections.end() && !found->answered)
                drop(socket);
        });
        // Bytes that arrived before readyRead was connected raise no new signal, so they are read
        // now.
        if (socket->bytesAvailable() > 0)
            receive(socket);
    }
}

void DriveLoopback::drop(QTcpSocket* socket)
{
    // The entry and the signal connections go first because abort can emit disconnected, which
    // would lead back here. deleteLater is needed since the caller may be running inside one of
    // the socket's own signals.
    m_connections.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void DriveLoopback::receive(QTcpSocket* socket)
{
    auto found = m_connections.find(socket);
    if (found == m_connections.end() || found->answered)
        return;
    if (!m_completion) {
        drop(socket);
        return;
    }
    while (socket->bytesAvailable() > 0) {
        found->buffer += socket->read(8'192);
        if (found->buffer.contains("\r\n\r\n")) {
            // A request of exactly 16,384 bytes that contains the blank line is still checked; the
            // same size without it is dropped below, as it could only grow.
            if (found->buffer.size() > maxRequest) {
                drop(socket);
                return;
            }
            const std::optional<Outcome> outcome = check(found->buffer, m_state, port());
            found->answered = true;
            socket->write(answer(outcome));
            const QString redirectURI = m_redirectURI;
            // Runs after each write until nothing is left to send or the connection is lost. The
            // socket leaves m_connections before finish is called, because finish aborts every
            // socket still listed and would cut off the browser's page.
            auto sent = [this, socket, outcome, redirectURI] {
                if (socket->bytesToWrite() > 0 && socket->state() == QAbstractSocket::ConnectedState)
                    return;
                m_connections.remove(socket);
                socket->disconnect(this);
                socket->disconnectFromHost();
                socket->deleteLater();
                if (!outcome)
                    return;
                if (outcome->success)
                    finish(nullptr, Code{outcome->value, redirectURI});
                else
                    finish(std::make_exception_ptr(DriveLibraryError(outcome->value)));
            };
            connect(socket, &QTcpSocket::bytesWritten, this, sent);
            connect(socket, &QTcpSocket::errorOccurred, this, sent);
            return;
        }
        if (found->buffer.size() >= maxRequest) {
            drop(socket);
            return;
        }
    }
}

void DriveLoopback::finish(std::exception_ptr error, std::optional<Code> code)
{
    std::optional<OneShotWait<Code>> completion = std::exchange(m_completion, std::nullopt);
    if (m_timer && m_clock)
        m_clock->cancel(std::exchange(m_timer, 0));
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    // The keys are copied since drop removes entries from the hash. Completing the wait comes
    // last, when the port and sockets are already closed, because resuming the waiter may run code
    // of its own.
    const QList<QTcpSocket*> sockets = m_connections.keys();
    for (QTcpSocket* socket : sockets)
        drop(socket);
    if (!completion)
        return;
    if (code)
        completion->complete(*code);
    else
        completion->fail(error);
}
