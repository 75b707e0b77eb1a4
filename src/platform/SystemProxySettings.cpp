/*
 * Turns the proxy settings of the desktop or of the environment into one dictionary. current()
 * picks the source from XDG_CURRENT_DESKTOP; each source works out a host and a port per kind and
 * passes them to put, which writes the three keys. fromKde hands over to fromEnvironment when the
 * file says so. The functions keep no state, so a call reads the settings afresh.
 */
#include "platform/SystemProxySettings.h"

#include "platform/AppPaths.h"
#include "platform/ChildProcess.h"
#include "platform/GioLibrary.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

namespace systemproxy {

namespace {

// A proxy with no port of its own takes the one curl assumes.
constexpr int kDefaultProxyPort = 1080;

// An empty host counts as not configured and leaves the kind out altogether, so "Enable" is never
// written without a host.
void put(QVariantMap& settings, const QString& kind, const QString& host, int port)
{
    if (host.isEmpty())
        return;
    settings.insert(kind + QStringLiteral("Enable"), 1);
    settings.insert(kind + QStringLiteral("Proxy"), host);
    settings.insert(kind + QStringLiteral("Port"), port);
}

QString takeString(const GioLibrary& gio, GSettings* settings, const char* key)
{
    // GSettings returns a newly allocated string that the caller owns; it is freed once the text
    // has been copied.
    gchar* value = gio.g_settings_get_string(settings, key);
    const QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

// A prefix test, so socks, socks4, socks5 and socks5h all match.
bool isSocksScheme(const QString& scheme)
{
    return scheme.startsWith(QStringLiteral("socks"), Qt::CaseInsensitive);
}

struct Endpoint {
    QString scheme;
    QString host;
    int port = 0;
};

// "scheme://[user@]host[:port][/]" or a bare "host[:port]".
std::optional<Endpoint> parseProxyUrl(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text.contains(QStringLiteral("://")) ? text : QStringLiteral("http://") + text);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return Endpoint{url.scheme(), url.host(), url.port(kDefaultProxyPort)};
}

// A lower-case variable that is set but empty counts as missing, and the upper-case one is used.
QString variable(const QMap<QString, QString>& environment, const QString& lower)
{
    const QString value = environment.value(lower);
    return value.isEmpty() ? environment.value(lower.toUpper()) : value;
}

// KDE writes "http://host 8080" (older) or "http://host:8080".
std::optional<Endpoint> parseKdeProxy(const QString& value)
{
    const QStringList parts = value.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    auto endpoint = parseProxyUrl(parts.first());
    if (endpoint && parts.size() >= 2) {
        bool ok = false;
        const int port = parts.at(1).toInt(&ok);
        endpoint->port = ok ? port : 0;
    }
    return endpoint;
}

// A file that cannot be opened gives an empty map, which fromKde treats as no proxy.
QMap<QString, QString> kdeProxyGroup(const QString& path)
{
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == u"[Proxy Settings]";
            continue;
        }
        const auto eq = line.indexOf(QLatin1Char('='));
        // An `eq` of 0 would mean an empty key, and -1 a line without "=".
        if (!inGroup || eq <= 0 || line.startsWith(QLatin1Char('#')))
            continue;
        QString key = line.left(eq).trimmed();
        // "httpProxy[$e]" marks a value with variables; the key is what counts.
        if (const auto bracket = key.indexOf(QLatin1Char('[')); bracket > 0)
            key = key.left(bracket);
        // Only the first "=" separates, so the value may hold more of them. A key that comes again
        // replaces the earlier value.
        values.insert(key, line.mid(eq + 1).trimmed());
    }
    return values;
}

}  // namespace

QVariantMap fromGnome()
{
    const GioLibrary* gio = gioLibrary();
    if (!gio)
        return {};
    GSettingsSchemaSource* source = gio->g_settings_schema_source_get_default();
    if (!source)
        return {};
    // Looked up first because g_settings_new aborts the program when the schema is not installed.
    // Only its presence matters, so the reference is dropped at once.
    GSettingsSchema* schema = gio->g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE);
    if (!schema)
        return {};
    gio->g_settings_schema_unref(schema);

    QVariantMap settings;
    GSettings* proxy = gio->g_settings_new("org.gnome.system.proxy");
    // Any other mode, such as "none" or "auto", leaves the dictionary empty.
    if (takeString(*gio, proxy, "mode") == u"manual") {
        const std::pair<const char*, QString> kinds[] = {
            {"https", QStringLiteral("HTTPS")}, {"http", QStringLiteral("HTTP")}, {"socks", QStringLiteral("SOCKS")}};
        for (const auto& [child, kind] : kinds) {
            // The child settings come as a new reference, released at the end of each round.
            GSettings* part = gio->g_settings_get_child(proxy, child);
            put(settings, kind, takeString(*gio, part, "host"), gio->g_settings_get_int(part, "port"));
            gio->g_object_unref(part);
        }
    }
    gio->g_object_unref(proxy);
    return settings;
}

QVariantMap fromKde(const QString& kioslavercPath, const QMap<QString, QString>& environment)
{
    const QMap<QString, QString> group = kdeProxyGroup(kioslavercPath);
    const QString type = group.value(QStringLiteral("ProxyType"));
    if (type == u"4")
        return fromEnvironment(environment);
    if (type != u"1")
        return {};
    QVariantMap settings;
    const std::pair<const char*, QString> kinds[] = {
        {"httpsProxy", QStringLiteral("HTTPS")}, {"httpProxy", QStringLiteral("HTTP")}, {"socksProxy", QStringLiteral("SOCKS")}};
    for (const auto& [key, kind] : kinds) {
        if (const auto endpoint = parseKdeProxy(group.value(QString::fromLatin1(key))))
            put(settings, kind, endpoint->host, endpoint->port);
    }
    return settings;
}

QVariantMap fromEnvironment(const QMap<QString, QString>& environment)
{
    QVariantMap settings;
    const std::pair<const char*, QString> kinds[] = {{"https_proxy", QStringLiteral("HTTPS")}, {"http_proxy", QStringLiteral("HTTP")}};
    for (const auto& [name, kind] : kinds) {
        const auto endpoint = parseProxyUrl(variable(environment, QString::fromLatin1(name)));
        if (!endpoint)
            continue;
        const QString target = isSocksScheme(endpoint->scheme) ? QStringLiteral("SOCKS") : kind;
        if (!settings.contains(target + QStringLiteral("Enable")))
            put(settings, target, endpoint->host, endpoint->port);
    }
    // Read last, so it only fills a kind the two variables above left open: SOCKS for a socks
    // scheme, otherwise HTTP.
    if (const auto endpoint = parseProxyUrl(variable(environment, QStringLiteral("all_proxy")))) {
        const QString target = isSocksScheme(endpoint->scheme) ? QStringLiteral("SOCKS") : QStringLiteral("HTTP");
        if (!settings.contains(target + QStringLiteral("Enable")))
            put(settings, target, endpoint->host, endpoint->port);
    }
    return settings;
}

QVariantMap current()
{
    // The variable is a colon-separated list: "ubuntu:GNOME" becomes "ubuntu" and "gnome".
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const ChildEnvironment environment = currentEnvironment();
    if (desktops.contains(QStringLiteral("kde")))
        return fromKde(apppaths::configHome() + QStringLiteral("/kioslaverc"), environment);
    const QStringList gnomeFamily{QStringLiteral("gnome"), QStringLiteral("unity"), QStringLiteral("cinnamon"), QStringLiteral("budgie"),
                                  QStringLiteral("pantheon")};
    // On these desktops GNOME's answer stands even when it is empty; the environment is not asked.
    for (const QString& desktop : desktops) {
        if (gnomeFamily.contains(desktop))
            return fromGnome();
    }
    QVariantMap gnome = fromGnome();
    return gnome.isEmpty() ? fromEnvironment(environment) : gnome;
}

}  // namespace systemproxy
