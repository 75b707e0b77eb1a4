/*
 * Checks how a Browser reads a page, lists its controls and acts on one, using answers supplied by
 * a fake page. A test puts the selected tab at an address and installs a `script` function that
 * returns JSON the way a page script would. It then runs the Browser call and compares the text
 * that comes back or the message of the error thrown. An answer counts only if it has the right
 * shape and comes from the page the caller meant. The last test covers the helpers that build the
 * script text and unwrap its answer.
 */
#include "FakeBrowserPage.h"
#include "WebTestSupport.h"

#include "web/BrowserScripts.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

const QUrl page(QStringLiteral("https://example.com/a"));
// Taken from BrowserError instead of being spelled out, so a change of wording there doesn't break
// these tests.
const QString pageChanged = BrowserError::message(BrowserError::Kind::pageChanged);

QJsonValue ok(const QJsonValue& value)
{
    // A script's answer is an object with either "ok" or "error". The "error" form is what unwrap
    // turns into a BrowserScriptError.
    return QJsonObject{{QStringLiteral("ok"), value}};
}

QJsonObject reading(const QString& address, const QString& body, const QString& title = QStringLiteral("T"))
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("address"), address}, {QStringLiteral("body"), body}};
}

// One row of the read test. `result` holds the text of a successful read or the message of a
// failed one, because the test compares whichever came out.
struct ReadCase {
    const char* name;
    std::function<void(FakeBrowser&)> arrange;
    // The page the caller believes is showing; nullopt means the caller names none, which drops
    // that check but not the others.
    std::optional<QUrl> expected;
    QString result;
};

TEST(BrowserRead, ChecksThePageBeforeAndAfterItsScript)
{
    const QString navigation = BrowserError::message(BrowserError::Kind::navigation);
    // Builds an `arrange` step that makes the page answer with `value`. Both lambdas capture by
    // copy because the script runs long after the argument has gone.
    auto answer = [](QJsonValue value) {
        return [value](FakeBrowser& fake) { fake.selectedPage().script = [value](const QString&) { return ok(value); }; };
    };
    const std::vector<ReadCase> cases{
        {"one_letter", answer(reading(page.toString(), QStringLiteral("x"), QStringLiteral("y"))), page,
         QStringLiteral("来源：https://example.com/a\n标题：y\n\nx")},
        {"no_expectation", answer(reading(page.toString(), QStringLiteral("x"))), std::nullopt,
         QStringLiteral("来源：https://example.com/a\n标题：T\n\nx")},
        {"empty_body", answer(reading(page.toString(), QString())), page, QStringLiteral("当前网页没有可读取的正文。")},
        {"no_body_element", answer(QJsonValue()), page, pageChanged},
        {"other_shape", answer(QJsonObject{{QStringLiteral("body"), 3}}), page, pageChanged},
        {"answer_from_elsewhere", answer(reading(QStringLiteral("https://example.com/b"), QStringLiteral("x"))), page,
         pageChanged},
        {"not_the_expected_page", answer(reading(page.toString(), QStringLiteral("x"))),
         QUrl(QStringLiteral("https://example.com/b")), pageChanged},
        {"moved_during_script",
         [](FakeBrowser& fake) {
             FakeBrowserPage& tab = fake.selectedPage();
             // The answer still names the old address, so it looks right by itself. Only a look at
             // the tab's own address after the script can refuse it.
             tab.script = [&tab](const QString&) {
                 tab.current = QUrl(QStringLiteral("https://example.com/next"));
                 return ok(reading(page.toString(), QStringLiteral("x")));
             };
         },
         page, pageChanged},
        {"loading_after_script",
         [](FakeBrowser& fake) {
             FakeBrowserPage& tab = fake.selectedPage();
             // Here the address stays the same and only the loading flag changes, so comparing
             // addresses wouldn't be enough.
             tab.script = [&tab](const QString&) {
                 tab.loadingNow = true;
                 return ok(reading(page.toString(), QStringLiteral("x")));
             };
         },
         page, pageChanged},
        {"loading_before", [](FakeBrowser& fake) { fake.selectedPage().loadingNow = true; }, page, navigation},
        {"script_error",
         [](FakeBrowser& fake) {
             fake.selectedPage().script = [](const QString&) {
                 return QJsonObject{{QStringLiteral("error"), QStringLiteral("boom")}};
             };
         },
         page, QStringLiteral("boom")},
        {"local_file_not_named",
         [](FakeBrowser& fake) { fake.selectedPage().current = QUrl::fromLocalFile(QStringLiteral("/tmp/a.html")); },
         std::nullopt, BrowserError::message(BrowserError::Kind::address)},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBrowser fake;
        fake.selectedPage().current = page;
        // Runs after the default address is set, so a row can replace it, as local_file_not_named
        // does.
        c.arrange(fake);
        auto read = startTask(fake.browser.read(c.expected));
        // Gives the read up to ten rounds to finish. The bound turns a read that never ends into a
        // failed assertion instead of a hang.
        for (int i = 0; i < 10 && !read->done; ++i)
            settle();
        ASSERT_TRUE(read->done);
        EXPECT_EQ(read->value ? *read->value : read->message(), c.result);
    }
}

TEST(BrowserRead, AnEmptyTabHasNothingToRead)
{
    FakeBrowser fake;
    EXPECT_EQ(failureOf(fake.browser.read(std::nullopt)), BrowserError::message(BrowserError::Kind::navigation));
}

TEST(BrowserControlsChecks, ListingAnswersMustBeRecordsOfText)
{
    // In the first row the second record lacks "kind" and is dropped, while its neighbour is kept;
    // the missing href leaves the trailing bar in "S-0|甲|按钮|". An empty array is a valid empty
    // list. A null answer, or a record whose id is a number, rejects the whole answer.
    const std::vector<std::pair<QJsonValue, QString>> cases{
        {QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("S-0")}, {QStringLiteral("label"), QStringLiteral("甲")},
                                {QStringLiteral("kind"), QStringLiteral("按钮")}},
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("S-1")}, {QStringLiteral("label"), QStringLiteral("乙")}}},
         QStringLiteral("S-0|甲|按钮|")},
        {QJsonArray{}, QString()},
        {QJsonValue(), pageChanged},
        {QJsonArray{QJsonObject{{QStringLiteral("id"), 1}}}, pageChanged},
    };
    for (const auto& [answer, expected] : cases) {
        FakeBrowser fake;
        fake.selectedPage().current = page;
        fake.selectedPage().script = [answer](const QString&) { return ok(answer); };
        // The expected column serves both outcomes: a list is compared in the try block, an
        // error's message in the catch.
        try {
            QStringList found;
            for (const Browser::PageControl& c : async::runBlocking(fake.browser.pageControls(page)))
                found.append(c.id + u'|' + c.label + u'|' + c.kind + u'|' + c.href);
            EXPECT_EQ(found.join(u';'), expected);
        } catch (const UserFacingError& error) {
            EXPECT_EQ(error.message(), expected);
        }
    }
    FakeBrowser fake;
    fake.selectedPage().current = page;
    // The tab shows /a while the caller expects /b, so the listing is refused.
    EXPECT_EQ(failureOf(fake.browser.pageControls(QUrl(QStringLiteral("https://example.com/b")))), pageChanged);
}

TEST(BrowserControlsChecks, ActionNeedsATargetAndKeepsTheCursorInside)
{
    FakeBrowser fake;
    fake.selectedPage().current = page;
    // Both coordinates lie outside the 0 to 1 range, so the cursor must be held just inside the
    // control: -0.4 becomes 0.02 and 1.7 becomes 0.98.
    fake.selectedPage().script = [](const QString&) {
        return ok(QJsonObject{{QStringLiteral("target"), QStringLiteral("按钮「甲」")},
                              {QStringLiteral("nx"), -0.4},
                              {QStringLiteral("ny"), 1.7}});
    };
    QPointF at;
    int calls = 0;
    EXPECT_EQ(async::runBlocking(fake.browser.interactWithControl(QStringLiteral("S-0"), std::nullopt, page, false,
                                                                  [&](QPointF p) { at = p; ++calls; })),
              QStringLiteral("按钮「甲」"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(at, QPointF(0.02, 0.98));
    // A null answer means no target was found, which is reported as a changed control and not as a
    // changed page.
    fake.selectedPage().script = [](const QString&) { return ok(QJsonValue()); };
    EXPECT_EQ(failureOf(fake.browser.interactWithControl(QStringLiteral("S-0"), QStringLiteral("x"), page, false, {})),
              Browser::controlChanged);
}

TEST(BrowserScripts, ValuesGoInAsLiterals)
{
    // U+2028 and U+2029 are legal in JSON, but older JavaScript engines treat them as line ends
    // inside a string literal, so they must be written as escapes.
    EXPECT_EQ(browserscripts::literal(QStringLiteral("a\u2028b\u2029\"</script>")),
              QStringLiteral("\"a\\u2028b\\u2029\\\"</script>\""));
    EXPECT_EQ(browserscripts::literal(true), QStringLiteral("true"));
    // The value tries to close a string and call alert. It has to arrive as one quoted argument of
    // the function, never as code.
    const QString script = browserscripts::invocation(QStringLiteral("return x;"), {{QStringLiteral("x"), QStringLiteral("');alert(1);('")}}, false);
    EXPECT_TRUE(script.contains(QStringLiteral("(function(x){\nreturn x;\n})(\"');alert(1);('\")")));
    EXPECT_THROW(browserscripts::unwrap(QJsonObject{{QStringLiteral("error"), QStringLiteral("e")}}), BrowserScriptError);
}

}  // namespace
