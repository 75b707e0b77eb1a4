/*
 * Covers the rules around web lookups that need no network: when a tool call needs approval, what
 * the tool schemas declare, how page text is joined and cut, and which host setting is accepted.
 * Most tests are tables whose rows give an input and the expected result, and a failing row
 * usually prints its input. The approval tests pass the admitted addresses as a set, built by
 * urls().
 */
#include "web/FastWebLookup.h"
#include "web/MarkupDocument.h"
#include "platform/UserDefaults.h"
#include "WebTestSupport.h"

#include <QJsonArray>

namespace {

using Tool = FastWebLookup::Tool;

QSet<QUrl> urls(std::initializer_list<const char*> texts)
{
    QSet<QUrl> set;
    for (const char* t : texts)
        set.insert(QUrl(QString::fromLatin1(t)));
    return set;
}

TEST(LookupApproval, AskAsksForEverythingAndFullForNothing)
{
    for (Tool tool : {Tool::weather, Tool::search, Tool::fetch}) {
        const std::optional<QUrl> url = tool == Tool::fetch ? std::optional(QUrl(QStringLiteral("https://a.com/"))) : std::nullopt;
        // Under ask, even an address already admitted needs approval. Under full, an empty set is
        // enough.
        EXPECT_TRUE(FastWebLookup::requiresApproval(tool, Access::ask, url, urls({"https://a.com/"})));
        EXPECT_FALSE(FastWebLookup::requiresApproval(tool, Access::full, url, {}));
    }
    EXPECT_FALSE(FastWebLookup::requiresApproval(Tool::search, Access::scoped, std::nullopt, {}));
    EXPECT_FALSE(FastWebLookup::requiresApproval(Tool::weather, Access::scoped, std::nullopt, {}));
    // Scoped access lets weather and search through, but a fetch without an address has nothing to
    // match against the admitted ones.
    EXPECT_TRUE(FastWebLookup::requiresApproval(Tool::fetch, Access::scoped, std::nullopt, urls({"https://a.com/"})));
}

TEST(LookupApproval, ScopedFetchPassesOnlyForTheSameRequestKey)
{
    struct Row {
        const char* admitted;
        const char* asked;
        bool approval;
    };
    // The scheme's default port, the fragment and an empty path make no difference: https with
    // :443 equals https without it, and "" equals "/". Port 443 on http is not the default, so
    // that row needs approval. The query is compared as written, so a=2&b=1 does not match
    // b=1&a=2.
    const Row rows[] = {
        {"https://a.com/page?x=1", "https://a.com:443/page?x=1", false},
        {"https://a.com/page?x=1", "https://a.com/page?x=1#part", false},
        {"https://a.com/page?x=1", "https://a.com/page?x=2", true},
        {"http://a.com:443/page", "http://a.com/page", true},
        {"http://a.com:80/page", "http://a.com/page", false},
        {"https://a.com", "https://a.com/", false},
        {"https://a.com/p?b=1&a=2", "https://a.com/p?a=2&b=1", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FastWebLookup::requiresApproval(Tool::fetch, Access::scoped, QUrl(QString::fromLatin1(row.asked)),
                                                  urls({row.admitted})),
                  row.approval)
            << row.admitted << " / " << row.asked;
    }
}

TEST(LookupSchemas, DeclareTheThreeToolsInOrder)
{
    const QList<QJsonObject> schemas = FastWebLookup::definitions();
    ASSERT_EQ(schemas.size(), 3);
    const char* names[] = {"query_weather", "web_search", "fetch_webpage"};
    const char* arguments[] = {"location", "query", "url"};
    // Tool(i) turns the position into an enumerator, so the order of the enum and that of
    // definitions() must stay the same.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject function = schemas[i].value(u"function").toObject();
        EXPECT_EQ(schemas[i].value(u"type").toString(), QStringLiteral("function"));
        EXPECT_EQ(function.value(u"name").toString(), QString::fromLatin1(names[i]));
        const QJsonObject parameters = function.value(u"parameters").toObject();
        // Exactly one argument is required per tool, which leaves days optional for the weather.
        EXPECT_EQ(parameters.value(u"required").toArray(), QJsonArray{QString::fromLatin1(arguments[i])});
        // Compared as a JSON value because a missing key would also read as false through
        // toBool().
        EXPECT_EQ(parameters.value(u"additionalProperties"), QJsonValue(false));
        EXPECT_EQ(parameters.value(u"properties").toObject().value(QString::fromLatin1(arguments[i])).toObject().value(u"minLength"),
                  QJsonValue(1));
        EXPECT_TRUE(function.value(u"description").toString().startsWith(FastWebLookup::title(Tool(i))));
    }
    EXPECT_EQ(schemas[0].value(u"function").toObject().value(u"description").toString(),
              QStringLiteral("查询实时天气，必须指定城市或地区。未知城市时先询问用户。"));
    const QJsonObject days =
        schemas[0].value(u"function").toObject().value(u"parameters").toObject().value(u"properties").toObject().value(u"days").toObject();
    EXPECT_EQ(days, (QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")},
                                 {QStringLiteral("minimum"), 1},
                                 {QStringLiteral("maximum"), 7},
                                 {QStringLiteral("default"), 2}}));
    EXPECT_EQ(FastWebLookup::tool(QStringLiteral("web_search")), Tool::search);
    // Names match by exact case, and an unknown one gives no tool.
    EXPECT_EQ(FastWebLookup::tool(QStringLiteral("Web_Search")), std::nullopt);
}

TEST(MarkupText, JoinsWordsAndCutsAtTheLimit)
{
    struct Row {
        const char* html;
        qsizetype limit;
        const char* expected;
    };
    // Runs of white space shrink to one space, and pieces of text from different nodes are joined
    // by a space that counts towards the limit. With limit 3, "ab" and "cd" give "ab ", the space
    // being the third character. An e with a combining accent counts as one character, so limit 2
    // still leaves room for the t.
    const Row rows[] = {
        {"<p>  \n\n two \n\n  words  </p>", 100, "two words"},
        {"<p>abcdef</p>", 3, "abc"},
        {"<p>ab</p><p>cd</p>", 3, "ab "},
        {"<p>ab</p><p>c</p><p>d</p>", 4, "ab c"},
        {"<p>日本語の<b>文字</b></p>", 5, "日本語の "},
        {"<p>日本語の文字</p>", 5, "日本語の文"},
        {"<p>e\xcc\x81t\xc3\xa9</p>", 2, "e\xcc\x81t"},
        {"<p></p>", 10, ""},
    };
    for (const Row& row : rows) {
        const MarkupDocument document = MarkupDocument::html(QByteArray(row.html), true);
        // The rows have no body element of their own; the HTML parser supplies the one looked up
        // here.
        EXPECT_EQ(document.text(document.first(QStringLiteral("//body")), row.limit), QString::fromUtf8(row.expected)) << row.html;
    }
    const MarkupDocument document = MarkupDocument::html("<p>x</p>", true);
    // A null node is allowed and gives empty text.
    EXPECT_EQ(document.text(nullptr, 10), QString());
}


TEST(LookupEndpoints, TheSettingMovesEveryServiceToOneBaseOrIsIgnored)
{
    struct Row {
        const char* value;  // nullptr: no setting
        const char* base;   // nullptr: the public services
    };
    // A base is a bare http or https origin. Surrounding spaces and a final slash are removed, but
    // a path, a query, a user name or another scheme makes the whole setting count as absent.
    const Row rows[] = {
        {nullptr, nullptr},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
        {" https://lookup.example:8443/ ", "https://lookup.example:8443"},
        {"", nullptr},
        {"ftp://127.0.0.1:21", nullptr},
        {"http://127.0.0.1:8123/v1", nullptr},
        {"http://user:pw@127.0.0.1:8123", nullptr},
        {"http://127.0.0.1:8123?x=1", nullptr},
        {"not a url", nullptr},
    };
    for (const Row& row : rows) {
        // A new store for each row, so that no setting carries over to the next.
        MemoryUserDefaults defaults;
        // A null value leaves the key unset, which is a different case from the row that stores an
        // empty string.
        if (row.value)
            defaults.setValue(FastWebLookup::hostKey, QString::fromUtf8(row.value));
        const FastWebLookup::Endpoints got = FastWebLookup::Endpoints::configured(defaults);
        const FastWebLookup::Endpoints standard = FastWebLookup::Endpoints::standard();
        const QString label = QString::fromUtf8(row.value ? row.value : "(none)");
        if (!row.base) {
            EXPECT_EQ(got.geocoding, standard.geocoding) << label.toStdString();
            EXPECT_EQ(got.forecast, standard.forecast) << label.toStdString();
            EXPECT_EQ(got.bing, standard.bing) << label.toStdString();
            continue;
        }
        const QUrl base(QString::fromUtf8(row.base));
        // All four services get the base itself, with no path added for any of them.
        for (const QUrl& url : {got.bing, got.duckDuckGo, got.geocoding, got.forecast})
            EXPECT_EQ(url, base) << label.toStdString();
    }
}

}  // namespace
