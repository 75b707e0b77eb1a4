/*
 * Holds the fixed side of the web lookup: tool names and schemas, the approval rule, page identity
 * and the size-capped HTTP GET. The naming functions feed both definitions() and tool(), so the
 * names offered to the model are the ones recognised when it calls. requiresApproval() compares
 * pages by requestKey() rather than by raw URL. Service requests run from service(), which builds
 * the URL, to data(), which opens the transfer and collects the body. An object carries its
 * endpoints and two plain pointers it does not delete; where either is null, a process-wide
 * instance is used.
 */
#include "web/FastWebLookup.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "platform/UserDefaults.h"
#include "provider/HttpTransfer.h"
#include "provider/ModelSession.h"
#include "web/FetchNetwork.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QUrlQuery>

namespace {

QJsonObject stringProperty()
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("minLength"), 1}};
}

// The properties arrive by value, so the tool's own argument can be added to the caller's optional
// ones. Only that argument is listed as required: weather ends up with days and location, but
// requires just location.
QJsonObject schema(FastWebLookup::Tool tool, const QString& description, QJsonObject properties)
{
    const QString argument = FastWebLookup::argument(tool);
    properties.insert(argument, stringProperty());
    const QJsonObject parameters{{QStringLiteral("type"), QStringLiteral("object")},
                                 {QStringLiteral("properties"), properties},
                                 {QStringLiteral("required"), QJsonArray{argument}},
                                 {QStringLiteral("additionalProperties"), false}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), FastWebLookup::name(tool)},
                                                                {QStringLiteral("description"), description},
                                                                {QStringLiteral("parameters"), parameters}}}};
}

}  // namespace

FastWebLookup::Endpoints FastWebLookup::Endpoints::standard()
{
    return Endpoints{QUrl(QStringLiteral("https://www.bing.com")), QUrl(QStringLiteral("https://html.duckduckgo.com")),
                     QUrl(QStringLiteral("https://geocoding-api.open-meteo.com")),
                     QUrl(QStringLiteral("https://api.open-meteo.com"))};
}

FastWebLookup::Endpoints FastWebLookup::Endpoints::configured(const UserDefaults& defaults)
{
    // Strict parsing makes malformed text an invalid URL instead of repairing it. A missing
    // setting becomes an empty URL, which is also invalid, so both cases end at standard().
    const QUrl base(text::trimmed(defaults.string(hostKey).value_or(QString())), QUrl::StrictMode);
    // Only scheme, host and port may be given, because service() sets its own path and query on
    // the base. A lone "/" is accepted, while a base with the path "/api" falls back to the
    // standard services.
    const bool usable = base.isValid() && (base.scheme() == u"http" || base.scheme() == u"https") &&
                        !base.host().isEmpty() && (base.path().isEmpty() || base.path() == u"/") &&
                        !base.hasQuery() && !base.hasFragment() && base.userInfo().isEmpty();
    if (!usable)
        return standard();
    QUrl root = base;
    // Dropping the lone slash gives the same root whether or not the setting ended in one.
    root.setPath(QString());
    return Endpoints{root, root, root, root};
}

FastWebLookup::FastWebLookup(Endpoints endpoints) : FastWebLookup(std::move(endpoints), transport(), nullptr) {}

// A null session is replaced here, once. A null network stays null and is resolved at each
// network() call.
FastWebLookup::FastWebLookup(Endpoints endpoints, QNetworkAccessManager* session, FetchNetwork* network)
    : m_endpoints(std::move(endpoints)), m_session(session ? session : transport()), m_network(network)
{
}

FetchNetwork& FastWebLookup::network() const
{
    return m_network ? *m_network : FetchNetwork::system();
}

QNetworkAccessManager* FastWebLookup::transport()
{
    // Built on the first call and never deleted, so the pointer stays valid in each copy of the
    // lookup. A QNetworkAccessManager must be used from the thread it lives in.
    static QNetworkAccessManager* const manager = [] {
        QNetworkAccessManager* m = ModelSession::newManager();
        // An explicit NoProxy keeps an application-wide proxy from applying to this manager.
        m->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return m;
    }();
    return manager;
}

std::optional<FastWebLookup::Tool> FastWebLookup::tool(const QString& name)
{
    // The match is exact and case-sensitive. A new Tool must be added to this list too, or its
    // name is never recognised.
    for (Tool t : {Tool::weather, Tool::search, Tool::fetch}) {
        if (FastWebLookup::name(t) == name)
            return t;
    }
    return std::nullopt;
}

QString FastWebLookup::name(Tool tool)
{
    switch (tool) {
    case Tool::weather: return QStringLiteral("query_weather");
    case Tool::search: return QStringLiteral("web_search");
    case Tool::fetch: return QStringLiteral("fetch_webpage");
    }
    return {};
}

QString FastWebLookup::argument(Tool tool)
{
    switch (tool) {
    case Tool::weather: return QStringLiteral("location");
    case Tool::search: return QStringLiteral("query");
    case Tool::fetch: return QStringLiteral("url");
    }
    return {};
}

QString FastWebLookup::title(Tool tool)
{
    switch (tool) {
    case Tool::weather: return QStringLiteral("查询实时天气");
    case Tool::search: return QStringLiteral("联网检索");
    case Tool::fetch: return QStringLiteral("读取网页摘要");
    }
    return {};
}

QString FastWebLookup::icon(Tool tool)
{
    switch (tool) {
    case Tool::weather: return QStringLiteral("cloud.sun");
    case Tool::search: return QStringLiteral("magnifyingglass");
    case Tool::fetch: return QStringLiteral("globe");
    }
    return {};
}

// ask and full settle the answer for each tool. In scoped mode only a fetch can need approval, and
// only for a page not yet admitted.
bool FastWebLookup::requiresApproval(Tool tool, Access mode, const std::optional<QUrl>& url, const QSet<QUrl>& admitted)
{
    switch (mode) {
    case Access::ask: return true;
    case Access::full: return false;
    case Access::scoped: break;
    }
    if (tool != Tool::fetch)
        return false;
    // Without a URL there is nothing to compare with the admitted pages, so the fetch needs
    // approval.
    if (!url)
        return true;
    // The set is scanned by key because QUrl equality is stricter: an admitted "/a#top" has to
    // cover a request for "/a".
    const QString key = requestKey(*url);
    for (const QUrl& page : admitted) {
        if (requestKey(page) == key)
            return false;
    }
    return true;
}

QList<QJsonObject> FastWebLookup::definitions()
{
    const QJsonObject days{{QStringLiteral("type"), QStringLiteral("integer")},
                           {QStringLiteral("minimum"), 1},
                           {QStringLiteral("maximum"), 7},
                           {QStringLiteral("default"), 2}};
    return {
        schema(Tool::weather, title(Tool::weather) + QStringLiteral("，必须指定城市或地区。未知城市时先询问用户。"),
               QJsonObject{{QStringLiteral("days"), days}}),
        schema(Tool::search, title(Tool::search), {}),
        schema(Tool::fetch, title(Tool::fetch), {}),
    };
}

QString FastWebLookup::requestKey(const QUrl& url)
{
    // Invalid URLs skip the normalisation below, which relies on a parsed scheme, path and port.
    if (!url.isValid())
        return url.toString(QUrl::FullyEncoded);
    QUrl key = url;
    key.setFragment(QString());
    // An empty path and "/" request the same resource, so both get the key with "/".
    if (key.path(QUrl::FullyEncoded).isEmpty())
        key.setPath(QStringLiteral("/"));
    // Port 443 is dropped for https and 80 for any other scheme; -1 means no explicit port. Thus
    // https with :443 equals https without a port, while http with :443 keeps it.
    const int defaultPort = key.scheme() == u"https" ? 443 : 80;
    if (key.port() == defaultPort)
        key.setPort(-1);
    const QString text = key.toString(QUrl::FullyEncoded);
    return text.isEmpty() ? url.toString(QUrl::FullyEncoded) : text;
}

QCoro::Task<QByteArray> FastWebLookup::data(QUrl url, CancellationToken cancellation) const
{
    QNetworkRequest request(url);
    const ModelSession session{m_session, kRequestTimeoutMs, kRequestTimeoutMs};
    std::shared_ptr<HttpTransfer> transfer =
        co_await HttpTransfer::open(session, request, QByteArrayLiteral("GET"), QByteArray(), cancellation);
    const int status = transfer->status();
    // A redirect answer such as 301 fails here as well. The transfer is cancelled before the throw
    // because its body will not be read.
    if (status < 200 || status > 299) {
        transfer->cancel();
        throw WorkspaceError(QStringLiteral("查询服务未返回成功结果（HTTP ") + QString::number(status) +
                             QStringLiteral("）。"));
    }
    // A declared length over the cap ends the request before any body is read. A missing or
    // non-numeric header leaves known false, and the check in the loop alone sets the limit.
    const QByteArray announced = transfer->header("Content-Length").trimmed();
    bool known = false;
    const qlonglong length = announced.toLongLong(&known);
    if (known && length > kResponseCap) {
        transfer->cancel();
        throw WorkspaceError(QStringLiteral("网页内容过大。"));
    }
    QByteArray body;
    for (;;) {
        std::optional<QByteArray> chunk = co_await transfer->read();
        if (!chunk)
            break;
        // Checked before appending, so body never grows past the cap. With 1,499,000 bytes held, a
        // 2,000-byte chunk fails; a total of exactly 1,500,000 passes.
        if (body.size() + chunk->size() > kResponseCap) {
            transfer->cancel();
            throw WorkspaceError(QStringLiteral("网页内容过大。"));
        }
        body += *chunk;
    }
    co_return body;
}

QCoro::Task<QByteArray> FastWebLookup::service(QUrl base, QString path, QList<QPair<QString, QString>> query,
                                               CancellationToken cancellation) const
{
    QUrl url = base;
    url.setPath(path);
    QUrlQuery items;
    // Names and values are encoded before QUrlQuery sees them, because it leaves a plain "+" as it
    // is and servers often read that as a space. "a+b" is sent as "a%2Bb".
    for (const auto& [name, value] : query)
        items.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(items.query(QUrl::FullyEncoded), QUrl::StrictMode);
    co_return co_await data(url, cancellation);
}
