#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <optional>

// How the streaming bench's server reaches the app: straight over HTTP or
// HTTPS, or over HTTPS through a local HTTP proxy (tinyproxy) as a user behind
// one has it (plain HTTP is for loopback servers only, which no proxy serves).
enum class Route { plain = 0, secure = 1, proxiedSecure = 2 };

const char* routeName(Route route);
inline bool isSecure(Route route)
{
    return route == Route::secure || route == Route::proxiedSecure;
}
inline bool isProxied(Route route)
{
    return route == Route::proxiedSecure;
}

// The server's TLS settings with a certificate for 127.0.0.1 that the
// process's default settings trust from the first call on; nullopt when
// openssl could not make one.
std::optional<QSslConfiguration> benchServerTls();

// tinyproxy on 127.0.0.1 while it lives, named by http_proxy and https_proxy.
// The network stack sends nothing for a loopback address through a proxy, so
// the server is asked for by a name only the proxy knows: it runs with a
// hosts file of its own (through bubblewrap) where host() is 127.0.0.1.
class LocalProxy {
public:
    static QString host() { return QStringLiteral("stream.bench.test"); }

    LocalProxy();
    ~LocalProxy();
    LocalProxy(const LocalProxy&) = delete;
    LocalProxy& operator=(const LocalProxy&) = delete;

    bool running() const { return m_running; }
    // Connections taken from clients so far.
    int connections() const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    bool m_running = false;
    QByteArray m_previousHttp, m_previousHttps;
};
