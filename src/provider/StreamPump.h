#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;

// What a pumped reply has gathered since the main thread last took it.
struct PumpedReplyNews {
    bool headers = false;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headerPairs;
    QByteArray data;
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    std::optional<int> certificateCode;
};

// One reply run by the pump, shared by its worker side and the main thread.
class PumpedReply : public std::enable_shared_from_this<PumpedReply> {
public:
    // Called on the main thread with each batch; not called after abort().
    using Sink = std::function<void(PumpedReplyNews)>;

    explicit PumpedReply(Sink sink) : m_sink(std::move(sink)) {}

    // Main thread: stops the reply; nothing more is handed over.
    void abort();
    // Main thread: how long ago the pump last took bytes that still wait for
    // the main thread; nothing when none wait. A main thread kept busy past a
    // time-out learns from it that the peer kept sending meanwhile.
    std::optional<qint64> waitingForMs();

private:
    friend class StreamPump;
    void deliver();

    QMutex m_mutex;
    PumpedReplyNews m_news;      // guarded by m_mutex
    bool m_fresh = false;        // m_news holds something not yet taken
    qint64 m_freshAtNs = 0;      // when m_news last changed; guarded by m_mutex
    bool m_posted = false;       // a hand-over is on its way to the main thread
    bool m_aborted = false;      // main thread only
    Sink m_sink;                 // main thread only
    // Worker thread only: one of these runs the request.
    QNetworkReply* m_reply = nullptr;
    class StreamConnection* m_connection = nullptr;
    bool m_paced = false;  // its news wait for the next hand-over
};

// Runs long streamed replies on a thread of their own and hands what arrived
// to the main thread at most once a frame, so a stream of many small chunks
// does not wake the main thread for each. While a reply runs the thread
// sleeps between hand-overs rather than waiting on its event loop, so the
// network thread's posts in between wake nobody. Requests over http or https
// without a proxy, or over https through an HTTP proxy, skip the network
// thread: they speak HTTP/1.1 over a socket
// of their own, read once a frame (StreamConnection); the rest go through
// QNetworkAccessManager.
class StreamPump : public QThread {
public:
    static StreamPump& shared();

    // Starts the request on the pump's thread; the sink gets its news on the main thread.
    std::shared_ptr<PumpedReply> start(const QNetworkRequest& request, const QByteArray& method, const QByteArray& body,
                                       PumpedReply::Sink sink);

    static constexpr int handOverMs = 32;

protected:
    void run() override;

private:
    StreamPump();
    ~StreamPump() override;
    static void shutDown();
    void post(std::function<void()> fn);
    // Worker thread.
    void open(const std::shared_ptr<PumpedReply>& reply, QNetworkRequest request, QByteArray method, QByteArray body);
    void openNetwork(const std::shared_ptr<PumpedReply>& reply, const QNetworkRequest& request, const QByteArray& method,
                     const QByteArray& body);
    void openConnection(const std::shared_ptr<PumpedReply>& reply, const QNetworkRequest& request, const QByteArray& method,
                        const QByteArray& body);
    void finish(const std::shared_ptr<PumpedReply>& reply);
    void pace(const std::shared_ptr<PumpedReply>& reply);
    void drop(const std::shared_ptr<PumpedReply>& reply);
    void tick();
    void note(const std::shared_ptr<PumpedReply>& reply, const std::function<void(PumpedReplyNews&)>& change, bool now);
    void handOver(const std::shared_ptr<PumpedReply>& reply);

    friend class PumpedReply;

    // Lives on the pump's thread; deleted once the thread has ended.
    QObject* m_hubObject;
    QMutex m_hubMutex;
    QObject* m_hub;  // m_hubObject while it takes work; guarded by m_hubMutex
    // Work posted from the main thread (a start, an abort) ends the frame's sleep.
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    bool m_woken = false;  // guarded by m_wakeMutex
    // Worker thread only.
    QNetworkAccessManager* m_manager = nullptr;
    class IdleConnections* m_idle = nullptr;
    QList<std::shared_ptr<PumpedReply>> m_running;
    class QTimer* m_tick = nullptr;
    qint64 m_lastTickNs = 0;
};
