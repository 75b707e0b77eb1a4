#pragma once

#include <QSslServer>
#include <QString>

// A certificate authority of a test's own, made with openssl in folder:
// <prefix>ca.pem (and .key) and a server certificate for 127.0.0.1 it signed,
// <prefix>leaf.pem (and .key).
bool makePrivateAuthority(const QString& folder, const QString& prefix = {});
// Lays the PEM files of folder out as `openssl rehash` does, for look-ups by name.
bool hashPrivateFolder(const QString& folder);

// Answers every request on 127.0.0.1 with one event, over TLS with the
// certificate <prefix>leaf.pem of folder.
class PrivateServer {
public:
    explicit PrivateServer(const QString& folder, const QString& prefix = {});
    QString url() const;
    quint16 port() const { return m_server.serverPort(); }
    bool listening() const { return m_server.isListening(); }

private:
    QSslServer m_server;
};
