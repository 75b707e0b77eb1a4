/*
 * Checks how GitHub and GitLab request links are read, and what the client makes of the replies it
 * gets for them. A link text goes through parse, the parsed link goes to fetch, and the outcome is
 * a page of files or an error with a message for the user. The fetch tests talk to a fake server
 * that must have its replies queued beforehand, and it records the requests so that paths and
 * headers can be compared afterwards. Decoding and prompt building are also tested directly,
 * without a server.
 */
#include "review/ReviewRequestClient.h"

#include "support/FakeModelServer.h"

#include "base/Async.h"
#include "base/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using Service = ReviewRequestLink::Service;

// One link text and what parse must make of it. The fields after accepted are compared only when
// it is true, so refused rows fill them with placeholders such as number 0.
struct LinkRow {
    const char* name;
    const char* text;
    bool accepted;
    Service service;
    const char* project;
    qint64 number;
    const char* webURL;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of a dump of its bytes.
void PrintTo(const LinkRow& row, std::ostream* os)
{
    *os << row.name;
}

class Link : public testing::TestWithParam<LinkRow> {};

TEST_P(Link, IsParsedOrRefused)
{
    const LinkRow& row = GetParam();
    const auto link = ReviewRequestLink::parse(QString::fromUtf8(row.text));
    // ASSERT ends the test on a mismatch, so the fields below are read only when the row expects a
    // link and there is one.
    ASSERT_EQ(link.has_value(), row.accepted);
    if (!link)
        return;
    EXPECT_EQ(link->service, row.service);
    EXPECT_EQ(link->project, QString::fromUtf8(row.project));
    EXPECT_EQ(link->number, row.number);
    // webURL is compared with a rebuilt address, not with the text typed: tabs, query, fragment,
    // doubled slashes and a trailing slash are gone, and scheme and host are in lower case.
    EXPECT_EQ(link->webURL.toString(), QString::fromUtf8(row.webURL));
}

const auto gh = Service::github;
const auto gl = Service::gitlab;

// Refusals matter as much as matches here. Port 443 is the https default, yet writing it out is
// refused. 9223372036854775808 is one more than qint64 can hold, so it must be refused and not
// wrap around. In gitlab_one_segment the project before the first "/-/" is just "p", without a
// group, and the second merge_requests part must not rescue the link.
INSTANTIATE_TEST_SUITE_P(
    ReviewRequest, Link,
    testing::Values(
        LinkRow{"github", "https://github.com/octo/demo/pull/12", true, gh, "octo/demo", 12, "https://github.com/octo/demo/pull/12"},
        LinkRow{"github_files_tab", "  https://github.com/octo/demo/pull/12/files?w=1#diff\n", true, gh, "octo/demo", 12,
                "https://github.com/octo/demo/pull/12"},
        LinkRow{"upper_case_scheme_and_host", "HTTPS://GitHub.COM//octo/my.repo/pull/3/", true, gh, "octo/my.repo", 3,
                "https://github.com/octo/my.repo/pull/3"},
        LinkRow{"gitlab_nested", "https://gitlab.com/group/subgroup/project/-/merge_requests/7", true, gl,
                "group/subgroup/project", 7, "https://gitlab.com/group/subgroup/project/-/merge_requests/7"},
        LinkRow{"gitlab_tab", "https://gitlab.com/g/p/-/merge_requests/7/diffs", true, gl, "g/p", 7,
                "https://gitlab.com/g/p/-/merge_requests/7"},
        LinkRow{"plain_http", "http://github.com/octo/demo/pull/12", false, gh, "", 0, ""},
        LinkRow{"explicit_port", "https://github.com:443/octo/demo/pull/12", false, gh, "", 0, ""},
        LinkRow{"user_info", "https://me@github.com/octo/demo/pull/12", false, gh, "", 0, ""},
        LinkRow{"pulls", "https://github.com/octo/demo/pulls/12", false, gh, "", 0, ""},
        LinkRow{"number_zero", "https://github.com/octo/demo/pull/0", false, gh, "", 0, ""},
        LinkRow{"number_with_letter", "https://github.com/octo/demo/pull/12a", false, gh, "", 0, ""},
        LinkRow{"number_with_sign", "https://github.com/octo/demo/pull/+12", false, gh, "", 0, ""},
        LinkRow{"number_overflow", "https://github.com/octo/demo/pull/9223372036854775808", false, gh, "", 0, ""},
        LinkRow{"other_host", "https://example.com/octo/demo/pull/12", false, gh, "", 0, ""},
        LinkRow{"dot_dot", "https://github.com/octo/../pull/12", false, gh, "", 0, ""},
        LinkRow{"escaped_piece", "https://github.com/oc%20to/demo/pull/12", false, gh, "", 0, ""},
        LinkRow{"gitlab_one_segment", "https://gitlab.com/p/-/merge_requests/7/-/merge_requests/8", false, gl, "", 0, ""},
        LinkRow{"gitlab_issues", "https://gitlab.com/g/p/-/issues/7", false, gl, "", 0, ""},
        LinkRow{"gitlab_no_number", "https://gitlab.com/g/p/-/merge_requests", false, gl, "", 0, ""},
        LinkRow{"not_a_link", "pull 12 please", false, gh, "", 0, ""}),
    [](const testing::TestParamInfo<LinkRow>& info) { return std::string(info.param.name); });

// Dereferences the optional without a check, so pass only texts that parse accepts; with an empty
// optional the behaviour is undefined.
ReviewRequestLink link(const char* text)
{
    return *ReviewRequestLink::parse(QString::fromUtf8(text));
}

// The server must stay declared above the client: members are initialised in order, and the
// client's addresses come from server.baseUrl(). One address gets an extra trailing slash and the
// other does not, and the paths expected below start with a single slash for both services.
struct Served {
    FakeModelServer server;
    ReviewRequestClient client{QUrl(server.baseUrl()), QUrl(server.baseUrl() + QStringLiteral("/"))};

    ReviewFilePage fetch(const ReviewRequestLink& link, int page)
    {
        // Blocks the test until the fetch has finished. An error from the fetch comes out of this
        // call as an exception, which failure() relies on.
        return async::runBlocking(client.fetch(link, page));
    }
    // Returns the message shown to the user when page 1 can't be fetched. Only UserFacingError is
    // caught, so another exception type leaves the helper and fails the test.
    QString failure(const ReviewRequestLink& link)
    {
        try {
            fetch(link, 1);
        } catch (const UserFacingError& error) {
            return error.message();
        }
        // A text that no row expects, so an unexpected success shows up as a mismatch.
        return QStringLiteral("<no error>");
    }
};

TEST(ReviewRequestClient, RequestsPagesWithTheirPathsAndHeaders)
{
    Served served;
    // Both replies are queued before the first fetch and are served in this order, GitHub's first.
    // The unknown key "sha" is ignored, and a null patch must give a file without a patch, not an
    // error.
    served.server.enqueue(FakeResponse::text(R"([{"filename":"src/main.c","patch":"@@ -1 +1 @@\n-a\n+b","sha":"x"},{"filename":"logo.png","patch":null}])",
                                             200, "application/json")
                              .header("Link", "<https://api.example/x?page=3>; rel=\"next\", <...>; rel=\"last\""));
    // GitLab names the same things new_path and diff. A missing diff counts like GitHub's null
    // patch, and the empty X-Next-Page, with no Link header, means that this is the last page.
    served.server.enqueue(FakeResponse::text(R"([{"new_path":"a.txt","diff":"@@ -1 +1 @@\n-a\n+b"},{"new_path":"b.bin"}])",
                                             200, "application/json")
                              .header("X-Next-Page", ""));
    const ReviewFilePage github = served.fetch(link("https://github.com/octo/demo/pull/12"), 2);
    ASSERT_EQ(github.files.size(), 2);
    EXPECT_EQ(github.files.at(0), (RemoteReviewFile{QStringLiteral("src/main.c"), QStringLiteral("@@ -1 +1 @@\n-a\n+b")}));
    EXPECT_EQ(github.files.at(1), (RemoteReviewFile{QStringLiteral("logo.png"), std::nullopt}));
    // True because one entry of the Link header has rel="next"; the entry with rel="last" beside
    // it must not disturb that.
    EXPECT_TRUE(github.hasNext);
    const ReviewFilePage gitlab = served.fetch(link("https://gitlab.com/group/sub/project/-/merge_requests/7"), 1);
    EXPECT_EQ(gitlab.files,
              (QList<RemoteReviewFile>{{QStringLiteral("a.txt"), QStringLiteral("@@ -1 +1 @@\n-a\n+b")},
                                       {QStringLiteral("b.bin"), std::nullopt}}));
    EXPECT_FALSE(gitlab.hasNext);

    const QList<RecordedRequest>& requests = served.server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).method, "GET");
    // The page passed to fetch goes into the query unchanged, counted from 1, with 20 files per
    // page.
    EXPECT_EQ(requests.at(0).path, "/repos/octo/demo/pulls/12/files?per_page=20&page=2");
    EXPECT_EQ(requests.at(0).header("Accept"), "application/vnd.github+json");
    // GitLab takes the whole project path as one path segment, so its slashes must arrive as %2F.
    // Left as plain slashes, or escaped twice to %252F, they would name another resource.
    EXPECT_EQ(requests.at(1).path, "/api/v4/projects/group%2Fsub%2Fproject/merge_requests/7/diffs?per_page=20&page=1");
    EXPECT_EQ(requests.at(1).header("Accept"), "application/json");
    // Requests to both services are anonymous: they carry neither credentials nor cookies.
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.header("User-Agent"), "Tamsel-Desktop");
        EXPECT_TRUE(request.header("Authorization").isEmpty());
        EXPECT_TRUE(request.header("Cookie").isEmpty());
    }
}

// One server reply and its outcome. hasNext is compared only when message is empty; rows with an
// error just set it to false.
struct PageRow {
    const char* name;
    int status;
    QList<QPair<QByteArray, QByteArray>> headers;
    const char* body;
    const char* message;  // empty: a page
    bool hasNext;
};

void PrintTo(const PageRow& row, std::ostream* os)
{
    *os << row.name;
}

class Page : public testing::TestWithParam<PageRow> {};

TEST_P(Page, StatusAndHeadersDecideTheOutcome)
{
    const PageRow& row = GetParam();
    Served served;
    FakeResponse response = FakeResponse::text(row.body, row.status, "application/json");
    for (const auto& [name, value] : row.headers)
        response.header(name, value);
    served.server.enqueue(response);
    const ReviewRequestLink github = link("https://github.com/octo/demo/pull/1");
    // Tests the first character of the message: an empty string starts with its terminating zero,
    // so those rows go on to the page checks below.
    if (*row.message) {
        EXPECT_EQ(served.failure(github), QString::fromUtf8(row.message));
        return;
    }
    const ReviewFilePage page = served.fetch(github, 1);
    // The rows that expect a page all send "[]", so what varies between them is the headers and
    // hasNext.
    EXPECT_TRUE(page.files.isEmpty());
    EXPECT_EQ(page.hasNext, row.hasNext);
}

const char* kRateLimited = "代码托管平台暂时限制了访问频率。请稍后重试，或在浏览器查看。";
const char* kNotPublic = "无法公开读取此请求。请核对链接，或在浏览器登录后查看。";

// Status 403 has two meanings, told apart by X-RateLimit-Remaining: "0" gives the rate limit
// message, while "12" or no header gives the one for requests that aren't public. A filled
// X-Next-Page is enough for a next page, and an empty one leaves the decision to Link. Status 204
// is an error although it is a 2xx code, and the redirect to plain http is reported as 301 instead
// of being followed.
INSTANTIATE_TEST_SUITE_P(
    ReviewRequest, Page,
    testing::Values(
        PageRow{"empty_array", 200, {}, "[]", "", false},
        PageRow{"empty_array_with_next_page", 200, {{"X-Next-Page", "2"}}, "[]", "", true},
        PageRow{"empty_next_page_falls_back_to_link", 200, {{"X-Next-Page", ""}, {"Link", "<u>; rel=\"next\""}}, "[]", "",
                true},
        PageRow{"link_without_next", 200, {{"Link", "<u>; rel=\"prev\""}}, "[]", "", false},
        PageRow{"too_many_requests", 429, {}, "{}", kRateLimited, false},
        PageRow{"forbidden_and_exhausted", 403, {{"X-RateLimit-Remaining", "0"}}, "{}", kRateLimited, false},
        PageRow{"forbidden_with_requests_left", 403, {{"X-RateLimit-Remaining", "12"}}, "{}", kNotPublic, false},
        PageRow{"forbidden", 403, {}, "{}", kNotPublic, false},
        PageRow{"unauthorized", 401, {}, "{}", kNotPublic, false},
        PageRow{"not_found", 404, {}, "{}", kNotPublic, false},
        PageRow{"payment_required", 402, {}, "{}", "代码托管平台返回 HTTP 402。", false},
        PageRow{"server_error", 500, {}, "{}", "代码托管平台返回 HTTP 500。", false},
        PageRow{"other_success", 204, {}, "", "代码托管平台返回 HTTP 204。", false},
        PageRow{"redirect_to_plain_http_is_not_followed", 301, {{"Location", "http://127.0.0.1:9/elsewhere"}}, "", "代码托管平台返回 HTTP 301。", false}),
    [](const testing::TestParamInfo<PageRow>& info) { return std::string(info.param.name); });

TEST(ReviewRequestClient, AMalformedPageFailsWhole)
{
    // One bad entry spoils the page: the first body has a valid file before the one without a
    // filename, and still nothing is returned. The others have a filename or patch that isn't a
    // string, an object in place of the array, and text that isn't JSON.
    for (const char* body : {R"([{"filename":"a"},{"patch":"x"}])", R"([{"filename":3}])", R"([{"filename":"a","patch":5}])",
                             R"({"filename":"a"})", "not json"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(ReviewRequestClient::decode(Service::github, body, 200, {}), WorkspaceError);
    }
}

TEST(ReviewRequestClient, ExcerptCountsUserPerceivedCharacters)
{
    const ReviewRequestLink github = link("https://github.com/octo/demo/pull/12");
    // A family emoji is one character of several code points.
    const QString family = QStringLiteral("👨‍👩‍👧");
    QString exact;
    // Even steps add "a" and odd steps the emoji, 12,000 of each, which makes exactly 24,000
    // characters. In UTF-16 that is 12,000 × 1 + 12,000 × 8 = 108,000 units, so a limit counted in
    // units would cut this text.
    for (int i = 0; i < 24000; ++i)
        exact += i % 2 ? family : QStringLiteral("a");
    const RemoteReviewFile whole{QStringLiteral("src/main.c"), exact};
    EXPECT_EQ(whole.excerpt(), exact);
    // One character over the limit: the "b" is dropped, the first 24,000 characters stay whole,
    // and the notice is appended after them.
    const RemoteReviewFile longer{QStringLiteral("src/main.c"), exact + QStringLiteral("b")};
    EXPECT_EQ(longer.excerpt(), exact + QStringLiteral("\n\n（仅显示前 24,000 字符，完整差异请在浏览器查看。）"));
    EXPECT_EQ(whole.reviewPrompt(github),
              QStringLiteral("请审查 GitHub 上 octo/demo 的文件改动，给出具体问题和行号。\n\n请求链接 "
                             "https://github.com/octo/demo/pull/12\n文件 src/main.c\n\n") +
                  exact);
    // An empty patch gives no excerpt, just like a missing one, and without a patch there is no
    // prompt either.
    EXPECT_EQ((RemoteReviewFile{QStringLiteral("x"), QString()}).excerpt(), std::nullopt);
    EXPECT_EQ((RemoteReviewFile{QStringLiteral("x"), std::nullopt}).reviewPrompt(github), std::nullopt);
}

}  // namespace
