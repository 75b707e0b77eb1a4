#pragma once

#include "base/CancellationToken.h"
#include "base/Clock.h"
#include "base/OneShotWait.h"
#include "provider/ModelSession.h"
#include "provider/StreamPump.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QNetworkReply;

// One HTTP request whose body is read as it arrives. Redirects are not
// followed: a 3xx answer is the response. Idle and total time-outs run on
// Clock::current() and fail the transfer with NetworkError::timedOut.
class HttpTransfer : public QObject {
    Q_OBJECT
public:
    ~HttpTransfer() override;

    // Sends the request and returns once the status and headers arrived.
    // Throws NetworkError, or Cancelled when the token is cancelled.
    static QCoro::Task<std::shared_ptr<HttpTransfer>> open(ModelSession session, QNetworkRequest request, QByteArray method,
                                                           QByteArray body, CancellationToken token);

    // 0 when the answer is not HTTP.
    int status() const { return m_status; }
    QByteArray header(const QByteArray& name) const;
    // The lower-case MIME type of Content-Type, without parameters; empty when none.
    QString mimeType() const;

    // Whether the body is an event stream: its Content-Type says so, or, with
    // none, its first bytes are not a JSON value's. Those bytes are read again
    // by the next read. Throws like read.
    QCoro::Task<bool> isEventStream();
    // The next bytes of the body, nullopt at its end. Throws NetworkError or Cancelled.
    QCoro::Task<std::optional<QByteArray>> read();
    // Reads up to limit bytes (or the whole body when it is shorter).
    QCoro::Task<QByteArray> readUpTo(qsizetype limit);

    // When on Clock::current() the last bytes came from the peer, those the
    // stream pump still holds for the main thread counted as they arrived.
    qint64 lastArrivalMs();

    // Stops the transfer; a pending read fails with NetworkError::cancelled.
    void cancel();
    bool isFinished() const { return m_finished; }

private:
    HttpTransfer(ModelSession session, CancellationToken token);
    void start(const QNetworkRequest& request, const QByteArray& method, const QByteArray& body);
    void wake();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void absorb(PumpedReplyNews news);
    void takeHeaders(int status, QList<QPair<QByteArray, QByteArray>> pairs);
    void settle(QNetworkReply::NetworkError error, const QString& errorString);
    void armIdleTimer(qint64 delayMs);
    void stopTimers();
    // Ends the transfer with a failure code; later reads fail with it.
    void stop(int code);
    QCoro::Task<> waitForChange();

    ModelSession m_session;
    CancellationToken m_token;
    CancellationToken::Registration m_cancelRegistration;
    QPointer<QNetworkReply> m_reply;
    std::shared_ptr<PumpedReply> m_pumped;  // instead of m_reply for a long stream
    OneShotWait<bool> m_signal;
    QByteArray m_buffer;
    QList<QPair<QByteArray, QByteArray>> m_headerPairs;
    bool m_headers = false;
    bool m_finished = false;
    bool m_timedOut = false;
    int m_status = 0;
    std::optional<int> m_certificateCode;
    std::optional<int> m_errorCode;
    QString m_errorDetail;
    Clock* m_clock = nullptr;
    qint64 m_idleTimeoutMs = 0;
    qint64 m_lastActivityMs = 0;
    Clock::TimerId m_idleTimer = 0;
    Clock::TimerId m_totalTimer = 0;
};
