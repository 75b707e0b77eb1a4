/*
 * Searches the web and returns the hits as text blocks, each with a title line, a URL line and
 * optional details, separated by empty lines. search runs queryServices, which asks Bing's RSS
 * feed first and DuckDuckGo's HTML page when that fails. If both fail, search may repeat the pair
 * once through a loopback proxy with a network manager of its own. The two parsers pass each link
 * through publicURL and drop those it refuses. resultURLs reads the URLs back out of the text, so
 * it depends on the block layout.
 */
#include "web/FastWebLookup.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "provider/ModelSession.h"
#include "web/MarkupDocument.h"
#include "web/PageFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QStringDecoder>
#include <QUrlQuery>

namespace {

constexpr int kResults = 6;

// Sends https requests through one proxy and everything else direct.
class HttpsProxyFactory : public QNetworkProxyFactory {
public:
    HttpsProxyFactory(QString host, quint16 port) : m_host(std::move(host)), m_port(port) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        // A query may carry a URL or just a protocol tag, so either one naming https selects the
        // proxy.
        if (query.url().scheme() == u"https" || query.protocolTag() == u"https")
            return {QNetworkProxy(QNetworkProxy::HttpProxy, m_host, m_port)};
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }

private:
    QString m_host;
    quint16 m_port;
};

bool validUtf8(const QByteArray& bytes, QString* text = nullptr)
{
    // Stateless makes a sequence cut off at the end of the bytes an error instead of keeping it
    // for a next call. Storing the result as a QString runs the decoding, which has to happen
    // before hasError is read.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    if (text)
        *text = std::move(decoded);
    return true;
}

// Words of text at white space joined by single spaces.
QString normalized(const QString& text)
{
    return text.simplified();
}

// A missing child gives an empty string, which block leaves out. White space is collapsed before
// the cut, so the limit counts visible text and the value holds no line break that could shift the
// lines of a block.
QString field(MarkupDocument::Node item, const char* name, qsizetype limit)
{
    const MarkupDocument::Node child = MarkupDocument::child(item, QString::fromLatin1(name));
    return child ? text::graphemePrefix(normalized(MarkupDocument::stringValue(child)), limit) : QString();
}

// Leaving out empty lines matters beyond looks: an empty line inside a block would read as the
// separator between two results.
QString block(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.isEmpty())
            kept.append(line);
    }
    return kept.join(u'\n');
}

bool isDuckDuckGoHost(const QString& host)
{
    const QString h = host.toLower();
    return h == u"duckduckgo.com" || h == u"www.duckduckgo.com" || h == u"html.duckduckgo.com";
}

}  // namespace

QString FastWebLookup::bingRSSResults(const QByteArray& feed)
{
    QString text;
    // The order counts: the UTF-8 test fills text, which the two searches after it read. A feed
    // that declares a document type or entities is refused before the XML parser sees it.
    if (feed.size() > kResponseCap || !validUtf8(feed, &text) || text.contains(QStringLiteral("<!DOCTYPE")) ||
        text.contains(QStringLiteral("<!ENTITY")))
        throw WorkspaceError(QStringLiteral("无效的检索数据。"));
    const MarkupDocument document = MarkupDocument::xml(feed);
    QStringList blocks;
    for (MarkupDocument::Node item : document.select(QStringLiteral("/rss/channel/item"))) {
        if (!MarkupDocument::isElement(item))
            continue;
        const QString title = field(item, "title", 120);
        if (title.isEmpty())
            continue;
        QUrl link;
        try {
            link = publicURL(field(item, "link", 4096));
        } catch (const WorkspaceError&) {
            continue;
        }
        blocks.append(block({title, link.toString(QUrl::FullyEncoded), field(item, "description", 240),
                             field(item, "pubDate", 64)}));
        // Counts the kept blocks, so items skipped for a missing title or a refused link do not
        // use up the limit.
        if (blocks.size() == kResults)
            break;
    }
    if (blocks.isEmpty())
        throw WorkspaceError(QStringLiteral("未取得 Bing 检索结果。"));
    return blocks.join(QStringLiteral("\n\n"));
}

QString FastWebLookup::searchResults(const QByteArray& page)
{
    // A plain DOCTYPE passes here, unlike in the feed, since HTML pages commonly start with one.
    if (page.contains("<!ENTITY"))
        throw WorkspaceError(QStringLiteral("网页含有不支持的实体声明。"));
    const MarkupDocument document = MarkupDocument::html(page, validUtf8(page));
    QStringList blocks;
    // The added spaces make the class match as a whole word: "x result__a" is found and
    // "result__ab" is not.
    const QString links = QStringLiteral("//a[contains(concat(' ',normalize-space(@class),' '),' result__a ')]");
    // Starts at the nearest enclosing result, so that the snippet comes from the same hit as the
    // anchor.
    const QString snippet = QStringLiteral(
        "ancestor::*[contains(concat(' ',normalize-space(@class),' '),' result ')][1]//*[contains(@class,'result__snippet')]");
    for (MarkupDocument::Node anchor : document.select(links)) {
        if (!MarkupDocument::isElement(anchor))
            continue;
        const std::optional<QString> href = MarkupDocument::attribute(anchor, "href");
        if (!href || href->isEmpty())
            continue;
        const QUrl parsed(*href, QUrl::StrictMode);
        if (!parsed.isValid())
            continue;
        QString target = *href;
        // Redirect links, relative or on the site's own host, carry the real target in uddg. The
        // value is taken still encoded and decoded once, so a%2Fb becomes a/b. Without a usable
        // uddg the href itself is tried.
        if ((parsed.host().isEmpty() || isDuckDuckGoHost(parsed.host())) && parsed.path(QUrl::FullyEncoded) == u"/l/") {
            const QUrlQuery query(parsed);
            for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded)) {
                if (name != u"uddg")
                    continue;
                const QString decoded = QUrl::fromPercentEncoding(value.toUtf8());
                if (!decoded.isEmpty())
                    target = decoded;
                break;
            }
        }
        QUrl url;
        try {
            url = publicURL(target);
        } catch (const WorkspaceError&) {
            continue;
        }
        const QString title = document.text(anchor, 100);
        if (title.isEmpty())
            continue;
        const QString summary = document.text(document.first(snippet, anchor), 180);
        blocks.append(block({title, url.toString(QUrl::FullyEncoded), summary}));
        if (blocks.size() == kResults)
            break;
    }
    if (blocks.isEmpty())
        throw WorkspaceError(QStringLiteral("未取得网页检索结果，请调整关键词或提供网页地址。"));
    return blocks.join(QStringLiteral("\n\n"));
}

QSet<QUrl> FastWebLookup::resultURLs(const QString& results)
{
    QSet<QUrl> urls;
    for (const QString& part : results.split(QStringLiteral("\n\n"))) {
        const QStringList lines = part.split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() < 2)
            continue;
        try {
            urls.insert(publicURL(lines[1]));
        } catch (const WorkspaceError&) {
        }
    }
    return urls;
}

QCoro::Task<QString> FastWebLookup::queryServices(QString query, CancellationToken cancellation) const
{
    // A failed request, an unusable feed and a feed without results all lead to the second
    // service, because the parsing also runs inside the try.
    try {
        const QByteArray feed = co_await service(m_endpoints.bing, QStringLiteral("/search"),
                                                 {{QStringLiteral("q"), query}, {QStringLiteral("format"), QStringLiteral("rss")}},
                                                 cancellation);
        co_return bingRSSResults(feed);
    } catch (...) {
        // Without this a cancelled search would go on to the second service.
        cancellation.throwIfCancelled();
    }
    const QByteArray page =
        co_await service(m_endpoints.duckDuckGo, QStringLiteral("/html/"), {{QStringLiteral("q"), query}}, cancellation);
    co_return searchResults(page);
}

QCoro::Task<QString> FastWebLookup::search(QString query, CancellationToken cancellation) const
{
    const QString trimmed = text::trimmed(query);
    if (trimmed.isEmpty())
        throw WorkspaceError(QStringLiteral("请提供检索关键词。"));
    // Kept for later, since a coroutine cannot await inside a catch handler and the proxy lookup
    // comes first. It is what the caller gets when no retry takes place.
    std::exception_ptr direct;
    try {
        co_return co_await queryServices(trimmed, cancellation);
    } catch (...) {
        direct = std::current_exception();
    }
    cancellation.throwIfCancelled();
    // Limits the proxy retry to lookups that use the common transport; a lookup with another
    // manager reports its direct failure.
    if (m_session != transport())
        std::rethrow_exception(direct);
    const std::optional<QUrl> proxy = co_await pagefetch::loopbackProxy();
    cancellation.throwIfCancelled();
    if (!proxy || proxy->host().isEmpty() || proxy->port() < 0)
        std::rethrow_exception(direct);

    QNetworkAccessManager* manager = ModelSession::newManager();
    // The manager takes ownership of the factory, so deleting the manager later frees both.
    manager->setProxyFactory(new HttpsProxyFactory(proxy->host(), quint16(proxy->port())));
    const FastWebLookup retry(m_endpoints, manager, m_network);
    std::exception_ptr failure;
    QString result;
    // The failure is held back so that the manager is released on both paths. From here on the
    // caller sees the retry's error, not the direct one.
    try {
        result = co_await retry.queryServices(trimmed, cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    manager->deleteLater();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}
