/*
 * Checks how a raw HTTP response becomes readable page text. The first table runs
 * pageresponse::body(), which returns the body, throws a Redirect or throws an error meant for the
 * user. The later tests take redirectURL(), decodeChunks() and summary() one at a time. The
 * expected messages are compared word for word, so changing one in the code means changing it here
 * too.
 */
#include "web/PageResponse.h"
#include "WebTestSupport.h"

namespace {

const QString chunksBroken = QStringLiteral("网页分块传输不完整。");

// The head is given without its last line end, since the separator added here supplies both that
// and the blank line.
QByteArray response(const QByteArray& head, const QByteArray& body)
{
    return head + "\r\n\r\n" + body;
}

// A case fills in the one outcome it expects and leaves the others empty. The test compares all
// three, so an unexpected second outcome fails as well.
struct BodyCase {
    // Also becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    QByteArray raw;
    QByteArray body;    // when accepted
    QString error;      // when refused
    QString redirect;   // when a redirect
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of BodyCase.
// Without it, a failure would show the raw bytes of the struct.
void PrintTo(const BodyCase& c, std::ostream* out)
{
    *out << c.name;
}

class PageBody : public testing::TestWithParam<BodyCase> {};

TEST_P(PageBody, ChecksStatusAndHeaders)
{
    const BodyCase& c = GetParam();
    QByteArray body;
    QString error;
    QString redirect;
    // At most one of the three strings is set. An exception of another type is not caught here and
    // fails the test.
    try {
        body = pageresponse::body(c.raw);
    } catch (const Redirect& r) {
        redirect = r.location;
    } catch (const UserFacingError& e) {
        error = e.message();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(redirect, c.redirect);
    EXPECT_EQ(body, c.body);
}

// Statuses 403, 429 and 503 share this text and differ only in the number, while 404 gets the
// plain failure message.
const QString protection(int status)
{
    return QStringLiteral("目标网站开启了浏览器访问防护（HTTP ") + QString::number(status) +
        QStringLiteral("），静态抓取被拒绝。请改用 web_search 检索该站点的最新动态，或在浏览器工具开启时用 chrome_navigate + chrome_read 查看真实网页。");
}

// A missing Content-Type is accepted, but a type that is not text is refused. Content-Length must
// equal the body: 2 fits "hi", 10 does not fit the five bytes of "short". The chunked row reads 4
// bytes "Wiki", then 5 bytes "pedia" with the extension after the semicolon ignored, and stops at
// size 0. A 302 is a redirect only if it has a Location, whose name may be in capitals and whose
// value is trimmed. The last row pushes the end of the head behind 70,000 bytes, too far to be
// found.
INSTANTIATE_TEST_SUITE_P(
    Responses, PageBody,
    testing::Values(
        BodyCase{"plain", response("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 2", "hi"), "hi"},
        BodyCase{"no_content_type", response("HTTP/1.0 204 No Content", "x"), "x"},
        BodyCase{"json_ld_with_charset", response("HTTP/1.1 200 OK\r\nContent-Type: application/ld+json; charset=utf-8", "{}"), "{}"},
        BodyCase{"pdf", response("HTTP/1.1 200 OK\r\nContent-Type: application/pdf", "%PDF"), {}, QStringLiteral("该网址未返回文本网页。")},
        BodyCase{"image", response("HTTP/1.1 200 OK\r\nContent-Type: image/png", "x"), {}, QStringLiteral("该网址未返回文本网页。")},
        BodyCase{"gzip", response("HTTP/1.1 200 OK\r\nContent-Encoding: gzip", "x"), {}, QStringLiteral("网页返回了不支持的传输编码。")},
        BodyCase{"gzip_then_chunked", response("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked", "0\r\n\r\n"), {},
                 QStringLiteral("网页返回了不支持的传输编码。")},
        BodyCase{"length_mismatch", response("HTTP/1.1 200 OK\r\nContent-Length: 10", "short"), {}, QStringLiteral("网页传输不完整。")},
        BodyCase{"length_not_number", response("HTTP/1.1 200 OK\r\nContent-Length: ten", "short"), {}, QStringLiteral("网页传输不完整。")},
        BodyCase{"chunked", response("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked", "4\r\nWiki\r\n5;ext=1\r\npedia\r\n0\r\n\r\n"),
                 "Wikipedia"},
        BodyCase{"forbidden", response("HTTP/1.1 403 Forbidden", ""), {}, protection(403)},
        BodyCase{"too_many", response("HTTP/1.1 429 Too Many Requests", ""), {}, protection(429)},
        BodyCase{"unavailable", response("HTTP/1.1 503 Service Unavailable", ""), {}, protection(503)},
        BodyCase{"not_found", response("HTTP/1.1 404 Not Found", ""), {}, QStringLiteral("网页未返回成功结果（HTTP 404）。")},
        BodyCase{"padded_capital_location", response("HTTP/1.1 302 Found\r\nLOCATION:    /next?a=1   ", ""), {}, {},
                 QStringLiteral("/next?a=1")},
        BodyCase{"redirect_without_location", response("HTTP/1.1 302 Found", ""), {}, QStringLiteral("网页未返回成功结果（HTTP 302）。")},
        BodyCase{"empty_location", response("HTTP/1.1 301 Moved\r\nLocation:", ""), {}, {}, QString()},
        BodyCase{"no_status_code", response("HTTP/1.1", ""), {}, QStringLiteral("无效的网页状态。")},
        BodyCase{"word_status", response("HTTP/1.1 OK", ""), {}, QStringLiteral("无效的网页状态。")},
        BodyCase{"no_head_end", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", {}, QStringLiteral("无效的网页响应。")},
        BodyCase{"head_beyond_window", "HTTP/1.1 200 OK\r\nX: " + QByteArray(70'000, 'a') + "\r\n\r\nbody", {},
                 QStringLiteral("无效的网页响应。")}),
    [](const testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST(PageBody, EmptyLocationIsAnInvalidRedirect)
{
    // An empty location is refused when it is resolved against the page's address.
    EXPECT_EQ(thrownBy([] { pageresponse::redirectURL(QString(), QUrl(QStringLiteral("https://a.example.com/"))); }),
              QStringLiteral("网页重定向地址无效。"));
    // A leading slash replaces the whole path, so /x/y disappears and only the host is kept.
    EXPECT_EQ(pageresponse::redirectURL(QStringLiteral("/next?a=1"), QUrl(QStringLiteral("https://a.example.com/x/y"))),
              QUrl(QStringLiteral("https://a.example.com/next?a=1")));
    // The target is checked after resolving, so a public page cannot redirect to a loopback
    // address.
    EXPECT_EQ(thrownBy([] { pageresponse::redirectURL(QStringLiteral("http://127.0.0.1/"), QUrl(QStringLiteral("https://a.example.com/"))); }),
              QStringLiteral("不能读取内网或本机地址。"));
}

TEST(DecodeChunks, RefusesEveryBrokenForm)
{
    // Every form gives the same message. The two longest sizes differ: the first has 17
    // hexadecimal digits and does not fit 64 bits, while the second is the largest unsigned 64-bit
    // value, so adding it to a position would wrap round.
    const QByteArray broken[] = {
        "4\r\nWikiXX5\r\npedia\r\n0\r\n\r\n",       // data not followed by CR LF
        "4\r\nWiki\r\n",                            // ends before the zero-size chunk
        "",                                         // nothing at all
        "zz\r\nab\r\n0\r\n\r\n",                    // size not hexadecimal
        "-1\r\nab\r\n0\r\n\r\n",                    // negative
        "10000000000000000\r\nab\r\n0\r\n\r\n",     // overflows 64 bits
        "ffffffffffffffff\r\nab\r\n0\r\n\r\n",      // larger than what follows
        "4",                                        // no line end
    };
    for (const QByteArray& data : broken)
        EXPECT_EQ(thrownBy([&] { pageresponse::decodeChunks(data); }), chunksBroken) << data.constData();
    // Sizes are hexadecimal, so A stands for ten bytes. Trailer lines after the zero-size chunk
    // are allowed and stay out of the result.
    EXPECT_EQ(pageresponse::decodeChunks("A\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n"), QByteArray("0123456789"));
}

TEST(PageSummary, ReadsJsonAndHtml)
{
    struct Row {
        const char* name;
        QByteArray body;
        QString expected;
    };
    // Valid JSON comes back unchanged, even with its leading white space. Text that only looks
    // like JSON is read as HTML and loses its tags. A title goes on a line of its own, and script,
    // style, noscript and template contribute nothing.
    const Row rows[] = {
        {"json_array", " \n[1, 2, {\"a\": \"b\"}]", QStringLiteral(" \n[1, 2, {\"a\": \"b\"}]")},
        {"broken_json_as_html", "{not json <b>bold</b>", QStringLiteral("{not json bold")},
        {"title_and_text", "<html><head><title> 标题 </title><style>p{}</style></head><body><script>x()</script><p>正文  内容</p>"
                           "<noscript>n</noscript><template>t</template></body></html>",
         QStringLiteral("标题\n正文 内容")},
        {"no_title", "<p>only text</p>", QStringLiteral("only text")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(pageresponse::summary(row.body), row.expected) << row.name;

    // The JSON text is 6004 characters long with its brackets and quotes, and is cut to 5000.
    const QString long5000 = pageresponse::summary("[\"" + QByteArray(6000, 'a') + "\"]");
    EXPECT_EQ(long5000.size(), 5000);

    const QString empty = QStringLiteral("网页没有可读取的正文。");
    EXPECT_EQ(thrownBy([] { pageresponse::summary("<html><head><script>var a;</script><style>b{}</style></head></html>"); }), empty);
    // A title alone does not count as content, so this page is as empty as one with only scripts
    // and styles.
    EXPECT_EQ(thrownBy([] { pageresponse::summary("<html><head><title>T</title></head><body> </body></html>"); }), empty);
    // Declaring an entity is enough for a refusal with its own message, although the page has a
    // paragraph.
    EXPECT_EQ(thrownBy([] { pageresponse::summary("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><p>&e;</p>"); }),
              QStringLiteral("网页含有不支持的实体声明。"));
}

}  // namespace
