/*
 * Checks the OAuth side of the Drive sign-in: random strings and challenges, form encoding, client
 * files chosen by the user, and the token exchange. The client tests write real files into
 * temporary folders and look at the message, the saved bytes and the permission bits. A
 * parameterized test offers a pipe, a socket and a folder in place of a file. The exchange tests
 * run against a local fake server whose /token route is set before the call, and compare the
 * resulting grant or the kind of failure.
 */
#include "base/Async.h"
#include "base/Clock.h"
#include "base/FileError.h"
#include "base/Json.h"
#include "drive/DriveErrors.h"
#include "drive/DriveOAuth.h"
#include "support/FakeModelServer.h"
#include "ui/CountingPipe.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

const QString clientMessage = QStringLiteral("请选择 Google Cloud 下载的桌面应用 OAuth 客户端 JSON。");

// Returns the message of a DriveLibraryError, or "(loaded)" when the bytes are accepted. Other
// exceptions pass through and fail the calling test, so a refusal of the wrong kind isn't mistaken
// for the expected one.
QString loadFailure(const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("client.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    try {
        DriveDesktopClient::load(path);
    } catch (const DriveLibraryError& error) {
        return error.message();
    }
    return QStringLiteral("(loaded)");
}

TEST(DriveOAuthTest, RandomStringsAreUnpaddedBase64UrlOf32Bytes)
{
    const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString value = DriveOAuth::random();
        EXPECT_TRUE(shape.match(value).hasMatch()) << value.toStdString();
        seen.insert(value);
    }
    // The set drops duplicates, so a size of 50 means that no two draws were alike.
    EXPECT_EQ(seen.size(), 50);
    // RFC 7636's example pair.
    EXPECT_EQ(DriveOAuth::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(DriveOAuthTest, FormValuesArePercentEncodedButForTheUnreservedSet)
{
    // A space becomes %20 rather than a plus sign, a real plus becomes %2B, and the Chinese
    // character becomes its three UTF-8 bytes E4 BA 91. The four marks at the end stay as they
    // are.
    EXPECT_EQ(DriveOAuth::formBody({{"code", QStringLiteral("a b&c=d+e云-._~")}}),
              QByteArray("code=a%20b%26c%3Dd%2Be%E4%BA%91-._~"));
}

TEST(DriveOAuthTest, ClientFilesAreCheckedForTheirShape)
{
    const QByteArray good = R"({"installed":{"client_id":"1-abc.apps.googleusercontent.com","project_id":"p"}})";
    EXPECT_EQ(loadFailure(good), QStringLiteral("(loaded)"));
    // The secret is optional: a file without one is valid, and the field stays empty rather than
    // becoming an empty string.
    EXPECT_EQ(DriveDesktopClient::decode(good).clientSecret, std::nullopt);
    EXPECT_EQ(DriveDesktopClient::decode(R"({"installed":{"client_id":"1-abc.apps.googleusercontent.com","client_secret":"s"}})")
                  .clientSecret,
              QStringLiteral("s"));
    // The client ID is fine here; the file is refused because its top-level key is "web" and not
    // "installed".
    EXPECT_EQ(loadFailure(R"({"web":{"client_id":"1-abc.apps.googleusercontent.com"}})"), clientMessage);
    // Here the key is right but the ID lacks the ending that Google's client IDs carry.
    EXPECT_EQ(loadFailure(R"({"installed":{"client_id":"1-abc.example.com"}})"), clientMessage);
    EXPECT_EQ(loadFailure("not json"), clientMessage);

    // Padding inside the JSON keeps it valid: exactly 64 KiB loads, one byte more does not.
    auto padded = [&](qsizetype size) {
        QByteArray bytes = good;
        // Inserts the blanks right after the opening brace. The good text has 79 bytes, so a size
        // of 65536 takes 65457 blanks, and the file differs from the good one in nothing but
        // length.
        bytes.insert(1, QByteArray(size - good.size(), ' '));
        return bytes;
    };
    EXPECT_EQ(loadFailure(padded(65'536)), QStringLiteral("(loaded)"));
    EXPECT_EQ(loadFailure(padded(65'537)), clientMessage);
    // A file that can't be read is reported as a file problem, not with the message about choosing
    // a proper client.
    EXPECT_THROW(DriveDesktopClient::load(QStringLiteral("/nonexistent/client.json")), FileError);
}

// The chosen client replaces the saved one in a new 0700 folder as a 0600
// file; a refused file leaves the saved client as it was.
TEST(DriveOAuthTest, InstallingAClientSavesItPrivatelyOnlyWhenItIsOne)
{
    QTemporaryDir dir;
    // Returns the full path. The local QFile closes on return, which flushes the bytes before
    // install() reads them.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QByteArray first = R"({"installed":{"client_id":"1-a.apps.googleusercontent.com","client_secret":"s1"}})";
    const QByteArray second = R"({"installed":{"client_id":"2-b.apps.googleusercontent.com"}})";
    const QString target = dir.filePath(QStringLiteral("config/halvex/GoogleDesktopClient.json"));
    // Gives the nine permission bits, or -1 when the path can't be examined, which matches no
    // expected mode.
    auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    auto contents = [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // Neither config nor config/halvex exists yet, so this call also has to create the folders.
    EXPECT_EQ(DriveDesktopClient::install(write(QStringLiteral("one.json"), first), target).clientID,
              QStringLiteral("1-a.apps.googleusercontent.com"));
    EXPECT_EQ(contents(), first);
    EXPECT_EQ(mode(target), 0600);
    EXPECT_EQ(mode(QFileInfo(target).absolutePath()), 0700);

    // Widens the saved file to 0604. The refused install that follows must leave its contents
    // alone, and the accepted one after it must bring the mode back to 0600.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    EXPECT_THROW(DriveDesktopClient::install(write(QStringLiteral("web.json"), R"({"web":{"client_id":"x"}})"), target),
                 DriveLibraryError);
    EXPECT_EQ(contents(), first);
    DriveDesktopClient::install(write(QStringLiteral("two.json"), second), target);
    EXPECT_EQ(contents(), second);
    EXPECT_EQ(mode(target), 0600) << "a file saved before with wider bits is narrowed";
}

enum class NotAFile { pipe, socket, folder };

struct NotAFileRow {
    const char* name;
    NotAFile kind;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of its raw bytes.
void PrintTo(const NotAFileRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChosenClientNotAFile : public ::testing::TestWithParam<NotAFileRow> {};

// A client "file" chosen in the sheet that is no regular file is refused with
// the client message, without opening it (a pipe would hold the window) and
// without touching the saved client.
TEST_P(ChosenClientNotAFile, IsRefusedWithoutOpeningIt)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("config/GoogleDesktopClient.json"));
    // Created for all three kinds, but its path is chosen only for the pipe row; for the others
    // the count of opens at the end is zero anyway.
    CountingPipe pipe;
    QString chosen = dir.filePath(QStringLiteral("client.json"));
    int socket = -1;
    switch (GetParam().kind) {
    case NotAFile::pipe:
        ASSERT_TRUE(pipe.made);
        chosen = QFile::decodeName(pipe.path);
        break;
    case NotAFile::socket: {
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(chosen);
        // Strictly less, so that at least one zero byte of the cleared address remains as the
        // terminator of the path.
        ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // Binding is what creates the socket's entry in the folder; there is no need to listen,
        // since nothing should connect.
        ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        break;
    }
    case NotAFile::folder: ASSERT_TRUE(QDir().mkdir(chosen)); break;
    }
    try {
        DriveDesktopClient::install(chosen, target);
        ADD_FAILURE() << "installed";
    } catch (const DriveLibraryError& error) {
        // The type matters as well as the text: a FileError from trying to open the path would
        // land in the next handler and fail the test.
        EXPECT_EQ(error.message(), clientMessage);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    EXPECT_EQ(pipe.finish(), 0) << "the pipe was opened";
    EXPECT_FALSE(QFileInfo::exists(target));
    if (socket >= 0)
        ::close(socket);
}

// The last argument names the cases after their rows. GoogleTest accepts only unique names of
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Kinds, ChosenClientNotAFile,
                         ::testing::Values(NotAFileRow{"pipe", NotAFile::pipe}, NotAFileRow{"socket", NotAFile::socket},
                                           NotAFileRow{"folder", NotAFile::folder}),
                         [](const auto& info) { return std::string(info.param.name); });

class DriveExchangeTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialized in order of declaration, and both api
    // and endpoint ask the server for its address.
    FakeModelServer server;
    DriveLibraryAPI api{QUrl(server.baseUrl() + "/drive/v3"), QString(), DriveLibraryAPI::transport()};
    QUrl endpoint{server.baseUrl() + "/token"};
};

TEST_F(DriveExchangeTest, ARefreshReplyWithoutANewRefreshTokenKeepsTheOldOne)
{
    // Freezes the time, so that the expiry can be compared exactly: now plus the 3599 seconds of
    // the reply.
    ManualClock clock;
    server.route("/token", FakeResponse::json({{"access_token", "new-access"}, {"expires_in", 3599}, {"token_type", "Bearer"}}));
    const DriveGrant grant = async::runBlocking(DriveOAuth::exchange(
        {{"client_id", "cid"}, {"grant_type", "refresh_token"}, {"refresh_token", "r1"}}, api, endpoint));
    EXPECT_EQ(grant.access, QStringLiteral("new-access"));
    // The reply names no refresh token, so the grant takes the one from the submitted form.
    // Dropping it would force a new sign-in once the access token expires.
    EXPECT_EQ(grant.refresh, QStringLiteral("r1"));
    EXPECT_EQ(grant.clientID, QStringLiteral("cid"));
    EXPECT_EQ(grant.secret, std::nullopt);
    EXPECT_EQ(grant.expires, clock.now().addSecs(3599));
    const RecordedRequest& request = server.requests().last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    const QUrlQuery form(QString::fromUtf8(request.body));
    EXPECT_EQ(form.queryItemValue("refresh_token"), QStringLiteral("r1"));
    // A client without a secret leaves the field out entirely instead of sending it empty.
    EXPECT_FALSE(form.hasQueryItem("client_secret"));
}

TEST_F(DriveExchangeTest, RejectionsAndBadRepliesFailAsTheirKind)
{
    const DriveOAuth::Form form{{"client_id", "cid"}, {"client_secret", "sec"}, {"code", "c"}};
    // Both statuses mean that Google refused the credentials and lead to the same advice, while
    // the 500 below remains an HTTP error, as it says nothing about them.
    for (int status : {400, 401}) {
        server.route("/token", FakeResponse::text(R"({"error":"invalid_grant"})", status));
        try {
            async::runBlocking(DriveOAuth::exchange(form, api, endpoint));
            ADD_FAILURE();
        } catch (const DriveLibraryError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Google 拒绝了客户端或登录凭据。请核对桌面客户端配置并重新连接。"));
        }
    }
    server.route("/token", FakeResponse::text("{}", 500));
    EXPECT_THROW(async::runBlocking(DriveOAuth::exchange(form, api, endpoint)), DriveHTTPError);
    // The reply is well formed and has status 200, yet an empty token is no token and must not
    // become a grant.
    server.route("/token", FakeResponse::json({{"access_token", ""}, {"expires_in", 10}}));
    try {
        async::runBlocking(DriveOAuth::exchange(form, api, endpoint));
        ADD_FAILURE();
    } catch (const DriveLibraryError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Google 没有返回访问令牌。"));
    }
    // The lifetime is required: without expires_in the reply fails to decode instead of getting an
    // assumed expiry.
    server.route("/token", FakeResponse::json({{"access_token", "a"}}));
    EXPECT_THROW(async::runBlocking(DriveOAuth::exchange(form, api, endpoint)), JsonDecodeError);
    // One byte over 64 KiB. Blanks alone are no valid JSON either, but the expected failure is
    // DriveLibraryError, not the decode error of the case above.
    server.route("/token", FakeResponse::text(QByteArray(65'537, ' ')));
    EXPECT_THROW(async::runBlocking(DriveOAuth::exchange(form, api, endpoint)), DriveLibraryError);
}

}  // namespace
