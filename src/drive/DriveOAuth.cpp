/*
 * Handles the client file and the token requests of the Google sign-in. load and install read and
 * decode a client file by the same steps, so both accept the same files. random and challenge
 * supply the one-time values, and exchange posts a form and turns the reply into a grant. What the
 * reply leaves out, such as the client id, exchange takes from the form it sent, so the form must
 * be complete.
 */
#include "drive/DriveOAuth.h"

#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "base/FileError.h"
#include "base/Json.h"
#include "base/OwnFile.h"
#include "drive/DriveErrors.h"
#include "platform/AppPaths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cerrno>
#include <sys/random.h>
#include <sys/stat.h>

namespace {

const QString clientFileMessage = QStringLiteral("请选择 Google Cloud 下载的桌面应用 OAuth 客户端 JSON。");

QString base64url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A file that is too large or not a regular one gets the same message as one with the wrong
// content, since the remedy is to choose another. Where no error number is known, EIO stands in,
// so the FileError never carries 0.
QByteArray clientFileBytes(const QString& path)
{
    // A regular file only, opened without waiting: a chosen pipe never holds the window.
    const ownfile::Read read = ownfile::read(path, 65'536);
    switch (read.outcome) {
    case ownfile::Read::Outcome::missing: throw FileError(QStringLiteral("open"), path, ENOENT);
    case ownfile::Read::Outcome::failed: throw FileError(QStringLiteral("read"), path, read.error ? read.error : EIO);
    case ownfile::Read::Outcome::notRegular:
    case ownfile::Read::Outcome::tooLarge: throw DriveLibraryError(clientFileMessage);
    case ownfile::Read::Outcome::loaded: break;
    }
    return read.bytes;
}

}  // namespace

DriveDesktopClient DriveDesktopClient::load(const QString& path)
{
    return decode(clientFileBytes(path));
}

DriveDesktopClient DriveDesktopClient::install(const QString& source, const QString& target)
{
    const QByteArray bytes = clientFileBytes(source);
    // Decoding comes before the folder or target is touched, so a wrong file leaves the saved
    // client as it was. The original bytes are written, which keeps fields that decode doesn't
    // read.
    DriveDesktopClient client = decode(bytes);
    const QString folder = QFileInfo(target).absolutePath();
    if (!apppaths::ensureFolder(folder))
        throw FileError(QStringLiteral("mkdir"), folder, errno ? errno : EACCES);
    atomicfile::Options options;
    options.mode = 0600;
    atomicfile::write(target, bytes, options);
    // The file holds the client's secret: a copy saved before keeps no wider bits.
    if (::chmod(QFile::encodeName(target).constData(), 0600) != 0)
        throw FileError(QStringLiteral("chmod"), target, errno);
    return client;
}

DriveDesktopClient DriveDesktopClient::decode(const QByteArray& bytes)
{
    // A parse failure needs no test of its own: it gives an empty document, the lookups then yield
    // an undefined id, and the check below refuses it. The same happens to a client file without
    // an "installed" object.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject installed = document.object().value(QStringLiteral("installed")).toObject();
    const QJsonValue id = installed.value(QStringLiteral("client_id"));
    const QJsonValue secret = installed.value(QStringLiteral("client_secret"));
    // The secret may be absent or null, and then stays unset; any other type that isn't text, such
    // as a number, rejects the file.
    if (!id.isString() || !(secret.isUndefined() || secret.isNull() || secret.isString()))
        throw DriveLibraryError(clientFileMessage);
    DriveDesktopClient client{id.toString(), std::nullopt};
    if (secret.isString())
        client.clientSecret = secret.toString();
    if (!client.clientID.endsWith(QStringLiteral(".apps.googleusercontent.com")))
        throw DriveLibraryError(clientFileMessage);
    return client;
}

QString DriveOAuth::random()
{
    QByteArray bytes(32, '\0');
    qsizetype filled = 0;
    // getrandom may be interrupted or return fewer bytes than asked: after 20 bytes the next call
    // asks for the remaining 12. A return of 0 counts as failure, so the loop can't spin forever.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, size_t(bytes.size() - filled), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw DriveLibraryError(QStringLiteral("无法生成登录验证信息。"));
        filled += got;
    }
    return base64url(bytes);
}

QString DriveOAuth::challenge(const QString& verifier)
{
    // The hash covers the verifier's text as sent, not the 32 bytes it was encoded from; the
    // server repeats the same calculation on that text.
    return base64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QByteArray DriveOAuth::formBody(const Form& form)
{
    QList<QByteArray> pairs;
    // Keys are written unescaped, so they must be plain parameter names. A value "a b+c" is sent
    // as "a%20b%2Bc".
    for (auto it = form.begin(); it != form.end(); ++it)
        pairs.append(it.key().toUtf8() + '=' + QUrl::toPercentEncoding(it.value()));
    return pairs.join('&');
}

// Form, API and endpoint are taken by value because the coroutine goes on using them after the
// caller's arguments may be gone.
QCoro::Task<DriveGrant> DriveOAuth::exchange(Form form, DriveLibraryAPI api, QUrl endpoint, CancellationToken cancel)
{
    QNetworkRequest request(endpoint);
    request.setTransferTimeout(60'000);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QByteArray reply;
    try {
        reply = co_await api.bounded(request, DriveLibraryAPI::tokenLimit, "POST", formBody(form), cancel);
    } catch (const DriveHTTPError& error) {
        // These two statuses mean refused credentials, which the user can act on; other HTTP
        // errors go on unchanged for the caller to tell apart.
        if (error.status() == 400 || error.status() == 401)
            throw DriveLibraryError(QStringLiteral("Google 拒绝了客户端或登录凭据。请核对桌面客户端配置并重新连接。"));
        throw;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        throw JsonDecodeError(parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("expected an object"));
    const QJsonObject tokens = document.object();
    const QString access = json::requireString(tokens, QStringLiteral("access_token"));
    const qint64 expiresIn = json::requireInt(tokens, QStringLiteral("expires_in"));
    const std::optional<QString> refresh = json::optString(tokens, QStringLiteral("refresh_token"));
    if (access.isEmpty())
        throw DriveLibraryError(QStringLiteral("Google 没有返回访问令牌。"));
    DriveGrant grant;
    grant.access = access;
    // The reply gives a lifetime in seconds, stored as a point in time: 3600 means one hour after
    // the reply was handled. No margin is taken off here.
    grant.expires = Clock::current().now().addSecs(expiresIn);
    // A refresh reply may omit the refresh token, meaning that the old one stays valid. The one
    // sent is then kept, as the grant could not be renewed again without it.
    if (refresh)
        grant.refresh = refresh;
    else if (form.contains(QStringLiteral("refresh_token")))
        grant.refresh = form.value(QStringLiteral("refresh_token"));
    grant.clientID = form.value(QStringLiteral("client_id"));
    if (form.contains(QStringLiteral("client_secret")))
        grant.secret = form.value(QStringLiteral("client_secret"));
    co_return grant;
}
