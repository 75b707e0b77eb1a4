/*
 * Checks how search answers are read: a Bing RSS feed or a DuckDuckGo results page goes in, and
 * blocks of title, link and optional further lines come out, separated by a blank line. The small
 * builders at the top make the feed and page texts. resultURLs reads the same block format back
 * and collects the links, so a change to the layout affects both directions.
 */
#include "web/FastWebLookup.h"
#include "WebTestSupport.h"

namespace {

QByteArray item(const QString& title, const QString& link, const QString& description = QStringLiteral("描述"),
                const QString& date = QStringLiteral("Mon, 01 Dec 2026 08:00:00 GMT"))
{
    // The four values are put in without XML escaping, so a caller must pass text that is already
    // valid XML. The four-argument arg replaces in one pass and leaves percent signs in a link
    // alone.
    return (QStringLiteral("<item><title>%1</title><link>%2</link><description>%3</description><pubDate>%4</pubDate></item>")
                .arg(title, link, description, date))
        .toUtf8();
}

QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel><title>q</title>" + items +
        "</channel></rss>";
}

QByteArray resultsPage(const QByteArray& results)
{
    return "<html><body><div id=\"links\">" + results + "</div></body></html>";
}

QByteArray result(const QByteArray& href, const QByteArray& title, const QByteArray& snippet = "一段摘要")
{
    QByteArray html = "<div class=\"result results_links web-result\"><h2><a rel=\"nofollow\" class=\"result__a\" href=\"" + href +
        "\">" + title + "</a></h2>";
    // An empty snippet leaves out the whole element, as for a result that has none.
    if (!snippet.isEmpty())
        html += "<a class=\"result__snippet\" href=\"" + href + "\">" + snippet + "</a>";
    return html + "</div>";
}

TEST(BingFeed, KeepsSixPublicItemsInFeedOrder)
{
    // The private link comes first, yet items 0 to 5 are all kept: a refused item does not use up
    // one of the six places. Blanks and line breaks inside a title fold to one space.
    QByteArray items = item(QStringLiteral("内网"), QStringLiteral("http://192.168.1.1/admin"));
    for (int i = 0; i < 10; ++i)
        items += item(QStringLiteral("  标题 \n %1 ").arg(i), QStringLiteral("https://news.example.com/%1").arg(i));
    const QString text = FastWebLookup::bingRSSResults(feed(items));
    const QStringList blocks = text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const QStringList lines = blocks[i].split(u'\n');
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], QStringLiteral("标题 %1").arg(i));
        EXPECT_EQ(lines[1], QStringLiteral("https://news.example.com/%1").arg(i));
        EXPECT_EQ(lines[2], QStringLiteral("描述"));
        EXPECT_EQ(lines[3], QStringLiteral("Mon, 01 Dec 2026 08:00:00 GMT"));
    }
}

TEST(BingFeed, CutsFieldsAndLeavesOutEmptyLines)
{
    const QString longTitle(130, u'题');
    const QString longDescription(300, u'述');
    // The first item has no title and yields no block. The second gives three lines, since its
    // empty date leaves no blank line behind. Its title is cut from 130 to 120 characters and its
    // description from 300 to 240.
    const QString text = FastWebLookup::bingRSSResults(
        feed(item(QString(), QStringLiteral("https://a.example.com/")) +
             item(longTitle, QStringLiteral("https://b.example.com/"), longDescription, QString())));
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QString(120, u'题'));
    EXPECT_EQ(lines[2], QString(240, u'述'));
}

TEST(BingFeed, RefusesWhatItCannotReadSafely)
{
    const QString invalid = QStringLiteral("无效的检索数据。");
    struct Row {
        const char* name;
        QByteArray data;
        QString expected;
    };
    // Data that is refused outright and a feed without usable items have different texts. The size
    // row is one byte over 1,500,000. A feed whose only link is local counts as having no results.
    const Row rows[] = {
        {"doctype", "<!DOCTYPE rss [<!ENTITY x \"y\">]>" + feed(item(QStringLiteral("t"), QStringLiteral("https://a.com/"))), invalid},
        {"entity", feed("<!ENTITY x 'y'>"), invalid},
        {"not_utf8", feed("<item><title>\xff\xfe</title></item>"), invalid},
        {"too_large", QByteArray(1'500'001, ' '), invalid},
        {"html_page", "<html><body>not a feed</body></html>", QStringLiteral("未取得 Bing 检索结果。")},
        {"no_items", feed(""), QStringLiteral("未取得 Bing 检索结果。")},
        {"only_local_links", feed(item(QStringLiteral("t"), QStringLiteral("http://localhost/"))), QStringLiteral("未取得 Bing 检索结果。")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(thrownBy([&] { FastWebLookup::bingRSSResults(row.data); }), row.expected) << row.name;
    // The feed breaks off in the middle. Only the presence of an error is checked, not its
    // wording.
    EXPECT_FALSE(thrownBy([] { FastWebLookup::bingRSSResults("<rss><channel>"); }).isEmpty());
}

TEST(ResultsPage, UnwrapsRedirectLinksAndReadsSnippets)
{
    const QString text = FastWebLookup::searchResults(resultsPage(
        result("//duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.org%2Fa%3Fb%3D1&amp;rut=abc", "第一 <b>结果</b>") +
        result("/l/?uddg=https%3A%2F%2Fexample.net%2F", "相对链接", "") +
        result("https://outside.example.com/page", "外部链接") +
        result("https://10.0.0.1/", "内网") +
        result("https://html.duckduckgo.com/l/?kh=1", "无目标")));
    const QStringList blocks = text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(blocks[0], QStringLiteral("第一 结果\nhttps://example.org/a?b=1\n一段摘要"));
    EXPECT_EQ(blocks[1], QStringLiteral("相对链接\nhttps://example.net/"));
    EXPECT_EQ(blocks[2], QStringLiteral("外部链接\nhttps://outside.example.com/page\n一段摘要"));
    // A service link without a target is kept as it stands.
    EXPECT_EQ(blocks[3], QStringLiteral("无目标\nhttps://html.duckduckgo.com/l/?kh=1\n一段摘要"));
}

TEST(ResultsPage, RefusesEntitiesAndEmptyPages)
{
    EXPECT_EQ(thrownBy([] { FastWebLookup::searchResults("<!DOCTYPE html [<!ENTITY a 'b'>]><html></html>"); }),
              QStringLiteral("网页含有不支持的实体声明。"));
    EXPECT_EQ(thrownBy([] { FastWebLookup::searchResults(resultsPage("<p>no results</p>")); }),
              QStringLiteral("未取得网页检索结果，请调整关键词或提供网页地址。"));
}

TEST(ResultURLs, CollectsTheSecondLineOfEveryBlock)
{
    // Blocks A and B share a link, so three blocks give a set of two.
    const QString twice = QStringLiteral("A\nhttps://a.example.com/x\nsnippet\n\nB\nhttps://a.example.com/x\n\nC\nhttps://c.example.com/");
    EXPECT_EQ(FastWebLookup::resultURLs(twice),
              (QSet<QUrl>{QUrl(QStringLiteral("https://a.example.com/x")), QUrl(QStringLiteral("https://c.example.com/"))}));
    EXPECT_TRUE(FastWebLookup::resultURLs(QStringLiteral("just one line")).isEmpty());
    // A second line counts only if it is a public address: loopback and plain text are passed over
    // without an error.
    EXPECT_TRUE(FastWebLookup::resultURLs(QStringLiteral("T\nhttp://127.0.0.1/\n\nU\nnot a url")).isEmpty());
    EXPECT_TRUE(FastWebLookup::resultURLs(QString()).isEmpty());
}

}  // namespace
