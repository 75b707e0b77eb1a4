#include "TlsFake.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "drive/DriveErrors.h"
#include "drive/DriveLibraryAPI.h"
#include "support/FakeModelServer.h"

#include <QJsonArray>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

QJsonObject fileJson(const QString& id, const QString& name, const QString& type = QStringLiteral("text/plain"))
{
    return {{"id", id}, {"name", name}, {"mimeType", type}};
}

FakeResponse page(const QJsonArray& files, const QString& next = {})
{
    QJsonObject object{{"files", files}};
    if (!next.isEmpty())
        object.insert("nextPageToken", next);
    return FakeResponse::json(object);
}

class DriveLibraryAPITest : public ::testing::Test {
protected:
    FakeModelServer server;
    DriveLibraryAPI api{QUrl(server.baseUrl() + "/drive/v3"), QStringLiteral("0.0.1"), DriveLibraryAPI::transport()};

    QUrlQuery lastQuery() const
    {
        const QByteArray path = server.requests().last().path;
        return QUrlQuery(QUrl::fromEncoded("http://x" + path).query(QUrl::FullyEncoded));
    }
    QNetworkRequest plain(const QString& path) const { return QNetworkRequest(QUrl(server.baseUrl() + path)); }
};

template <typename F>
QString failure(F&& f)
{
    try {
        f();
    } catch (const UserFacingError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(none)");
}

TEST_F(DriveLibraryAPITest, TheListQueryJoinsItsClauses)
{
    struct Case {
        QString query;
        bool shared;
        std::optional<QString> parent;
        QString q;
    };
    const Case cases[] = {
        {"", false, std::nullopt, "trashed = false"},
        {"   ", true, std::nullopt, "trashed = false and sharedWithMe = true"},
        {" plan ", false, std::nullopt, "trashed = false and name contains 'plan'"},
        {R"(it's a\b)", false, std::nullopt, R"(trashed = false and name contains 'it\'s a\\b')"},
        {"x", true, QStringLiteral("ab'c"), R"(trashed = false and 'ab\'c' in parents and name contains 'x')"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DriveLibraryAPI::listQuery(c.query, c.shared, c.parent), c.q) << c.query.toStdString();
}

TEST_F(DriveLibraryAPITest, AListingSendsItsItemsWithAPlusKeptAndThePageTokenOnlyWhenGiven)
{
    server.route("/drive/v3/files", page({fileJson("a1", "One")}, "next-1"));
    const DriveLibraryPage first = async::runBlocking(api.list("tok", "c++ notes", false, std::nullopt, std::nullopt));
    ASSERT_EQ(first.files.size(), 1);
    EXPECT_EQ(first.files[0].name, QStringLiteral("One"));
    EXPECT_EQ(first.nextPageToken, QStringLiteral("next-1"));
    const RecordedRequest& request = server.requests().last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("authorization"), "Bearer tok");
    EXPECT_TRUE(request.path.contains("c%2B%2B%20notes")) << request.path.constData();
    const QUrlQuery query = lastQuery();
    EXPECT_EQ(query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("trashed = false and name contains 'c++ notes'"));
    EXPECT_EQ(query.queryItemValue("fields", QUrl::FullyDecoded),
              QStringLiteral("nextPageToken,files(id,name,mimeType,webViewLink,modifiedTime,size,owners(displayName))"));
    EXPECT_EQ(query.queryItemValue("orderBy", QUrl::FullyDecoded), QStringLiteral("folder,modifiedTime desc"));
    EXPECT_EQ(query.queryItemValue("pageSize"), QStringLiteral("50"));
    EXPECT_EQ(query.queryItemValue("supportsAllDrives"), QStringLiteral("true"));
    EXPECT_EQ(query.queryItemValue("includeItemsFromAllDrives"), QStringLiteral("true"));
    EXPECT_FALSE(query.hasQueryItem("pageToken"));

    async::runBlocking(api.list("tok", "", true, QStringLiteral(""), QStringLiteral("folder-1")));
    EXPECT_TRUE(lastQuery().hasQueryItem("pageToken"));
    EXPECT_EQ(lastQuery().queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("trashed = false and 'folder-1' in parents"));
}

TEST_F(DriveLibraryAPITest, AMalformedTokenBuildsNoRequest)
{
    for (const QString& token : {QString(), QStringLiteral("a b"), QStringLiteral("a\nb"), QStringLiteral("a\u2028b"), QStringLiteral("a\u0085")})
        EXPECT_EQ(failure([&] { async::runBlocking(api.list(token, "", false, std::nullopt, std::nullopt)); }),
                  QStringLiteral("访问令牌无效，请重新连接。"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(DriveLibraryAPITest, TheLimitAdmitsExactlyItsBytes)
{
    const QByteArray exact(1000, 'x');
    FakeResponse streamed;
    streamed.pieces = {{exact.left(600)}, {exact.mid(600)}};
    server.route("/exact", streamed);
    EXPECT_EQ(async::runBlocking(api.bounded(plain("/exact"), 1000)), exact);

    FakeResponse over;
    over.pieces = {{exact}, {"y"}};
    server.route("/over", over);
    EXPECT_EQ(failure([&] { async::runBlocking(api.bounded(plain("/over"), 1000)); }), QStringLiteral("下载内容超过大小限制。"));

    server.route("/announced", FakeResponse::text(exact + "y"));
    EXPECT_EQ(failure([&] { async::runBlocking(api.bounded(plain("/announced"), 1000)); }),
              QStringLiteral("下载内容超过大小限制。"));
    server.route("/fits", FakeResponse::text(exact));
    EXPECT_EQ(async::runBlocking(api.bounded(plain("/fits"), 1000)), exact);
}

TEST_F(DriveLibraryAPITest, StatusesBecomeTheirMessages)
{
    const std::pair<int, QString> cases[] = {
        {401, "Google 登录已过期，请重新连接账号。"},
        {403, "Google 拒绝了请求。请确认客户端项目已启用 Google Drive API，账号有权访问此文件。"},
        {404, "Google Drive 找不到该文件，或共享权限已变更。"},
        {429, "Google Drive 请求过于频繁，请稍后重试。"},
        {500, "Google 服务返回 HTTP 500。"},
    };
    for (const auto& [status, message] : cases) {
        server.route("/drive/v3/files", FakeResponse::text("{}", status));
        int seen = 0;
        try {
            async::runBlocking(api.list("tok", "", false, std::nullopt, std::nullopt));
        } catch (const DriveHTTPError& error) {
            seen = error.status();
            EXPECT_EQ(error.message(), message);
        }
        EXPECT_EQ(seen, status);
    }
}

TEST_F(DriveLibraryAPITest, ARedirectToUserContentIsFollowedWithoutTheToken)
{
    TlsFake content;
    ASSERT_TRUE(content.ready);
    server.route("/drive/v3/files/f1",
                 FakeResponse::text("", 302).header("Location", content.url("/download/f1").toUtf8()));
    DriveLibraryFile file{"f1", "a.bin", "application/octet-stream"};
    EXPECT_EQ(async::runBlocking(api.download(file, "secret-token")), QByteArray("from user content"));
    ASSERT_EQ(content.heads.size(), 1);
    EXPECT_TRUE(content.heads[0].startsWith("GET /download/f1 "));
    EXPECT_FALSE(content.heads[0].toLower().contains("authorization"));
    EXPECT_FALSE(content.heads[0].contains("secret-token"));
    const QUrlQuery query = lastQuery();
    EXPECT_EQ(query.queryItemValue("alt"), QStringLiteral("media"));
    EXPECT_EQ(query.queryItemValue("supportsAllDrives"), QStringLiteral("true"));
}

TEST_F(DriveLibraryAPITest, EveryOtherRedirectIsTheAnswer)
{
    TlsFake content;
    ASSERT_TRUE(content.ready);
    const QString plainHttp = server.baseUrl() + "/elsewhere";
    const QString refusal = QStringLiteral("Google 服务返回 HTTP 302。");
    for (const QString& location : {plainHttp, QStringLiteral("https://example.invalid/x")}) {
        server.route("/drive/v3/files/f1", FakeResponse::text("", 302).header("Location", location.toUtf8()));
        EXPECT_EQ(failure([&] { async::runBlocking(api.download({"f1", "a", "text/plain"}, "tok")); }), refusal);
    }
    // From a host other than the API's.
    DriveLibraryAPI other = api;
    other.baseURL.setHost(QStringLiteral("localhost"));
    server.route("/moved", FakeResponse::text("", 302).header("Location", content.url("/x").toUtf8()));
    EXPECT_EQ(failure([&] { async::runBlocking(other.bounded(plain("/moved"), 100)); }), refusal);
    EXPECT_TRUE(content.heads.isEmpty());
}

TEST_F(DriveLibraryAPITest, DownloadsRefuseWhatTheyCannotFetchBeforeAnyRequest)
{
    const QString openInBrowser = QStringLiteral("此 Google Drive 项目可在浏览器中打开。");
    EXPECT_EQ(failure([&] { async::runBlocking(api.download({"d1", "Folder", DriveLibraryFile::folderType()}, "tok")); }),
              openInBrowser);
    EXPECT_EQ(failure([&] { async::runBlocking(api.download({"f/1", "x", "text/plain"}, "tok")); }), openInBrowser);
    EXPECT_EQ(failure([&] { async::runBlocking(api.download({"", "x", "text/plain"}, "tok")); }), openInBrowser);
    DriveLibraryFile big{"f2", "big", "text/plain"};
    big.size = QStringLiteral("26214401");
    EXPECT_EQ(failure([&] { async::runBlocking(api.download(big, "tok")); }), QStringLiteral("单个导入文件最多 25 MB。"));
    EXPECT_TRUE(server.requests().isEmpty());

    server.route("/drive/v3/files/f2", FakeResponse::text("bytes"));
    for (const QString& size : {QStringLiteral("26214400"), QStringLiteral("many")}) {
        big.size = size;
        EXPECT_EQ(async::runBlocking(api.download(big, "tok")), QByteArray("bytes"));
    }
    server.route("/drive/v3/files/g1/export", FakeResponse::text("docx bytes"));
    EXPECT_EQ(async::runBlocking(api.download({"g1", "Report", "application/vnd.google-apps.document"}, "tok")),
              QByteArray("docx bytes"));
    EXPECT_EQ(lastQuery().queryItemValue("mimeType", QUrl::FullyDecoded),
              QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
}

TEST(DriveLibraryFileTest, DerivedNamesAndAddresses)
{
    auto named = [](QString name, QString type = QStringLiteral("text/plain")) {
        return DriveLibraryFile{"id1", std::move(name), std::move(type)};
    };
    const QString doc = QStringLiteral("application/vnd.google-apps.document");
    EXPECT_EQ(named("a/b:c").filename(), QStringLiteral("a_b_c"));
    EXPECT_EQ(named("a\\b\tc").filename(), QStringLiteral("a_b_c"));
    EXPECT_EQ(named("...").filename(), QStringLiteral("云端文件"));
    EXPECT_EQ(named(" . notes. ").filename(), QStringLiteral("notes"));
    EXPECT_EQ(named("Report", doc).filename(), QStringLiteral("Report.docx"));
    EXPECT_EQ(named("Report.DOCX", doc).filename(), QStringLiteral("Report.DOCX"));
    EXPECT_EQ(named(QString(300, u'文')).filename(), QString(70, u'文'));

    DriveLibraryFile owned = named("x");
    EXPECT_EQ(owned.ownerName(), std::nullopt);
    owned.owners = QList<DriveLibraryFile::Owner>{{QStringLiteral("  Ann ")}, {QStringLiteral("")}, {std::nullopt}};
    EXPECT_EQ(owned.ownerName(), QStringLiteral("Ann"));
    owned.owners = QList<DriveLibraryFile::Owner>{{QStringLiteral("Ann")}, {QStringLiteral("Bo")}};
    EXPECT_EQ(owned.ownerName(), QStringLiteral("Ann、Bo"));

    const QString open = QStringLiteral("https://drive.google.com/open?id=id1");
    const std::pair<QString, QString> links[] = {
        {"https://docs.google.com/document/d/1/edit", "https://docs.google.com/document/d/1/edit"},
        {"https://DRIVE.google.com/file/d/1", "https://drive.google.com/file/d/1"},
        {"http://docs.google.com/x", open},
        {"https://user@docs.google.com/x", open},
        {"https://docs.google.com:8443/x", open},
        {"https://docs.google.com.evil.test/x", open},
    };
    for (const auto& [link, expected] : links) {
        DriveLibraryFile file = named("x");
        file.webViewLink = link;
        EXPECT_EQ(file.webURL().value_or(QUrl()).toString(), expected) << link.toStdString();
    }
    DriveLibraryFile slash{"a/b", "x", "text/plain"};
    EXPECT_EQ(slash.webURL(), std::nullopt);
}

}  // namespace
