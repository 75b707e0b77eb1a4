/*
 * Drives the Drive search tool through the dispatcher against a local fake HTTP server, which
 * answers for both the listing and the token address. SetUp registers the tool with no account
 * connected, so a test that needs one calls connectAccount first, then sets its own listing route
 * and approval answers. Outcomes are read from the returned JSON, the approval cards, the steps of
 * the run and the server's request log, which shows whether a search went out at all.
 */
#include "base/Async.h"
#include "ToolTestSupport.h"
#include "drive/DriveLibraryAccount.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "tools/DriveSearchFamily.h"

#include <QJsonArray>
#include <QUrlQuery>

using namespace tooltest;

namespace {

const QString name = QStringLiteral("search_google_drive");
const QString changed = QStringLiteral("Google Drive 连接已更改或已停用。");

class DriveSearchFamilyTest : public ToolFixture {
protected:
    // Server and keychain stand before account, so they are destroyed after the account that was
    // built on them.
    FakeModelServer server;
    InMemoryKeychain keychain;
    std::unique_ptr<DriveLibraryAccount> account;

    void SetUp() override
    {
        ToolFixture::SetUp();
        DriveHosts hosts{QUrl(server.baseUrl() + "/drive/v3"), QString(), QUrl(server.baseUrl() + "/token"), QUrl()};
        account = std::make_unique<DriveLibraryAccount>(keychain, home.defaults(), hosts);
        dispatcher->add(std::make_unique<DriveSearchFamily>(DriveChatPlugin(*account, home.defaults())));
    }
    // Signs in without a browser, because the login callback hands over a finished grant. The
    // empty listing is a default that tests replace afterwards.
    void connectAccount()
    {
        server.route("/drive/v3/files", FakeResponse::json({{"files", QJsonArray()}}));
        account->setLogin([](QString, CancellationToken) -> QCoro::Task<DriveGrant> {
            DriveGrant grant;
            grant.access = QStringLiteral("tok");
            // An hour ahead of the current clock, so the grant does not run out during a test.
            grant.expires = Clock::current().now().addSecs(3600);
            co_return grant;
        });
        async::runBlocking(account->signInFromBrowser());
    }
    bool offered() { return toolcatalogue::names(dispatcher->toolDefinitions({})).contains(name); }
    // Counts every request the server has received, not listings alone, so it is only useful
    // against a count taken just before.
    int listings() const { return int(server.requests().size()); }
    QString call(const QJsonObject& arguments, Access mode) { return invoke(name, arguments, mode); }
};

TEST_F(DriveSearchFamilyTest, OfferedOnlyWhileConnectedAndSwitchedOn)
{
    EXPECT_FALSE(offered());
    // A call that arrives anyway is refused before any card.
    ToolRequest r = request(name, {{"query", "x"}}, Access::ask);
    // Added by hand because the list just checked lacks the name. The refusal expected below is
    // then about the connection, not about a tool that was never offered.
    r.offered.insert(name);
    begin(name, {{"query", "x"}});
    EXPECT_EQ(thrownMessage([&] { async::runBlocking(dispatcher->invoke(r, turn, context)); }), changed);
    EXPECT_TRUE(approvals.cards.isEmpty());

    connectAccount();
    EXPECT_TRUE(offered());
    home.defaults().setValue(DriveChatPlugin::enabledKey, false);
    EXPECT_FALSE(offered());
    // A stored value that is not a boolean does not switch the tool off, unlike the plain false
    // above.
    home.defaults().setValue(DriveChatPlugin::enabledKey, QStringLiteral("soon"));
    EXPECT_TRUE(offered());
}

TEST_F(DriveSearchFamilyTest, AnApprovedSearchReturnsTheCanonicalResultAndLeavesItsStep)
{
    connectAccount();
    // One file has a slash in its name, the other a slash in its id and no link. The expected text
    // keeps both slashes unescaped and gives the missing link as an empty url.
    QJsonObject linked{{"id", "a1"}, {"name", "计划/草稿"}, {"mimeType", "application/vnd.google-apps.document"},
                       {"webViewLink", "https://docs.google.com/document/d/a1/edit"}};
    QJsonObject bare{{"id", "b/2"}, {"name", "Bare"}, {"mimeType", "text/plain"}};
    // The page token is what turns "more" to true in the result.
    server.route("/drive/v3/files", FakeResponse::json({{"files", QJsonArray{linked, bare}}, {"nextPageToken", "p2"}}));
    approvals.answers = {QStringLiteral("yes")};
    // Here shared is the text "yes", not a boolean, and the card below still names all accessible
    // files. The boolean true is what selects the shared ones, as the declined call in
    // ModesAndQueries shows.
    const QString result = call({{"query", "计划"}, {"shared", "yes"}}, Access::ask);
    EXPECT_EQ(result, QStringLiteral(R"({"files":[{"id":"a1","name":"计划/草稿","type":"application/vnd.google-apps.document",)"
                                     R"("url":"https://docs.google.com/document/d/a1/edit"},{"id":"b/2","name":"Bare","type":"text/plain","url":""}],)"
                                     R"("more":true})"));
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].action, QStringLiteral("搜索 Google Drive 并将结果发送给模型"));
    EXPECT_EQ(approvals.cards[0].target, QStringLiteral("Google Drive · 可访问的文件\n计划"));
    EXPECT_EQ(approvals.cards[0].icon, QStringLiteral("magnifyingglass"));
    EXPECT_TRUE(run().steps.contains(QStringLiteral("已搜索 Google Drive")));
    // The log holds only path and query, so a dummy host is put in front to make a URL that can be
    // parsed.
    const QUrlQuery query(QUrl::fromEncoded("http://x" + server.requests().last().path).query(QUrl::FullyEncoded));
    EXPECT_EQ(query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("trashed = false and name contains '计划'"));
    // The next page is not fetched: a follow-up request would be the last one and would carry the
    // token.
    EXPECT_FALSE(query.hasQueryItem("pageToken"));
}

TEST_F(DriveSearchFamilyTest, ModesAndQueries)
{
    connectAccount();
    server.route("/drive/v3/files", FakeResponse::json({{"files", QJsonArray()}}));
    // Full access: no card, still the step.
    EXPECT_EQ(call({{"query", ""}, {"shared", true}}, Access::full), QStringLiteral(R"({"files":[],"more":false})"));
    EXPECT_TRUE(approvals.cards.isEmpty());
    EXPECT_TRUE(run().steps.contains(QStringLiteral("已搜索 Google Drive")));

    approvals.answers = {QStringLiteral("yes")};
    call({{"query", ""}}, Access::scoped);
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].target, QStringLiteral("Google Drive · 可访问的文件\n列出文件"));

    approvals.answers = {QStringLiteral("no")};
    // An unchanged count after the refusal proves that nothing was sent.
    const int before = listings();
    EXPECT_THROW(call({{"query", "x"}, {"shared", true}}, Access::ask), ApprovalDeclined);
    EXPECT_EQ(approvals.cards.last().target, QStringLiteral("Google Drive · 与我共享的文件\nx"));
    EXPECT_EQ(listings(), before);

    const QString tooLong = QStringLiteral("请输入不超过 1024 个字符的文件名关键词。");
    // 1024 characters as the user sees them (each a letter with a combining mark).
    QString accented;
    // Each round adds two code units but one visible character, so 2048 units still pass as 1024.
    // The "x" appended below makes 1025 and fails.
    for (int i = 0; i < 1024; ++i)
        accented += QStringLiteral("e\u0301");
    EXPECT_NO_THROW(call({{"query", accented}}, Access::full));
    EXPECT_EQ(thrownMessage([&] { call({{"query", accented + "x"}}, Access::full); }), tooLong);
    EXPECT_EQ(thrownMessage([&] { call({{"query", 42}}, Access::full); }), tooLong);
    EXPECT_EQ(thrownMessage([&] { call({}, Access::full); }), tooLong);
}

TEST_F(DriveSearchFamilyTest, ADisconnectionDuringTheRequestEndsAsCancelled)
{
    connectAccount();
    FakeResponse slow = FakeResponse::json({{"files", QJsonArray{QJsonObject{{"id", "a"}, {"name", "A"}, {"mimeType", "text/plain"}}}}});
    // Keeps the answer pending long enough for the disconnection to land in the middle of the
    // request.
    slow.delayMs = 300;
    server.route("/drive/v3/files", slow);
    const int before = listings();
    bool threwCancelled = false;
    bool returned = false;
    begin(name, {{"query", "a"}});
    // The lambda captures nothing and takes everything as parameters, since a coroutine copies
    // those into its own frame, while captures would vanish with the temporary closure at its
    // first suspension.
    async::launch([](ToolDispatcher* dispatcher, ToolRequest r, ToolTurn* turn, RunContext context, bool* cancelled,
                     bool* returned) -> QCoro::Task<> {
        try {
            co_await dispatcher->invoke(r, *turn, context);
            *returned = true;
        } catch (const Cancelled&) {
            *cancelled = true;
        }
    }(dispatcher.get(), request(name, {{"query", "a"}}, Access::full), &turn, context, &threwCancelled, &returned));
    // Disconnecting before the request has arrived would test the refusal up front instead of the
    // cancellation.
    ASSERT_TRUE(pumpUntil([&] { return listings() > before; }));
    async::runBlocking(account->disconnect());
    ASSERT_TRUE(pumpUntil([&] { return threwCancelled || returned; }));
    EXPECT_TRUE(threwCancelled);
    EXPECT_FALSE(run().steps.contains(QStringLiteral("已搜索 Google Drive")));
}

}  // namespace
