#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <optional>

class QTcpServer;
class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 (HTTPS with a TLS configuration) that plays
// a script: the n-th connection it accepts answers its requests with the n-th
// list of answers, one answer a request. Each answer is pieces sent after
// their pauses, then the connection is kept, closed or reset; a request past a
// connection's answers (or on a connection past the script) is read and the
// connection closed unanswered. Every request read is recorded.
class ScriptedHttpServer : public QObject {
public:
    struct Piece {
        QByteArray bytes;
        int delayMs = 0;  // after the request or the previous piece
    };
    enum class After { keep, close, reset };
    struct Answer {
        QList<Piece> pieces;
        After after = After::keep;
        // Sent by sendLate() once the answer is out, as if the server spoke on an idle connection.
        QByteArray late;
    };
    using Connection = QList<Answer>;
    struct Seen {
        int connection = 0;  // from 0, in the order accepted
        QByteArray head;     // request line and header lines, without the blank line
        QByteArray body;
        bool answered = false;
        QByteArray header(const QByteArray& name) const;
        QByteArray target() const;
    };

    explicit ScriptedHttpServer(QList<Connection> script, std::optional<QSslConfiguration> tls = std::nullopt);
    ~ScriptedHttpServer() override;

    quint16 port() const;
    // "<scheme>://127.0.0.1:<port><path>"
    QString url(const QString& path = QStringLiteral("/v1/x")) const;
    int accepted() const { return m_accepted; }
    const QList<Seen>& requests() const { return m_seen; }
    // Writes the late bytes of every answer sent so far, straight to the kernel.
    void sendLate();

private:
    struct Link;
    void serve(QTcpSocket* socket);
    void onRequest(const std::shared_ptr<Link>& link);
    void sendFrom(const std::shared_ptr<Link>& link, int index);
    static void reset(QTcpSocket* socket);

    QList<Connection> m_script;
    QTcpServer* m_server;
    bool m_secure;
    int m_accepted = 0;
    QList<Seen> m_seen;
    QList<std::shared_ptr<Link>> m_links;
};
