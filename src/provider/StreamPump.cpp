/*
 * Runs streamed requests on a worker thread and passes their results to the main thread in
 * batches. start() queues open() on the worker, which picks a StreamConnection or a QNetworkReply;
 * both report through note(), which merges changes into the reply's news under its mutex.
 * handOver() then posts deliver() to the main thread, with at most one pending per reply, either
 * at once when note() is told so or from tick(). The hub object's event queue runs posted work in
 * order, so an abort's drop() comes after the open() it cancels.
 */
#include "provider/StreamPump.h"

#include "base/MainThread.h"
#include "provider/IdleConnections.h"
#include "provider/ModelSession.h"
#include "provider/NetworkError.h"
#include "provider/StreamConnection.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSslError>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace {

// Null before the first shared() and again once shutDown() has begun; abort() then has no worker
// to tell and just silences the sink.
StreamPump* s_pump = nullptr;  // main thread only

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void captureHeaders(QNetworkReply* reply, PumpedReplyNews& news)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // There is no status before the response head is in, or when the request failed without one;
    // news.headers then stays false and a later signal tries again.
    if (!status.isValid())
        return;
    news.headers = true;
    news.status = status.toInt();
    news.headerPairs = reply->rawHeaderPairs();
}

}  // namespace

void PumpedReply::abort()
{
    if (m_aborted)
        return;
    // Set on the thread deliver() runs on, so a delivery already queued at this moment still finds
    // the flag and reports nothing.
    m_aborted = true;
    m_sink = nullptr;
    if (s_pump) {
        s_pump->post([pump = s_pump, self = shared_from_this()] { pump->drop(self); });
    }
}

void PumpedReply::deliver()
{
    PumpedReplyNews news;
    {
        QMutexLocker lock(&m_mutex);
        // Taking the batch and clearing both flags under one lock lets the worker begin an empty
        // batch and post again; what it notes afterwards goes into the next delivery.
        news = std::exchange(m_news, PumpedReplyNews());
        m_fresh = false;
        m_posted = false;
    }
    if (m_aborted || !m_sink)
        return;
    // The last news ends the hand-overs; the sink is let go here, on the main thread.
    if (news.finished)
        std::exchange(m_sink, nullptr)(std::move(news));
    else
        m_sink(std::move(news));
}

std::optional<qint64> PumpedReply::waitingForMs()
{
    QMutexLocker lock(&m_mutex);
    if (!m_fresh)
        return std::nullopt;
    // Counted from the newest change, not the oldest: news noted at 0 ms and 40 ms, asked about at
    // 100 ms, gives 60.
    return std::max<qint64>(0, (steadyNs() - m_freshAtNs) / 1'000'000);
}

StreamPump& StreamPump::shared()
{
    if (!s_pump) {
        s_pump = new StreamPump;
        // Qualified because StreamPump::start(), which takes a request, hides the one of QThread.
        s_pump->QThread::start();
        qAddPostRoutine(&StreamPump::shutDown);
    }
    return *s_pump;
}

// The hub takes posted work once the thread's loop runs.
StreamPump::StreamPump() : m_hubObject(new QObject), m_hub(m_hubObject)
{
    setObjectName(QStringLiteral("StreamPump"));
    m_hubObject->moveToThread(this);
}

StreamPump::~StreamPump()
{
    delete m_hubObject;
}

void StreamPump::shutDown()
{
    if (!s_pump)
        return;
    // Cleared first, so an abort() from here on posts nothing to a pump being deleted. wait() lets
    // run() finish its clean-up, which still uses the members, before the delete.
    StreamPump* pump = std::exchange(s_pump, nullptr);
    pump->quit();
    pump->wait();
    delete pump;
}

void StreamPump::post(std::function<void()> fn)
{
    {
        // Held across the check and the queueing, so run() cannot clear m_hub in between; work
        // posted after that is discarded.
        QMutexLocker lock(&m_hubMutex);
        if (!m_hub)
            return;
        QMetaObject::invokeMethod(m_hub, std::move(fn), Qt::QueuedConnection);
    }
    {
        const std::lock_guard lock(m_wakeMutex);
        // The flag outlasts the notify: a post that lands just before tick() starts to wait is
        // still seen by the wait's predicate, where a bare notify would be lost.
        m_woken = true;
    }
    m_wakeCondition.notify_one();
}

std::shared_ptr<PumpedReply> StreamPump::start(const QNetworkRequest& request, const QByteArray& method, const QByteArray& body,
                                               PumpedReply::Sink sink)
{
    auto reply = std::make_shared<PumpedReply>(std::move(sink));
    post([this, reply, request, method, body] { open(reply, request, method, body); });
    return reply;
}

void StreamPump::run()
{
    // These objects belong to this thread and live on its stack, so the member pointers to them
    // hold only until run() returns.
    QNetworkAccessManager manager;
    ModelSession::configure(&manager);
    IdleConnections idle;
    m_idle = &idle;
    QTimer tick;
    // A zero interval fires as soon as the loop has worked off its pending events; the length of a
    // frame comes from the sleep in tick().
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, m_hubObject, [this] { this->tick(); });
    m_manager = &manager;
    m_tick = &tick;
    exec();
    {
        QMutexLocker lock(&m_hubMutex);
        m_hub = nullptr;
    }
    for (const std::shared_ptr<PumpedReply>& reply : std::exchange(m_running, {})) {
        if (reply->m_reply) {
            QObject::disconnect(reply->m_reply, nullptr, m_hubObject, nullptr);
            reply->m_reply->abort();
            reply->m_reply = nullptr;
        }
        if (StreamConnection* connection = std::exchange(reply->m_connection, nullptr)) {
            connection->abort();
            // Deleted at once rather than later, because the connection was given a pointer to
            // idle, which ends with this function.
            delete connection;
        }
    }
    m_tick = nullptr;
    m_manager = nullptr;
    m_idle = nullptr;
}

void StreamPump::open(const std::shared_ptr<PumpedReply>& reply, QNetworkRequest request, QByteArray method, QByteArray body)
{
    m_running.append(reply);
    if (StreamConnection::handles(request, method))
        openConnection(reply, request, method, body);
    else
        openNetwork(reply, request, method, body);
}

void StreamPump::openConnection(const std::shared_ptr<PumpedReply>& reply, const QNetworkRequest& request,
                                const QByteArray& method, const QByteArray& body)
{
    StreamConnection::Sink sink;
    // The head goes over at once; the body waits for the frame's hand-over.
    sink.head = [this, reply](int status, QList<QPair<QByteArray, QByteArray>> headers) {
        note(reply, [&](PumpedReplyNews& news) {
            news.headers = true;
            news.status = status;
            news.headerPairs = std::move(headers);
        }, true);
        // From the head on, data is noted without a hand-over, so the tick has to run to pass it
        // on.
        pace(reply);
    };
    sink.data = [this, reply](QByteArray bytes) { note(reply, [&](PumpedReplyNews& news) { news.data += bytes; }, false); };
    sink.end = [this, reply](QNetworkReply::NetworkError error, QString detail, std::optional<int> certificateCode) {
        note(reply, [&](PumpedReplyNews& news) {
            news.finished = true;
            news.error = error;
            news.errorString = detail;
            if (certificateCode)
                news.certificateCode = certificateCode;
        }, true);
        finish(reply);
    };
    sink.fallBack = [this, reply, request, method, body] {
        // finish() takes the reply off m_running, so it is added again for the second attempt; the
        // caller keeps the same reply.
        finish(reply);
        m_running.append(reply);
        openNetwork(reply, request, method, body);
    };
    reply->m_connection = new StreamConnection(request, method, body, std::move(sink), m_idle, m_hubObject);
    reply->m_connection->start();
}

// Called from within the connection's own callbacks, hence deleteLater(). With m_connection
// cleared, a later drop() finds no connection to abort.
void StreamPump::finish(const std::shared_ptr<PumpedReply>& reply)
{
    m_running.removeOne(reply);
    if (StreamConnection* connection = std::exchange(reply->m_connection, nullptr))
        connection->deleteLater();
}

void StreamPump::pace(const std::shared_ptr<PumpedReply>& reply)
{
    reply->m_paced = true;
    if (!m_tick->isActive()) {
        // Starting the frame now makes the first tick sleep up to a full handOverMs; a tick
        // already running for other replies keeps its rhythm.
        m_lastTickNs = steadyNs();
        m_tick->start();
    }
}

void StreamPump::openNetwork(const std::shared_ptr<PumpedReply>& reply, const QNetworkRequest& request,
                             const QByteArray& method, const QByteArray& body)
{
    QNetworkReply* network = method == "GET" ? m_manager->get(request) : m_manager->sendCustomRequest(request, method, body);
    reply->m_reply = network;
    QObject::connect(network, &QNetworkReply::metaDataChanged, m_hubObject, [this, reply, network] {
        note(reply, [network](PumpedReplyNews& news) { captureHeaders(network, news); }, false);
    });
    QObject::connect(network, &QNetworkReply::readyRead, m_hubObject, [this, reply, network] {
        note(reply, [network](PumpedReplyNews& news) {
            // deliver() leaves empty news behind, so the first change of each later batch takes
            // the status and headers again.
            if (!news.headers)
                captureHeaders(network, news);
            news.data += network->readAll();
        }, false);
    });
    QObject::connect(network, &QNetworkReply::sslErrors, m_hubObject, [this, reply](const QList<QSslError>& errors) {
        // Only recorded for the report; nothing here tells Qt to ignore the errors, so the
        // handshake still fails.
        note(reply, [errors](PumpedReplyNews& news) { news.certificateCode = certificateErrorCode(errors); }, false);
    });
    QObject::connect(network, &QNetworkReply::finished, m_hubObject, [this, reply, network] {
        QObject::disconnect(network, nullptr, m_hubObject, nullptr);
        note(reply, [network](PumpedReplyNews& news) {
            if (!news.headers)
                captureHeaders(network, news);
            // The last bytes must travel with the ending, as deliver() lets go of the sink once
            // finished is set.
            news.data += network->readAll();
            news.finished = true;
            news.error = network->error();
            news.errorString = network->errorString();
        }, true);
        reply->m_reply = nullptr;
        m_running.removeOne(reply);
        network->deleteLater();
    });
    // The network thread's posts are taken once a frame from the start.
    pace(reply);
}

void StreamPump::drop(const std::shared_ptr<PumpedReply>& reply)
{
    m_running.removeOne(reply);
    if (StreamConnection* connection = std::exchange(reply->m_connection, nullptr)) {
        connection->abort();
        connection->deleteLater();
    }
    QNetworkReply* network = std::exchange(reply->m_reply, nullptr);
    if (!network)
        return;
    QObject::disconnect(network, nullptr, m_hubObject, nullptr);
    // Qt reports an error status itself once the body is in; aborting such a
    // reply makes it report twice, so it is only dropped.
    const QVariant status = network->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // With no status yet this is false, so the reply is aborted, as it is during a 200; a 404 or
    // 304 is only disconnected and deleted.
    const bool errorStatus = status.isValid() && (status.toInt() < 200 || status.toInt() > 299);
    if (!network->isFinished() && network->error() == QNetworkReply::NoError && !errorStatus)
        network->abort();
    network->deleteLater();
}

// The change runs with the reply's mutex held, so it must be short and must not lock that mutex
// again.
void StreamPump::note(const std::shared_ptr<PumpedReply>& reply, const std::function<void(PumpedReplyNews&)>& change, bool now)
{
    {
        QMutexLocker lock(&reply->m_mutex);
        change(reply->m_news);
        reply->m_fresh = true;
        reply->m_freshAtNs = steadyNs();
    }
    if (now)
        handOver(reply);
}

void StreamPump::handOver(const std::shared_ptr<PumpedReply>& reply)
{
    {
        QMutexLocker lock(&reply->m_mutex);
        // Nothing is lost when a delivery is already posted: deliver() takes the news as they
        // stand when it runs, including an ending noted meanwhile.
        if (!reply->m_fresh || reply->m_posted)
            return;
        reply->m_posted = true;
    }
    postToMainThread([reply] { reply->deliver(); });
}

void StreamPump::tick()
{
    {
        // What was posted so far has been taken.
        const std::lock_guard lock(m_wakeMutex);
        m_woken = false;
    }
    bool paced = false;
    for (const std::shared_ptr<PumpedReply>& reply : QList(m_running)) {
        handOver(reply);
        paced = paced || reply->m_paced;
    }
    // Until a connection of its own has its head, its socket wakes the thread.
    if (!paced) {
        // Also reached when m_running is empty, so an idle pump does not spin on the zero timer;
        // pace() starts it again.
        m_tick->stop();
        return;
    }
    // Sleep off the rest of the frame outside the event loop: what the sockets
    // and the network thread bring meanwhile is taken in one go when the loop
    // runs again. An abort or a new request from the main thread wakes it early.
    const qint64 due = m_lastTickNs + qint64(handOverMs) * 1'000'000;
    const qint64 now = steadyNs();
    if (due > now) {
        std::unique_lock lock(m_wakeMutex);
        // With the last tick at 100 ms and now at 110, this waits up to 22 ms, until 132.
        m_wakeCondition.wait_for(lock, std::chrono::nanoseconds(due - now), [this] { return m_woken; });
        m_woken = false;
    }
    // An early wake still records the planned 132, so the next sleep runs to 164; a tick that came
    // late, at 150, counts from 150 and makes up no missed frames.
    m_lastTickNs = std::max(due, now);
}
