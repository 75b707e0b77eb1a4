/*
 * Runs one HTTP request and lets a coroutine read the response as it arrives. open() starts it
 * either on a QNetworkReply or, for long event streams, through the shared pump; both routes fill
 * the same headers and m_buffer and wake the waiting coroutine. A transfer ends once, through
 * settle() when the network reports the end or stop() on a time-out or cancellation, and
 * m_finished makes later reports harmless. Each wait replaces m_signal, so only one coroutine may
 * wait on a transfer at a time.
 */
#include "provider/HttpTransfer.h"

#include "base/Errors.h"
#include "provider/NetworkError.h"
#include "platform/TrustedRoots.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>

namespace {

// Qt reports HTTP error statuses as reply errors too; those are answers, not failures.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::ProtocolInvalidOperationError && error <= QNetworkReply::ProtocolInvalidOperationError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError) ||
        error == QNetworkReply::ProxyAuthenticationRequiredError;
}

int transportCode(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError: return NetworkError::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::TemporaryNetworkFailureError: return NetworkError::networkConnectionLost;
    case QNetworkReply::HostNotFoundError: return NetworkError::cannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError: return NetworkError::timedOut;
    case QNetworkReply::OperationCanceledError: return NetworkError::cancelled;
    case QNetworkReply::SslHandshakeFailedError: return NetworkError::secureConnectionFailed;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError: return NetworkError::notConnectedToInternet;
    case QNetworkReply::ProtocolUnknownError: return NetworkError::badURL;
    case QNetworkReply::ProtocolFailure: return NetworkError::badServerResponse;
    default: return NetworkError::unknown;
    }
}

// Provider streams may run long with many small chunks; they go through the pump.
bool isLongStream(const ModelSession& session, const QNetworkRequest& request)
{
    if (!request.rawHeader("Accept").startsWith("text/event-stream"))
        return false;
    // The pump is not told which manager to use, so a session with a manager of its own keeps its
    // request there.
    return !session.manager || session.manager == ModelSession::standard().manager ||
        session.manager == ModelSession::extended().manager;
}

}  // namespace

// The clock is taken once, so timers are cancelled on the same clock that scheduled them.
HttpTransfer::HttpTransfer(ModelSession session, CancellationToken token)
    : m_session(session), m_token(std::move(token)), m_clock(&Clock::current()), m_idleTimeoutMs(session.requestTimeoutMs)
{
}

HttpTransfer::~HttpTransfer()
{
    m_cancelRegistration.reset();
    stopTimers();
    if (m_pumped)
        m_pumped->abort();
    if (m_reply) {
        // Disconnected before abort(), which emits finished and would otherwise call back into an
        // object being destroyed.
        m_reply->disconnect(this);
        if (!m_finished && !m_reply->isFinished() && m_reply->error() == QNetworkReply::NoError)
            m_reply->abort();
        // A reply must not be deleted inside a slot of its own signal, hence the deferred
        // deletion.
        m_reply->deleteLater();
    }
}

// Returns as soon as the headers are in, with the body still arriving. A failure before that is
// thrown here; a later one comes out of read().
QCoro::Task<std::shared_ptr<HttpTransfer>> HttpTransfer::open(ModelSession session, QNetworkRequest request, QByteArray method,
                                                              QByteArray body, CancellationToken token)
{
    token.throwIfCancelled();
    // Only a TLS connection needs the stores: a plain one (a local gateway) never waits for their reading.
    if (request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        co_await trustedroots::ready(token);
    std::shared_ptr<HttpTransfer> transfer(new HttpTransfer(session, token));
    transfer->start(request, method, body);
    // A wake does not promise headers, so the condition is tested again after each one.
    while (!transfer->m_headers && !transfer->m_finished)
        co_await transfer->waitForChange();
    if (!transfer->m_headers) {
        // A cancelled token is reported by its own exception rather than as a NetworkError.
        token.throwIfCancelled();
        throw NetworkError(transfer->m_errorCode.value_or(NetworkError::unknown), transfer->m_certificateCode,
                           transfer->m_errorDetail);
    }
    co_return transfer;
}

void HttpTransfer::start(const QNetworkRequest& request, const QByteArray& method, const QByteArray& body)
{
    QNetworkAccessManager* manager = m_session.manager ? m_session.manager : ModelSession::standard().manager;
    QNetworkRequest prepared = request;
    // The caller gets the server's own answer: redirects are not followed, and neither the cache
    // nor stored cookies or credentials take part.
    prepared.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    prepared.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    prepared.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    prepared.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    prepared.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    prepared.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // The request's own time-out, when set, bounds each wait for more data.
    if (request.transferTimeout() > 0)
        m_idleTimeoutMs = request.transferTimeout();
    // Qt's own time-out is switched off because the idle timer does that work.
    prepared.setTransferTimeout(0);
    QPointer<HttpTransfer> self(this);
    if (isLongStream(m_session, request)) {
        m_pumped = StreamPump::shared().start(prepared, method, body, [self](PumpedReplyNews news) {
            if (self)
                self->absorb(std::move(news));
        });
    } else {
        if (method == "GET")
            m_reply = manager->get(prepared);
        else
            m_reply = manager->sendCustomRequest(prepared, method, body);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpTransfer::onMetaData);
        connect(m_reply, &QNetworkReply::readyRead, this, &HttpTransfer::onReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &HttpTransfer::onFinished);
        // The errors are only recorded, not ignored, so the handshake still fails and settle()
        // reports it with this code.
        connect(m_reply, &QNetworkReply::sslErrors, this,
                [this](const QList<QSslError>& errors) { m_certificateCode = certificateErrorCode(errors); });
    }

    m_lastActivityMs = m_clock->monotonicMs();
    armIdleTimer(m_idleTimeoutMs);
    // Limits the whole transfer however steadily data arrives, whereas the idle timer limits only
    // silence.
    m_totalTimer = m_clock->schedule(m_session.resourceTimeoutMs, [self] {
        if (!self || self->m_finished)
            return;
        self->m_totalTimer = 0;
        self->m_timedOut = true;
        self->stop(NetworkError::timedOut);
    });
    m_cancelRegistration = m_token.onCancel([self] {
        if (self)
            self->stop(NetworkError::cancelled);
    });
}

// Arrivals only update a time stamp; the timer works out the silence when it fires and sleeps for
// the remainder. With a 60000 ms limit and data 45000 ms after arming, it fires at 60000, finds
// 15000 ms of silence and arms again for 45000.
void HttpTransfer::armIdleTimer(qint64 delayMs)
{
    QPointer<HttpTransfer> self(this);
    m_idleTimer = m_clock->schedule(delayMs, [self] {
        if (!self || self->m_finished)
            return;
        // The timer has fired, so its id is cleared before stopTimers() could cancel it.
        self->m_idleTimer = 0;
        const qint64 silent = self->m_clock->monotonicMs() - self->lastArrivalMs();
        if (silent >= self->m_idleTimeoutMs) {
            self->m_timedOut = true;
            self->stop(NetworkError::timedOut);
            return;
        }
        self->armIdleTimer(self->m_idleTimeoutMs - silent);
    });
}

qint64 HttpTransfer::lastArrivalMs()
{
    // While the pump is waiting for data, now minus its waiting time is a second reading of the
    // last arrival, and the later one counts. At 100000 with activity noted at 40000 and a wait of
    // 5000, the result is 95000.
    if (m_pumped && !m_finished)
        if (const std::optional<qint64> waiting = m_pumped->waitingForMs())
            return std::max(m_lastActivityMs, m_clock->monotonicMs() - *waiting);
    return m_lastActivityMs;
}

void HttpTransfer::stopTimers()
{
    if (m_idleTimer)
        m_clock->cancel(std::exchange(m_idleTimer, 0));
    if (m_totalTimer)
        m_clock->cancel(std::exchange(m_totalTimer, 0));
}

void HttpTransfer::wake()
{
    m_signal.complete(true);
}

// A wake() that comes while nobody waits is not kept, because a fresh signal is installed here.
// Callers must therefore test their condition before each wait and again after it.
QCoro::Task<> HttpTransfer::waitForChange()
{
    m_signal = OneShotWait<bool>();
    co_await m_signal.wait(m_token);
}

void HttpTransfer::onMetaData()
{
    if (!m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status there are no headers yet, and m_headers stays false.
    if (status.isValid())
        takeHeaders(status.toInt(), m_reply->rawHeaderPairs());
    m_lastActivityMs = m_clock->monotonicMs();
    wake();
}

void HttpTransfer::takeHeaders(int status, QList<QPair<QByteArray, QByteArray>> pairs)
{
    m_status = status;
    m_headers = true;
    m_headerPairs = std::move(pairs);
}

void HttpTransfer::onReadyRead()
{
    if (!m_reply)
        return;
    // Makes sure the headers are taken before any body byte is handed on.
    if (!m_headers)
        onMetaData();
    m_buffer += m_reply->readAll();
    m_lastActivityMs = m_clock->monotonicMs();
    wake();
}

void HttpTransfer::onFinished()
{
    if (!m_reply || m_finished)
        return;
    if (!m_headers) {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            takeHeaders(status.toInt(), m_reply->rawHeaderPairs());
    }
    // The rest of the body is collected before settle() marks the end, so the tail is not lost.
    m_buffer += m_reply->readAll();
    settle(m_reply->error(), m_reply->errorString());
}

// One piece of news may carry headers, data and the end together. They are applied in that order
// because settle() needs m_headers to tell an HTTP error status from a failed transfer.
void HttpTransfer::absorb(PumpedReplyNews news)
{
    if (m_finished)
        return;
    if (news.certificateCode)
        m_certificateCode = news.certificateCode;
    if (news.headers && !m_headers)
        takeHeaders(news.status, std::move(news.headerPairs));
    m_buffer += news.data;
    m_lastActivityMs = m_clock->monotonicMs();
    if (news.finished)
        settle(news.error, news.errorString);
    else
        wake();
}

void HttpTransfer::settle(QNetworkReply::NetworkError error, const QString& errorString)
{
    // An error status with headers is a normal answer, so no error code is set and its body can be
    // read to the end.
    if (error != QNetworkReply::NoError && !(m_headers && isHttpStatusError(error))) {
        int code = transportCode(error);
        if (m_timedOut)
            code = NetworkError::timedOut;
        if (code == NetworkError::secureConnectionFailed && !m_certificateCode && error == QNetworkReply::SslHandshakeFailedError)
            m_certificateCode = std::nullopt;
        m_errorCode = code;
        m_errorDetail = errorString;
    }
    // m_buffer is left as it is; read() hands out what remains before it reports the end or the
    // error. The wake comes last so that the waiter finds the final state.
    m_finished = true;
    m_pumped.reset();
    stopTimers();
    m_cancelRegistration.reset();
    wake();
}

QByteArray HttpTransfer::header(const QByteArray& name) const
{
    for (const auto& [key, value] : m_headerPairs)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// "Text/HTML; charset=utf-8" gives "text/html"; a missing header gives an empty string, which
// isEventStream() relies on.
QString HttpTransfer::mimeType() const
{
    const QByteArray value = header("Content-Type");
    const qsizetype semicolon = value.indexOf(';');
    return QString::fromLatin1(semicolon < 0 ? value : value.left(semicolon)).trimmed().toLower();
}

QCoro::Task<std::optional<QByteArray>> HttpTransfer::read()
{
    for (;;) {
        // Buffered bytes come before the outcome, so data received ahead of a failure still
        // reaches the caller.
        if (!m_buffer.isEmpty())
            co_return std::exchange(m_buffer, QByteArray());
        if (m_finished) {
            if (m_errorCode) {
                // If the token was cancelled, its exception is thrown; after a plain cancel() the
                // token is untouched and the NetworkError below follows.
                if (*m_errorCode == NetworkError::cancelled)
                    m_token.throwIfCancelled();
                throw NetworkError(*m_errorCode, m_certificateCode, m_errorDetail);
            }
            co_return std::nullopt;
        }
        co_await waitForChange();
    }
}

// Trusts a declared type. Without one, it looks at the first non-blank byte: '{' or '[' suggests
// JSON, anything else a stream, so "\n\ndata: x" counts as one and a wholly blank body does not.
QCoro::Task<bool> HttpTransfer::isEventStream()
{
    const QString type = mimeType();
    if (!type.isEmpty())
        co_return type == QStringLiteral("text/event-stream");
    QByteArray head;
    qsizetype first = 0;
    for (;;) {
        while (first < head.size() && QChar::isSpace(uchar(head[first])))
            ++first;
        // Blank bytes are looked through only so far.
        if (first < head.size() || head.size() > 65'536)
            break;
        std::optional<QByteArray> chunk = co_await read();
        if (!chunk)
            break;
        head += *chunk;
    }
    const bool stream = first < head.size() && head[first] != '{' && head[first] != '[';
    // Puts the inspected bytes back ahead of newer ones, so the next read() starts at the
    // beginning of the body.
    m_buffer.prepend(head);
    co_return stream;
}

// Gives fewer bytes than the limit only when the body ends first. With a limit of 10 and chunks of
// 6 and 8, the surplus 4 go back to the front of the buffer.
QCoro::Task<QByteArray> HttpTransfer::readUpTo(qsizetype limit)
{
    QByteArray out;
    while (out.size() < limit) {
        auto chunk = co_await read();
        if (!chunk)
            break;
        out += *chunk;
    }
    if (out.size() > limit) {
        m_buffer.prepend(out.mid(limit));
        out.truncate(limit);
    }
    co_return out;
}

void HttpTransfer::cancel()
{
    stop(NetworkError::cancelled);
}

void HttpTransfer::stop(int code)
{
    if (m_finished)
        return;
    // Set before anything is aborted, so news or signals caused by the abort are ignored and this
    // code stands.
    m_finished = true;
    m_errorCode = code;
    m_errorDetail.clear();
    stopTimers();
    m_cancelRegistration.reset();
    if (m_pumped)
        std::exchange(m_pumped, nullptr)->abort();
    if (m_reply) {
        // Disconnected first, because abort() emits finished.
        m_reply->disconnect(this);
        // Qt reports an error status itself once the body is in; aborting such
        // a reply makes it report twice, so it is only dropped.
        const bool errorStatus = m_headers && (m_status < 200 || m_status > 299);
        if (!m_reply->isFinished() && m_reply->error() == QNetworkReply::NoError && !errorStatus)
            m_reply->abort();
        m_reply->deleteLater();
        // Cleared so that the destructor does not handle the same reply again.
        m_reply.clear();
    }
    wake();
}
