#pragma once

#include "base/CancellationToken.h"
#include "base/Clock.h"
#include "base/OneShotWait.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

// The one-shot listener of a browser sign-in's redirect on 127.0.0.1 at
// "/oauth2/callback". Whatever ends the wait (a callback, the 180 s time-out,
// cancellation, the launch failing) closes the port and every connection, once.
class DriveLoopback : public QObject {
    Q_OBJECT
public:
    using Launch = std::function<bool(const QString& redirectURI, const QString& state)>;
    struct Code {
        QString code;
        QString redirectURI;
    };
    // A valid callback: success carries the code, a failure its message.
    struct Outcome {
        bool success = false;
        QString value;
        bool operator==(const Outcome&) const = default;
    };

    static constexpr int maxConnections = 8;
    static constexpr qsizetype maxRequest = 16'384;
    static constexpr qint64 timeoutMs = 180'000;

    explicit DriveLoopback(QObject* parent = nullptr);
    ~DriveLoopback() override;

    // Listens, calls launch once with the redirect URI and a fresh state, and
    // returns the code of the first valid callback.
    QCoro::Task<Code> wait(Launch launch, CancellationToken cancel = CancellationToken::none());

    // The whole check of one request; nullopt when it is no valid callback.
    static std::optional<Outcome> check(const QByteArray& request, const QString& state, quint16 port);
    static QByteArray answer(const std::optional<Outcome>& outcome);

    // The port while listening, else 0.
    quint16 port() const;
    bool listening() const { return m_listener != nullptr; }

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        bool answered = false;
    };
    void onConnection();
    void receive(QTcpSocket* socket);
    void drop(QTcpSocket* socket);
    void finish(std::exception_ptr error, std::optional<Code> code = std::nullopt);

    QTcpServer* m_listener = nullptr;
    QHash<QTcpSocket*, Connection> m_connections;
    std::optional<OneShotWait<Code>> m_completion;
    Clock::TimerId m_timer = 0;
    Clock* m_clock = nullptr;
    QString m_state;
    QString m_redirectURI;
};
