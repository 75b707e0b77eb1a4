#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <exception>

// A redirect answer of the page fetch: its Location value, trimmed, not yet resolved.
struct Redirect : std::exception {
    QString location;
    explicit Redirect(QString value) : location(std::move(value)) {}
    const char* what() const noexcept override { return "redirect"; }
};

// The HTTP/1.1 exchange of the page fetch, apart from the connection.
namespace pageresponse {

inline constexpr qsizetype kHeadWindow = 65'536;
inline constexpr qsizetype kTitleLimit = 180;
inline constexpr qsizetype kTextLimit = 5'000;

// The request head (GET, Host, User-Agent, Accept, Accept-Encoding, Connection).
QByteArray request(const QUrl& url, const QByteArray& version = QByteArrayLiteral("HTTP/1.1"));
// The body of a raw response: the status and header checks, Redirect for a
// 3xx with a location, chunked decoding. Throws WorkspaceError.
QByteArray body(const QByteArray& response);
// A chunked body decoded; throws WorkspaceError "网页分块传输不完整。".
QByteArray decodeChunks(const QByteArray& chunked);
// The target of a redirect, resolved against from and checked again.
QUrl redirectURL(const QString& location, const QUrl& from);
// The digest: the start of a JSON document, or an HTML page's title and text.
QString summary(const QByteArray& body);

}  // namespace pageresponse
