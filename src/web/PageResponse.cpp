/*
 * Builds the request for a page and turns the raw bytes that come back into a digest. body splits
 * head from content, judges the status first and then the header lines, and undoes chunking;
 * summary takes its result as JSON or HTML. Callers hand body the complete response, because
 * lengths and chunks are checked against all of it at once. A redirect leaves body as a thrown
 * Redirect, whose Location redirectURL turns into the next URL.
 */
#include "web/PageResponse.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "web/FastWebLookup.h"
#include "web/MarkupDocument.h"
#include "web/PublicAddress.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <limits>

namespace {

WorkspaceError invalidResponse()
{
    return WorkspaceError(QStringLiteral("无效的网页响应。"));
}

WorkspaceError brokenChunks()
{
    return WorkspaceError(QStringLiteral("网页分块传输不完整。"));
}

// A decimal integer of any sign, as the platform's integer parsing reads it.
std::optional<qint64> integer(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // toLongLong skips white space around the digits, so it is refused here: "+200" reads as 200,
    // " 200" does not. The empty check guards front() and back().
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    return value;
}

bool validUtf8(const QByteArray& bytes, QString* text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    *text = std::move(decoded);
    return true;
}

bool acceptedType(const QString& type)
{
    if (type.startsWith(QStringLiteral("text/")) || type == u"application/json" || type == u"application/xml")
        return true;
    return type.startsWith(QStringLiteral("application/")) &&
        (type.endsWith(QStringLiteral("+json")) || type.endsWith(QStringLiteral("+xml")));
}

QString trimmedWhite(const QString& text)
{
    return text::trimmed(text);
}

}  // namespace

namespace pageresponse {

// Connection: close lets the end of the stream end the answer, and Accept-Encoding: identity
// matches body, which refuses compressed content. An IPv6 host needs brackets to tell its colons
// from the port's, and the port appears only when the URL states one.
QByteArray request(const QUrl& url, const QByteArray& version)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = publicaddress::bareHost(url).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() >= 0)
        host += ':' + QByteArray::number(url.port());
    QByteArray head;
    head += "GET " + target + ' ' + version + "\r\n";
    head += "Host: " + host + "\r\n";
    head += "User-Agent: Tamsel/1.0\r\n";
    head += "Accept: text/html,text/plain,application/xhtml+xml,application/json,application/xml\r\n";
    head += "Accept-Encoding: identity\r\n";
    head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

QByteArray body(const QByteArray& response)
{
    // The blank line must lie wholly within the first 65536 bytes; a longer head is refused as
    // invalid.
    const qsizetype end = QByteArrayView(response).first(std::min(response.size(), kHeadWindow)).indexOf("\r\n\r\n");
    if (end < 0)
        throw invalidResponse();
    const QString head = QString::fromLatin1(response.left(end));
    const QByteArray content = response.mid(end + 4);
    const QStringList lines = head.split(QStringLiteral("\r\n"));
    const QStringList status = lines.first().split(u' ', Qt::SkipEmptyParts);
    if (status.size() < 2)
        throw WorkspaceError(QStringLiteral("无效的网页状态。"));
    const std::optional<qint64> code = integer(status[1]);
    if (!code)
        throw WorkspaceError(QStringLiteral("无效的网页状态。"));

    // A redirect status without a Location line falls through to the 2xx check below and fails
    // there. "location:" is nine characters long, hence mid(9).
    if (*code == 301 || *code == 302 || *code == 303 || *code == 307 || *code == 308) {
        for (const QString& line : lines) {
            if (line.toLower().startsWith(QStringLiteral("location:")))
                throw Redirect(trimmedWhite(line.mid(9)));
        }
    }
    if (*code == 403 || *code == 429 || *code == 503)
        throw WorkspaceError(QStringLiteral("目标网站开启了浏览器访问防护（HTTP ") + QString::number(*code) +
                             QStringLiteral("），静态抓取被拒绝。请改用 web_search 检索该站点的最新动态，或在浏览器工具开启时用 "
                                            "chrome_navigate + chrome_read 查看真实网页。"));
    if (*code < 200 || *code > 299)
        throw WorkspaceError(QStringLiteral("网页未返回成功结果（HTTP ") + QString::number(*code) + QStringLiteral("）。"));

    bool chunked = false;
    // Starts at 1 to pass over the status line; lines without a name or a value are ignored. Every
    // remaining line is judged by itself, so a repeated header must pass each time.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(u':');
        if (colon <= 0 || colon == lines[i].size() - 1)
            continue;
        const QString name = lines[i].left(colon).toLower();
        const QString value = trimmedWhite(lines[i].mid(colon + 1)).toLower();
        if (name == u"transfer-encoding") {
            if (value == u"chunked")
                chunked = true;
            else if (value != u"identity")
                throw WorkspaceError(QStringLiteral("网页返回了不支持的传输编码。"));
        } else if (name == u"content-encoding") {
            if (value != u"identity")
                throw WorkspaceError(QStringLiteral("网页返回了不支持的传输编码。"));
        } else if (name == u"content-length") {
            // Compared with the bytes as received, before chunks are decoded: a stated 500 with
            // 480 bytes present is a cut-off page.
            const std::optional<qint64> length = integer(value);
            if (!length || *length != content.size())
                throw WorkspaceError(QStringLiteral("网页传输不完整。"));
        } else if (name == u"content-type") {
            const QString type = trimmedWhite(value.section(u';', 0, 0));
            if (!acceptedType(type))
                throw WorkspaceError(QStringLiteral("该网址未返回文本网页。"));
        }
    }
    return chunked ? decodeChunks(content) : content;
}

// Walks size line, data and closing CRLF in turn. For "5\r\nhello\r\n0\r\n" the first size line
// ends at 1, its data starts at 3, the closing CRLF is at 8 and the next size line at 10, where 0
// ends the body. Data that runs out before a zero size throws; what follows that zero, such as
// trailers, is not read.
QByteArray decodeChunks(const QByteArray& data)
{
    QByteArray output;
    qsizetype position = 0;
    for (;;) {
        if (position >= data.size())
            throw brokenChunks();
        const qsizetype lineEnd = data.indexOf("\r\n", position);
        if (lineEnd < 0)
            throw brokenChunks();
        const QString sizeLine = QString::fromUtf8(data.mid(position, lineEnd - position));
        const QStringList pieces = sizeLine.split(u';', Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            throw brokenChunks();
        // Chunk extensions are dropped: "1a;x=1" gives "1a", which is 26.
        const QString digits = pieces.first();
        if (digits.isEmpty())
            throw brokenChunks();
        quint64 size = 0;
        for (QChar c : digits) {
            const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                : (c.unicode() >= 'a' && c.unicode() <= 'f') ? c.unicode() - 'a' + 10
                : (c.unicode() >= 'A' && c.unicode() <= 'F') ? c.unicode() - 'A' + 10
                                                             : -1;
            // The bound is tested before the shift, which would otherwise push the top bits out of
            // the 64-bit size.
            if (digit < 0 || size > (std::numeric_limits<quint64>::max() >> 4))
                throw brokenChunks();
            size = (size << 4) | quint64(digit);
        }
        if (size == 0)
            return output;
        const qsizetype start = lineEnd + 2;
        // left < 2 is tested first because left - 2 would wrap round in unsigned arithmetic. Past
        // this check the chunk and its CRLF lie within the data, so the casts and the two byte
        // reads stay in range.
        const quint64 left = quint64(data.size() - start);
        if (left < 2 || size > left - 2)
            throw brokenChunks();
        const qsizetype next = start + qsizetype(size);
        if (data[next] != '\r' || data[next + 1] != '\n')
            throw brokenChunks();
        output += QByteArrayView(data).sliced(start, qsizetype(size));
        position = next + 2;
    }
}

// A relative Location takes its missing parts from the page that sent it: "../b" seen at /a/c/d
// becomes /a/b. The result is checked anew because it may name another host.
QUrl redirectURL(const QString& location, const QUrl& from)
{
    if (location.isEmpty())
        throw WorkspaceError(QStringLiteral("网页重定向地址无效。"));
    const QUrl relative(location, QUrl::StrictMode);
    if (!relative.isValid())
        throw WorkspaceError(QStringLiteral("网页重定向地址无效。"));
    const QUrl absolute = from.resolved(relative);
    if (!absolute.isValid())
        throw WorkspaceError(QStringLiteral("网页重定向地址无效。"));
    return publicaddress::check(absolute.toString(QUrl::FullyEncoded));
}

QString summary(const QByteArray& body)
{
    qsizetype start = 0;
    while (start < body.size() && (body[start] == '\t' || body[start] == '\n' || body[start] == '\r' || body[start] == ' '))
        ++start;
    QString text;
    const bool utf8 = validUtf8(body, &text);
    if (start < body.size() && (body[start] == '{' || body[start] == '[') && utf8) {
        QJsonParseError error;
        QJsonDocument::fromJson(body, &error);
        if (error.error == QJsonParseError::NoError)
            return text::graphemePrefix(text, kTextLimit);
    }
    if (body.contains("<!ENTITY"))
        throw WorkspaceError(QStringLiteral("网页含有不支持的实体声明。"));
    MarkupDocument document = MarkupDocument::html(body, utf8);
    // The title has to be read before head is removed, since remove frees the nodes under it.
    const QString title = document.text(document.first(QStringLiteral("//title")), kTitleLimit);
    document.remove(QStringLiteral("//script|//style|//noscript|//template|//head"));
    MarkupDocument::Node main = document.first(QStringLiteral("//body"));
    // A document without a body is read from its root; with no root either, text gives nothing and
    // the error below follows.
    if (!main)
        main = document.root();
    const QString content = document.text(main, kTextLimit);
    if (content.isEmpty())
        throw WorkspaceError(QStringLiteral("网页没有可读取的正文。"));
    return title.isEmpty() ? content : title + u'\n' + content;
}

}  // namespace pageresponse
