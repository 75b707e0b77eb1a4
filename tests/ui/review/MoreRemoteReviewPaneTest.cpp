// The remote review pane against a local server standing in for the public APIs.
#include "../UiTestSupport.h"

#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "ui/review/MoreRemoteReviewPane.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Most tests type this link. Its owner, repository and number come back in the asserted path
// /repos/octo/demo/pulls/12/files, so a change here has to be matched in those strings.
const QString kPull = QStringLiteral("https://github.com/octo/demo/pull/12");

// Builds a 200 JSON reply around body. The Link header, not the number of files, is what announces
// another page: the first load below returns 2 files of the 20 asked for and still enables the
// next button. The address inside the header is not what gets requested, since the second load
// goes to the local server's own path with page=2.
FakeResponse page(const QByteArray& body, bool next)
{
    FakeResponse response = FakeResponse::text(body, 200, "application/json");
    if (next)
        response.header("Link", "<https://api.example/x?page=2>; rel=\"next\"");
    return response;
}

// Each test queues replies on the server, edits the field, starts a load and pumps events until it
// ends. The pane is declared last so that it is destroyed first, while the server and the lists
// its callbacks append to still exist.
class RemotePaneTest : public ::testing::Test {
protected:
    FakeModelServer server;
    QStringList reviews;
    QList<QUrl> opened;
    std::unique_ptr<MoreRemoteReviewPane> pane;

    void SetUp() override
    {
        // Both base addresses lead to the local server, so GitHub and GitLab links alike stay off
        // the network. The callback stores the review text instead of opening a conversation.
        pane = std::make_unique<MoreRemoteReviewPane>(
            [this](const QString& text) { reviews.append(text); },
            ReviewRequestClient(QUrl(server.baseUrl()), QUrl(server.baseUrl() + QStringLiteral("/"))));
        // Clicking the browser link now records the address, so a test can compare it and no
        // browser starts.
        pane->setLinkOpener([this](const QUrl& url) { opened.append(url); });
        pane->resize(720, 560);
        pane->show();
        uitest::settle();
    }
    // Replaces the whole text rather than adding to it, then lets the pane react before the caller
    // asserts.
    void type(const QString& text)
    {
        pane->field()->setText(text);
        uitest::settle();
    }
    // Waits for the end of a load, whether it succeeded or failed, so callers go on to check
    // result() or error(). It also holds when no load is running, so the load has to be started
    // first.
    bool arrived()
    {
        return pumpUntil([&] { return !pane->isLoading(); });
    }
    // Asks whether the widget would show if the pane did, so the answer does not depend on the
    // pane's own window being on screen.
    bool shows(const QWidget* widget) const { return widget->isVisibleTo(pane.get()); }
};

TEST_F(RemotePaneTest, TheFieldDecidesTheHintTheButtonAndTheBrowserLink)
{
    struct Case {
        const char* name;
        QString text;
        bool link;
        bool hint;
    };
    // One flag covers both the button and the browser link because they appear together. The hint
    // is for text that is there but names no request: "  \n " counts as empty and gets none, while
    // a GitLab issue link does get it.
    const Case cases[] = {
        {"empty", QString(), false, false},
        {"blank", QStringLiteral("  \n "), false, false},
        {"not a link", QStringLiteral("pull 12 please"), false, true},
        {"issues page", QStringLiteral("https://gitlab.com/g/p/-/issues/7"), false, true},
        {"pull request", kPull, true, false},
        {"merge request", QStringLiteral("https://gitlab.com/g/p/-/merge_requests/7"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(c.text);
        EXPECT_EQ(pane->readButton()->isEnabled(), c.link);
        EXPECT_EQ(shows(pane->browserLink()), c.link);
        EXPECT_EQ(shows(pane->hint()), c.hint);
    }
    // The extra "/files" is dropped on the way out: the address opened is kPull itself, rebuilt
    // from the request that was recognised.
    type(kPull + QStringLiteral("/files"));
    pane->browserLink()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(kPull)});
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is fetched before the button";
}

TEST_F(RemotePaneTest, PagesLoadTwentyAtATimeAndTheFirstFileIsShown)
{
    // The second file has no patch key, which the later part of the test relies on. A reply must
    // be queued before the load that consumes it.
    server.enqueue(page(R"([{"filename":"src/main.c","patch":"@@ -1 +1 @@\n-a\n+b"},{"filename":"logo.png"}])", true));
    type(kPull);
    // Return starts the same load as the button, and the button stays disabled while it runs.
    QTest::keyClick(pane->field(), Qt::Key_Return);
    EXPECT_TRUE(pane->isLoading());
    EXPECT_FALSE(pane->readButton()->isEnabled());
    ASSERT_TRUE(arrived());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().at(0).path, "/repos/octo/demo/pulls/12/files?per_page=20&page=1");
    EXPECT_EQ(pane->selected(), QStringLiteral("src/main.c"));
    EXPECT_EQ(pane->pageLabel()->text(), QStringLiteral("第 1 页"));
    EXPECT_FALSE(pane->previousButton()->isEnabled());
    EXPECT_TRUE(pane->nextButton()->isEnabled());
    EXPECT_EQ(pane->previousButton()->accessibleName(), QStringLiteral("上一页文件"));
    EXPECT_EQ(pane->nextButton()->accessibleName(), QStringLiteral("下一页文件"));
    EXPECT_EQ(pane->filePicker()->count(), 2);
    EXPECT_EQ(pane->excerptText()->text(), QStringLiteral("@@ -1 +1 @@\n-a\n+b"));
    EXPECT_TRUE(shows(pane->reviewButton()));
    uitest::settle();
    pane->grab().save(uitest::grabFolder() + QStringLiteral("/remote-review-pane.png"));

    pane->reviewButton()->click();
    ASSERT_EQ(reviews.size(), 1);
    EXPECT_TRUE(reviews.first().contains(QStringLiteral("src/main.c")));
    EXPECT_TRUE(reviews.first().contains(QStringLiteral("@@ -1 +1 @@\n-a\n+b")));

    // A file the service sent no patch for.
    pane->filePicker()->setCurrentIndex(1);
    // setCurrentIndex from code does not emit activated, which Qt reserves for a user's choice, so
    // the signal is sent by hand.
    emit pane->filePicker()->activated(1);
    EXPECT_EQ(pane->selected(), QStringLiteral("logo.png"));
    EXPECT_FALSE(shows(pane->reviewButton()));
    EXPECT_TRUE(shows(pane->note()));

    // The next page is empty and the last one.
    server.enqueue(page("[]", false));
    pane->nextButton()->click();
    EXPECT_FALSE(shows(pane->nextButton())) << "a load clears the page it replaces";
    ASSERT_TRUE(arrived());
    EXPECT_EQ(server.requests().at(1).path, "/repos/octo/demo/pulls/12/files?per_page=20&page=2");
    EXPECT_EQ(pane->pageLabel()->text(), QStringLiteral("第 2 页"));
    EXPECT_TRUE(shows(pane->findChild<QLabel*>(QStringLiteral("EmptyPage"))));
    EXPECT_FALSE(shows(pane->filePicker()));
    EXPECT_FALSE(pane->nextButton()->isEnabled());
    EXPECT_TRUE(pane->previousButton()->isEnabled());

    // "读取差异" goes back to page 1 of the same request.
    server.enqueue(page(R"([{"filename":"a.txt","patch":"x"}])", false));
    pane->readButton()->click();
    ASSERT_TRUE(arrived());
    EXPECT_EQ(server.requests().at(2).path, "/repos/octo/demo/pulls/12/files?per_page=20&page=1");
    EXPECT_EQ(pane->query()->page, 1);
}

TEST_F(RemotePaneTest, EditsNamingTheSameRequestKeepThePageAndOthersClearIt)
{
    server.enqueue(page(R"([{"filename":"a.txt","patch":"x"}])", false));
    type(kPull);
    pane->read();
    ASSERT_TRUE(arrived());
    ASSERT_TRUE(pane->result());
    // Surrounding spaces, a query, a fragment and the case of the host do not change which request
    // is named. The loaded result has to survive each of them without a new read.
    for (const QString& same : {QStringLiteral("  ") + kPull + QStringLiteral("  "), kPull + QStringLiteral("?w=1"),
                                kPull + QStringLiteral("#diff"), QStringLiteral("https://GITHUB.com/octo/demo/pull/12")}) {
        SCOPED_TRACE(same.toStdString());
        type(same);
        EXPECT_TRUE(pane->result());
    }
    // Going from 12 to 13 names another request, so the old query, result and page label go at
    // once, before anything is read.
    type(QStringLiteral("https://github.com/octo/demo/pull/13"));
    EXPECT_FALSE(pane->query());
    EXPECT_FALSE(pane->result());
    EXPECT_FALSE(shows(pane->pageLabel()));

    server.enqueue(page(R"([{"filename":"a.txt","patch":"x"}])", false));
    pane->read();
    ASSERT_TRUE(arrived());
    type(QString());
    EXPECT_FALSE(pane->result());
    EXPECT_FALSE(shows(pane->hint())) << "an empty field shows no hint";
}

TEST_F(RemotePaneTest, AFailureShowsItsMessageUnlessTheFieldMovedOn)
{
    server.enqueue(FakeResponse::text("{}", 404, "application/json"));
    type(kPull);
    pane->read();
    ASSERT_TRUE(arrived());
    EXPECT_EQ(pane->error(), QStringLiteral("无法公开读取此请求。请核对链接，或在浏览器登录后查看。"));
    EXPECT_TRUE(shows(pane->errorLine()));
    EXPECT_FALSE(pane->result());

    // An empty list is a successful load. The message is checked before the reply arrives, which
    // shows that starting the load clears it.
    server.enqueue(page("[]", false));
    pane->read();
    EXPECT_FALSE(pane->error()) << "the next load clears the message";
    ASSERT_TRUE(arrived());

    // A slow failure for a request the user has left behind leaves nothing.
    FakeResponse slow = FakeResponse::text("{}", 500, "application/json");
    // The delay leaves time to edit the field between the request reaching the server and its
    // failure coming back.
    slow.delayMs = 300;
    server.enqueue(slow);
    pane->read();
    // The 404 and the empty page were requests 1 and 2, so a count of 3 means the slow one is
    // under way. Editing sooner could change the field before there was anything to abandon.
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 3; }));
    type(QStringLiteral("https://gitlab.com/g/p/-/merge_requests/7"));
    // The pane stops loading as soon as the field moves on, so there is no state to wait for.
    // Waiting 600 ms outlasts the 300 ms delay and gives a late reply its chance to do harm.
    QTest::qWait(600);
    EXPECT_FALSE(pane->error());
    EXPECT_FALSE(pane->isLoading());
    EXPECT_FALSE(pane->query());
}

}  // namespace
