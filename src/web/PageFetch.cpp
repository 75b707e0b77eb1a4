/*
 * Fetches a public web page as a short text digest, following a few redirects.
 * FastWebLookup::fetch runs one pagefetch::page per URL; page resolves the host, refuses it unless
 * every address passes, then tries the pinned address directly and, on a network failure, through
 * curl and a proxy on this machine. Both ways aim at the address that was checked and yield a raw
 * response, which pageresponse checks and digests. A redirect comes back as a thrown Redirect, and
 * its target goes through the URL check and a new resolution before anything connects to it.
 */
#include "web/PageFetch.h"

#include "base/Errors.h"
#include "base/FileError.h"
#include "projects/process/ProjectProcess.h"
#include "provider/NetworkError.h"
#include "shell/CLISystemProxy.h"
#include "web/Deadline.h"
#include "web/FastWebLookup.h"
#include "web/FetchNetwork.h"
#include "web/PageResponse.h"
#include "web/PinnedPage.h"
#include "web/PublicAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>

namespace {

std::exception_ptr timedOut()
{
    return std::make_exception_ptr(NetworkError(NetworkError::timedOut));
}

// A folder of its own (0700) removed with everything in it when this ends.
class PrivateFolder {
public:
    PrivateFolder()
    {
        m_path = QDir::tempPath() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (::mkdir(QFile::encodeName(m_path).constData(), 0700) != 0)
            throw FileError(QStringLiteral("mkdir"), m_path, errno);
    }
    ~PrivateFolder() { QDir(m_path).removeRecursively(); }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

}  // namespace

namespace pagefetch {

QCoro::Task<QString> publicDestination(QString host, FetchNetwork& network)
{
    // A host that isPublic gives no verdict on gets a closing dot, example.com becoming
    // "example.com.", which DNS takes as a complete name, so no search domain is appended.
    QString name = host;
    if (!publicaddress::isPublic(host).has_value() && !host.endsWith(u'.'))
        name += u'.';
    const QStringList addresses = co_await network.resolve(name);
    if (addresses.isEmpty())
        throw WorkspaceError(QStringLiteral("无法解析网页域名。"));
    const QSet<QString> own = co_await network.ownAddresses();
    for (const QString& address : addresses) {
        if (!network.admits(address) || own.contains(address))
            throw WorkspaceError(QStringLiteral("域名未解析到可访问的公网地址。"));
    }
    co_return addresses.first();
}

std::optional<QUrl> loopbackProxy(const QString& httpsProxy)
{
    const QUrl url(httpsProxy, QUrl::StrictMode);
    if (httpsProxy.isEmpty() || !url.isValid())
        return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded);
    const bool loopback = host == u"localhost" || host == u"127.0.0.1" || host == u"::1";
    // port() is -1 when the value names none, so localhost alone is refused while localhost with
    // port 8080 passes.
    if (!loopback || url.port() < 0)
        return std::nullopt;
    return url;
}

QCoro::Task<std::optional<QUrl>> loopbackProxy()
{
    const CLISystemProxy proxy = co_await CLISystemProxy::current(std::nullopt, false);
    co_return loopbackProxy(proxy.environment.value(QStringLiteral("HTTPS_PROXY")));
}

QCoro::Task<QByteArray> proxyPage(QUrl url, QString address, QUrl proxy, CancellationToken cancellation)
{
    const PrivateFolder folder;
    const QString target = address.contains(u':') ? u'[' + address + u']' : address;
    // -q must come first to keep curl from reading its configuration file. The empty host and port
    // in --connect-to match whatever the URL names, so the tunnel leads to target while the
    // request still carries the URL's host. --raw and --include leave chunking and headers for
    // pageresponse::body, and --suppress-connect-headers keeps the proxy's own answer from
    // standing before them. Redirects are not followed, since curl does that only when told.
    const QStringList arguments{
        QStringLiteral("-q"),           QStringLiteral("--silent"),
        QStringLiteral("--globoff"),    QStringLiteral("--http1.1"),
        QStringLiteral("--proxy"),      proxy.toString(QUrl::FullyEncoded),
        QStringLiteral("--proxytunnel"), QStringLiteral("--connect-to"),
        QStringLiteral("::") + target + u':', QStringLiteral("--suppress-connect-headers"),
        QStringLiteral("--max-time"),   QStringLiteral("5"),
        QStringLiteral("--max-filesize"), QStringLiteral("1500000"),
        QStringLiteral("--raw"),        QStringLiteral("--include"),
        QStringLiteral("--output"),     QStringLiteral("response"),
        QStringLiteral("--url"),        url.toString(QUrl::FullyEncoded),
    };
    // An empty environment: no proxy variable, no configuration file reaches curl.
    const ProjectResult result = co_await ProjectProcess::run(QStringLiteral("/usr/bin/curl"), arguments, folder.path(), 6,
                                                              false, ChildEnvironment{}, cancellation);
    if (result.status != 0)
        throw WorkspaceError(QStringLiteral("代理连接网页失败。"));
    const QFileInfo info(folder.path() + QStringLiteral("/response"));
    if (!info.exists() || info.size() > FastWebLookup::kResponseCap)
        throw WorkspaceError(QStringLiteral("网页内容过大。"));
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("open"), info.filePath(), errno);
    co_return file.readAll();
}

QCoro::Task<QString> page(QUrl url, FetchNetwork& network, CancellationToken cancellation)
{
    const QString host = publicaddress::bareHost(url);
    FetchNetwork* net = &network;
    // The two attempts take at most 11 of the 13 seconds (6 direct, 5 for curl), leaving 2 for
    // resolving and the rest. net is a plain pointer, so network must outlive the task.
    auto hop = [url, host, net](CancellationToken token) -> QCoro::Task<QString> {
        const QString address = co_await publicDestination(host, *net);
        token.throwIfCancelled();
        std::exception_ptr directError;
        QByteArray response;
        try {
            response = co_await withDeadline<QByteArray>(
                [url, address, net](CancellationToken inner) { return pinnedpage::fetch(url, address, *net, inner); },
                kDirectMs, timedOut, token);
        } catch (...) {
            directError = std::current_exception();
        }
        // The fallback stands outside the handler because a coroutine cannot co_await inside a
        // catch block.
        if (directError) {
            token.throwIfCancelled();
            // These two are final, for instance an oversized answer or a cancellation; other
            // errors, such as a refused or timed-out connection, lead on to the proxy.
            if (errorIs<WorkspaceError>(directError) || errorIs<Cancelled>(directError))
                std::rethrow_exception(directError);
            const std::optional<QUrl> proxy = co_await loopbackProxy();
            token.throwIfCancelled();
            if (!proxy)
                std::rethrow_exception(directError);
            response = co_await proxyPage(url, address, *proxy, token);
        }
        // Runs outside the try above, so a Redirect or a refused status leaves page at once and
        // does not start the proxy attempt.
        co_return pageresponse::summary(pageresponse::body(response));
    };
    co_return co_await withDeadline<QString>(hop, kHopMs, timedOut, cancellation);
}

}  // namespace pagefetch

QUrl FastWebLookup::publicURL(const QString& address)
{
    return publicaddress::check(address);
}

QCoro::Task<QString> FastWebLookup::fetch(QString address, CancellationToken cancellation) const
{
    QUrl url = publicURL(address);
    int redirects = 0;
    for (;;) {
        std::optional<QString> location;
        try {
            co_return co_await pagefetch::page(url, network(), cancellation);
        } catch (const Redirect& redirect) {
            location = redirect.location;
        }
        // Three redirects are followed and a fourth is refused, so at most four pages are
        // requested, each under its own 13-second limit.
        if (redirects == 3)
            throw WorkspaceError(QStringLiteral("网页重定向超过三次。"));
        url = pageresponse::redirectURL(*location, url);
        ++redirects;
    }
}
