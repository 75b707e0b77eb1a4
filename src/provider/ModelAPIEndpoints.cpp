/*
 * Checks provider addresses, builds requests on them and lists the models a connection offers. The
 * listing asks the installed runner when the connection names a CLI engine; otherwise its address
 * goes through baseURL, request adds path and headers, and perform sends it. The runner and the
 * image-refusal check live in function-local statics that start out empty, so code using them must
 * cope with nothing being installed.
 */
#include "provider/ModelAPI.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "provider/ConnectionError.h"
#include "provider/OfficialEngineRunner.h"

#include <QSet>
#include <algorithm>

namespace {

// Built on first call, so a setter that runs during another file's static initialisation still
// finds a constructed slot.
std::shared_ptr<OfficialEngineRunner>& runnerSlot()
{
    static std::shared_ptr<OfficialEngineRunner> runner;
    return runner;
}

ModelAPI::VisionRejection& visionSlot()
{
    static ModelAPI::VisionRejection check;
    return check;
}

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

}  // namespace

void ModelAPI::setOfficialEngineRunner(std::shared_ptr<OfficialEngineRunner> runner)
{
    runnerSlot() = std::move(runner);
}

std::shared_ptr<OfficialEngineRunner> ModelAPI::officialEngineRunner()
{
    return runnerSlot();
}

void ModelAPI::setVisionRejection(VisionRejection check)
{
    visionSlot() = std::move(check);
}

std::optional<QString> ModelAPI::visionRejection(const QByteArray& body, int status)
{
    // Calling an empty std::function throws, so with no check installed the answer is nullopt.
    return visionSlot() ? visionSlot()(body, status) : std::nullopt;
}

QUrl ModelAPI::baseURL(const QString& text)
{
    const QString trimmed = text::trimmed(text);
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw ConnectionError::invalidURL();
    // Tested before the engine lookup, so engine addresses must also be free of credentials, query
    // and fragment.
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment())
        throw ConnectionError::invalidURL();
    if (auto engine = officialengine::fromAddress(trimmed))
        return QUrl(officialengine::address(*engine));
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme == QStringLiteral("https"))
        return url;
    if (scheme == QStringLiteral("http") &&
        (host == QStringLiteral("localhost") || host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1") ||
         host == QStringLiteral("[::1]")))
        return url;
    throw ConnectionError::invalidURL();
}

QNetworkRequest ModelAPI::request(const APIConnection& connection, const QString& key, const QStringList& path)
{
    QUrl url = baseURL(connection.baseURL);
    // baseURL lets engine addresses through, but they have no HTTP endpoint to build a request
    // for.
    if (url.scheme().toLower() == QStringLiteral("tamsel-cli"))
        throw ConnectionError::invalidURL();
    QString urlPath = url.path(QUrl::FullyEncoded);
    // Adds a slash only where one is lacking, so bases ending in "/v1" and "/v1/" both give
    // "/v1/models". Slashes inside a component are escaped: "a/b" becomes "a%2Fb" and stays one
    // segment.
    for (const QString& component : path) {
        if (!urlPath.endsWith(QLatin1Char('/')))
            urlPath += QLatin1Char('/');
        urlPath += QString::fromLatin1(QUrl::toPercentEncoding(component));
    }
    // The path is already percent-encoded. TolerantMode keeps those escapes, whereas DecodedMode
    // would encode their percent signs again.
    url.setPath(urlPath, QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(60'000);
    request.setRawHeader("Accept", "application/json");
    if (url.host().toLower() == anthropicHost) {
        if (path == QStringList{QStringLiteral("models")})
            request.setRawHeader("anthropic-version", "2023-06-01");
        if (connection.anthropicWorkspaceID) {
            const QString workspace = text::trimmed(*connection.anthropicWorkspaceID);
            // A line break in a raw header value could end the header early, so an ID with control
            // characters is left out and the request goes on without it.
            if (!workspace.isEmpty() && !hasControlCharacter(workspace))
                request.setRawHeader("anthropic-workspace-id", workspace.toUtf8());
        }
    }
    if (!key.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    return request;
}

QCoro::Task<QStringList> ModelAPI::models(APIConnection connection, QString key, CancellationToken token)
{
    if (auto engine = connection.cliEngine()) {
        // This local shared_ptr keeps the runner alive across the co_await, even if another one is
        // installed meanwhile.
        auto runner = officialEngineRunner();
        if (!runner)
            throw WorkspaceError(QStringLiteral("请先检查本机引擎与官方登录状态。"));
        const EngineInstallation installation = co_await runner->inspect(*engine);
        if (!installation.ready)
            throw WorkspaceError(QStringLiteral("请先检查本机引擎与官方登录状态。"));
        co_return installation.models;
    }
    const QNetworkRequest listing = request(connection, key, {QStringLiteral("models")});
    const QJsonObject reply =
        co_await perform(ModelSession::standard(), listing, "GET", QByteArray(), nullptr, ReasoningPreferences{}, token);
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isArray())
        throw ConnectionError::invalidResponse();
    QSet<QString> seen;
    QStringList ids;
    for (const QJsonValue& element : data.toArray()) {
        // One non-object element rejects the whole listing, but an object without a string id is
        // merely skipped.
        if (!element.isObject())
            throw ConnectionError::invalidResponse();
        const QJsonValue id = element.toObject().value(QStringLiteral("id"));
        if (id.isString() && !seen.contains(id.toString())) {
            seen.insert(id.toString());
            ids.append(id.toString());
        }
    }
    // Sorts by code point. QString's own order compares UTF-16 units, which would put U+1F600
    // (first unit D83D) before U+FF5E.
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    co_return ids;
}
