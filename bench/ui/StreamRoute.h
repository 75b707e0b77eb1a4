#pragma once

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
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

// Names proxy in http_proxy and https_proxy, and no exceptions, while it lives.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QByteArray& proxy);
    ~ProxyEnvironment();
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    QList<std::pair<const char*, std::optional<QByteArray>>> m_previous;
};
