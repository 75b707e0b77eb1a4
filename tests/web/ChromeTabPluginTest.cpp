/*
 * Tests ChromeTabPlugin against a fake extension bridge: the request envelope and its size limit,
 * reply parsing and framing, cancellation, the texts that explain a missing connection, site
 * choice, and installation through prepare(). A test takes a Setup from FakeChromeBridge, may swap
 * single fields such as helper, chrome or browserRunning, and builds the plugin from the result.
 * Requests then reach the handler given to the bridge, which returns a reply or nothing; the
 * framing tests put a shell script in the helper's place instead. Table-driven tests pair a row
 * struct with a PrintTo and a TEST_P body. Two prepare() tests replace PATH for the whole process
 * and restore it afterwards. The last test ties the extension's manifest to the compiled-in
 * origin.
 */
#include "FakeFileManager.h"
#include "WebTestSupport.h"
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Json.h"
#include "platform/ChromeApp.h"
#include "platform/FileReveal.h"
#include "support/EventPump.h"
#include "support/FakeChromeBridge.h"
#include "web/ChromeTabPlugin.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns the text of a request that is expected to fail, so that a test can compare it with one
// constant. Callers may pass a temporary plugin: it lives until the end of the calling expression,
// which is after the text has come back.
QString bridgeFailure(const ChromeTabPlugin& plugin, const QString& op, ChromeTabPlugin::Arguments arguments = {})
{
    return failureOf(plugin.request(op, std::move(arguments)));
}

// The mask drops the file-type bits and keeps the permissions with setuid, setgid and sticky, so a
// private folder reads as exactly 0700. The result of stat is not checked; since info starts
// zeroed, a path that does not exist reads as 0 and fails a comparison with 0700.
int modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 07777);
}

// ASSERT_TRUE leaves only this helper, not the calling test, which goes on after a failed open.
// Opening with WriteOnly truncates, so a test may call this again on the same path to replace the
// script.
void writeExecutable(const QString& path, const QByteArray& script)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    // Closed before anyone runs it: Linux can refuse to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(ChromeBridgeRequest, RoundTripWithTheClientsOwnEnvelope)
{
    // The plugin is not handed this clock, yet "until" is compared below to the exact millisecond,
    // so the clock has to be in place before the request is made.
    ManualClock clock;
    FakeChromeBridge bridge;
    bridge.startAnswering(QStringLiteral("好的"));
    const ChromeTabPlugin plugin(bridge.setup());
    // The caller passes its own op, id and until on purpose. These three names belong to the
    // envelope, so the plugin's values must win, while an ordinary argument such as tabId goes
    // through unchanged.
    const QString result = async::runBlocking(plugin.request(
        QStringLiteral("switchTab"), {{QStringLiteral("tabId"), QStringLiteral("12")},
                                      {QStringLiteral("op"), QStringLiteral("read")},
                                      {QStringLiteral("id"), QStringLiteral("mine")},
                                      {QStringLiteral("until"), QStringLiteral("never")}}));
    EXPECT_EQ(result, QStringLiteral("好的"));
    ASSERT_EQ(bridge.requests().size(), 1u);
    const QJsonObject sent = bridge.requests().front();
    EXPECT_EQ(sent.value(QStringLiteral("op")).toString(), QStringLiteral("switchTab"));
    EXPECT_EQ(sent.value(QStringLiteral("tabId")).toString(), QStringLiteral("12"));
    const QString id = sent.value(QStringLiteral("id")).toString();
    // The id must parse as a UUID and be in upper case, which rules out the caller's "mine".
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_EQ(id, id.toUpper());
    // The deadline is absolute, in milliseconds since the epoch: 16 seconds after the moment of
    // the request. It is sent as a JSON number, not as text.
    EXPECT_EQ(sent.value(QStringLiteral("until")).toDouble(), double(clock.now().toMSecsSinceEpoch() + 16000));
    // Exactly op, tabId, id and until: the caller's clashing entries replaced nothing and were not
    // added under another name.
    EXPECT_EQ(sent.size(), 4);
}

TEST(ChromeBridgeRequest, BodyOfExactly64000BytesIsSentOneMoreIsRefusedBeforeAnyChild)
{
    ManualClock clock;
    FakeChromeBridge bridge;
    bridge.startAnswering(QStringLiteral("ok"));
    const ChromeTabPlugin plugin(bridge.setup());
    // The body the client builds, with an id of the same length.
    QJsonObject probe{{QStringLiteral("pad"), QString()},
                      {QStringLiteral("op"), QStringLiteral("fill")},
                      {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                      {QStringLiteral("until"), double(clock.now().toMSecsSinceEpoch() + 16000)}};
    // The size of the envelope with an empty pad. Each added x is one byte in JSON and needs no
    // escape, so 64000 - bare of them bring the body to exactly 64000 bytes. This holds only while
    // the probe's id and deadline are as long as the real ones.
    const qsizetype bare = QJsonDocument(probe).toJson(QJsonDocument::Compact).size();
    const QString exact(64000 - bare, u'x');

    EXPECT_EQ(async::runBlocking(plugin.request(QStringLiteral("fill"), {{QStringLiteral("pad"), exact}})),
              QStringLiteral("ok"));
    ASSERT_EQ(bridge.bodies().size(), 1u);
    EXPECT_EQ(bridge.bodies().front().size(), 64000u);

    // One more x makes 64001 bytes. The bridge's count of bodies must stay at 1, which shows that
    // the refusal comes before anything is sent.
    EXPECT_EQ(bridgeFailure(plugin, QStringLiteral("fill"), {{QStringLiteral("pad"), exact + u'x'}}),
              ChromeTabPlugin::tooLong);
    EXPECT_EQ(bridge.bodies().size(), 1u);
}

// One reply of the extension and what the caller should get from it. The reply is a function of
// the request because a valid answer has to repeat an id that is known only once the request
// arrives.
struct ReplyRow {
    const char* name;
    std::function<std::string(const QJsonObject& request)> reply;
    QString expected;  // the result, or the error text
    bool fails = true;
};

// GoogleTest finds this overload through the argument's type and prints the row's name in failure
// messages, not the raw bytes of the struct.
void PrintTo(const ReplyRow& row, std::ostream* out)
{
    *out << row.name;
}

QString idOf(const QJsonObject& request)
{
    return request.value(QStringLiteral("id")).toString();
}

// Compact form, without line breaks or padding, as the text the bridge hands back for a request.
std::string compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

class ReplyShapes : public ::testing::TestWithParam<ReplyRow> {};

TEST_P(ReplyShapes, AreReadAsTheBridgeDefines)
{
    FakeChromeBridge bridge;
    const ReplyRow row = GetParam();
    // The handler holds its own copy of the row, since the bridge calls it from another thread.
    bridge.start([row](const QJsonObject& request, const std::string&) { return std::optional(row.reply(request)); });
    const ChromeTabPlugin plugin(bridge.setup());
    QString outcome;
    bool failed = false;
    // The two failure kinds are kept apart: a UserFacingError is compared by its message, while a
    // JsonDecodeError is reduced to "<parser>", so the parser's wording is not pinned down.
    try {
        outcome = async::runBlocking(plugin.request(QStringLiteral("read")));
    } catch (const UserFacingError& error) {
        failed = true;
        outcome = error.message();
    } catch (const JsonDecodeError&) {
        failed = true;
        outcome = QStringLiteral("<parser>");
    }
    EXPECT_EQ(failed, row.fails);
    EXPECT_EQ(outcome, row.expected);
}

// A result counts only if it is text: with the number 5 in its place, the error text is used, and
// with neither the general failure is reported. The id must match exactly, so the same id in lower
// case is refused like a foreign one. Valid JSON that is no object gives invalidReply, whereas
// text that is no JSON at all surfaces as the decoder's own error.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyShapes,
    ::testing::Values(
        ReplyRow{"Result", [](const QJsonObject& r) { return compact({{"id", idOf(r)}, {"result", "文本"}}); },
                 QStringLiteral("文本"), false},
        ReplyRow{"ErrorWhenResultIsNoText",
                 [](const QJsonObject& r) { return compact({{"id", idOf(r)}, {"result", 5}, {"error", "页面未响应"}}); },
                 QStringLiteral("页面未响应")},
        ReplyRow{"Neither", [](const QJsonObject& r) { return compact({{"id", idOf(r)}}); }, ChromeTabPlugin::failed},
        ReplyRow{"OtherRequestsId",
                 [](const QJsonObject&) {
                     return compact({{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                     {"result", "x"}});
                 },
                 ChromeTabPlugin::invalidReply},
        ReplyRow{"IdInOtherCase",
                 [](const QJsonObject& r) { return compact({{"id", idOf(r).toLower()}, {"result", "x"}}); },
                 ChromeTabPlugin::invalidReply},
        ReplyRow{"NumericId", [](const QJsonObject&) { return compact({{"id", 1}, {"result", "x"}}); },
                 ChromeTabPlugin::invalidReply},
        ReplyRow{"JsonArray", [](const QJsonObject&) { return std::string("[1,2]"); }, ChromeTabPlugin::invalidReply},
        ReplyRow{"JsonScalar", [](const QJsonObject&) { return std::string("\"x\""); }, ChromeTabPlugin::invalidReply},
        ReplyRow{"NotJson", [](const QJsonObject&) { return std::string("not json"); }, QStringLiteral("<parser>")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChromeBridgeRequest, WithoutSocketTheTextSaysWhatIsMissing)
{
    // The steps go from nothing installed to a running bridge, and the text changes with each.
    // Without manifests the bridge is not prepared; with manifests but no socket the extension was
    // never loaded.
    FakeChromeBridge bridge;
    const ChromeTabPlugin plugin(bridge.setup());
    EXPECT_EQ(bridgeFailure(plugin, QStringLiteral("ping")), ChromeTabPlugin::notPrepared);
    bridge.writeManifests();
    EXPECT_EQ(bridgeFailure(plugin, QStringLiteral("ping")), ChromeTabPlugin::neverLoadedText(QStringLiteral("Chromium")));

    bridge.startAnswering(QStringLiteral("ready"));
    ChromeTabPlugin::Setup noHelper = bridge.setup();
    // The bridge is answering by now, so only the absent helper can cause the failure. The empty
    // request list confirms that nothing reached the bridge, in the earlier steps either.
    noHelper.helper.reset();
    EXPECT_EQ(bridgeFailure(ChromeTabPlugin(noHelper), QStringLiteral("ping")), ChromeTabPlugin::missingHelper);
    EXPECT_TRUE(bridge.requests().empty());
}

// The client's own checks of the reply, behind a helper that plays the host.
struct FramingRow {
    const char* name;
    // Runs after "cat >/dev/null", which reads to the end of the input, so the client has sent its
    // whole request before the script prints or exits.
    QByteArray script;  // the helper's body after reading its input
    QString expected;
};

void PrintTo(const FramingRow& row, std::ostream* out)
{
    *out << row.name;
}

class ReplyFraming : public ::testing::TestWithParam<FramingRow> {};

TEST_P(ReplyFraming, IsCheckedByTheClient)
{
    FakeChromeBridge bridge;
    QFile socket(bridge.bridge() + QStringLiteral("/bridge.sock"));  // only its presence matters here
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    ChromeTabPlugin::Setup setup = bridge.setup();
    setup.helper = bridge.root() + QStringLiteral("/bin/helper");
    // The script stands where the real helper would be. What it prints is taken as the reply
    // frame, and its exit status is part of what the client judges.
    writeExecutable(*setup.helper, "#!/bin/sh\ncat >/dev/null\n" + GetParam().script);
    EXPECT_EQ(bridgeFailure(ChromeTabPlugin(setup), QStringLiteral("read")), GetParam().expected);
}

// A frame is a four-byte length, low byte first, and then the body. \003\000\000\000 announces 3
// bytes while {} has only 2. \000\000\040\000 is 0x200000, or 2,097,152, and 2,097,160 bytes
// follow, 8 too many. Exit status 4 means a lost connection only when nothing was printed; after a
// whole frame it makes the reply invalid. The last row is framed correctly, but {} has no id to
// match the request.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyFraming,
    ::testing::Values(
        // A length one more than the bytes that follow.
        FramingRow{"LengthOffByOne", "printf '\\003\\000\\000\\000{}'\n", ChromeTabPlugin::invalidReply},
        FramingRow{"ShorterThanTheLength", "printf '\\001\\000'\n", ChromeTabPlugin::invalidReply},
        FramingRow{"Empty", "", ChromeTabPlugin::invalidReply},
        FramingRow{"HostEndedWithoutAnAnswer", "exit 4\n", ChromeTabPlugin::connectionLost},
        FramingRow{"WholeFrameButFailedStatus", "printf '\\002\\000\\000\\000{}'\nexit 4\n",
                   ChromeTabPlugin::invalidReply},
        // More than the largest frame is not read to its end.
        FramingRow{"BeyondTheLargestFrame", "printf '\\000\\000\\040\\000'\nhead -c 2097160 /dev/zero\n",
                   ChromeTabPlugin::invalidReply},
        FramingRow{"WholeFrame", "printf '\\002\\000\\000\\000{}'\n", ChromeTabPlugin::invalidReply}),
    [](const auto& info) { return std::string(info.param.name); });

// A helper that answers the request's own id with a result of x's, the body
// exactly `body` bytes long, then the bytes of `trailing`.
QByteArray answering(qsizetype body, const QByteArray& trailing)
{
    // The script skips the request's four length bytes with tail -c +5 and cuts out the "id":"..."
    // pair. It measures the text before and after the x's and fills the gap, so the body has
    // exactly n bytes. The length goes out low byte first as octal escapes: 200 becomes
    // \310\0\0\0. The fill is made by tr from zero bytes, which avoids holding two megabytes in a
    // shell variable.
    return "#!/bin/sh\n"
           "id=$(tail -c +5 | grep -o '\"id\":\"[^\"]*\"' | head -n 1)\n"
           "front=\"{$id,\\\"result\\\":\\\"\"\n"
           "back='\"}'\n"
           "n=" + QByteArray::number(body) + "\n"
           "pad=$((n - ${#front} - ${#back}))\n"
           "printf \"\\\\$(printf %o $((n & 255)))\\\\$(printf %o $(((n >> 8) & 255)))"
           "\\\\$(printf %o $(((n >> 16) & 255)))\\\\$(printf %o $(((n >> 24) & 255)))\"\n"
           "printf %s \"$front\"\n"
           "head -c \"$pad\" /dev/zero | tr '\\0' x\n"
           "printf %s \"$back\"\n"
           "printf %s '" + trailing + "'\n";
}

// The largest legal reply (4 + 2,097,152 bytes) is read whole; a byte after a
// whole frame makes the reply no reply.
TEST(ChromeBridgeRequest, TheLargestReplyIsReadAndNothingMayFollowAFrame)
{
    FakeChromeBridge bridge;
    // An ordinary file is enough to make the bridge look present; the script never connects to it.
    QFile socket(bridge.bridge() + QStringLiteral("/bridge.sock"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    ChromeTabPlugin::Setup setup = bridge.setup();
    setup.helper = bridge.root() + QStringLiteral("/bin/helper");

    writeExecutable(*setup.helper, answering(ChromeTabPlugin::maxFrameBody, ""));
    const QString text = async::runBlocking(ChromeTabPlugin(setup).request(QStringLiteral("read"), {}));
    // The envelope takes 57 bytes, so 2,097,095 x's should come back. The margin of 100 allows for
    // that envelope, and the next check shows that nothing but x's was returned.
    EXPECT_GT(text.size(), ChromeTabPlugin::maxFrameBody - 100);
    EXPECT_EQ(text.count(u'x'), text.size());

    writeExecutable(*setup.helper, answering(200, ""));
    // The envelope around the x's takes 57 of the 200 bytes.
    EXPECT_EQ(async::runBlocking(ChromeTabPlugin(setup).request(QStringLiteral("read"), {})), QString(200 - 57, u'x'));

    // The same 200-byte frame that was just accepted, now with one extra byte after it. Only the
    // trailing byte differs, so it alone causes the refusal.
    writeExecutable(*setup.helper, answering(200, "x"));
    EXPECT_EQ(bridgeFailure(ChromeTabPlugin(setup), QStringLiteral("read")), ChromeTabPlugin::invalidReply);
}

// The handler returns no reply, so the exchange has to end by timing out. This runs in real time
// for at least 17 seconds, which is past the 16 seconds the request itself allows through its
// deadline.
TEST(ChromeBridgeRequest, SilentExtensionFailsAfterTheHostsWait)
{
    FakeChromeBridge bridge;
    bridge.start([](const QJsonObject&, const std::string&) { return std::optional<std::string>(); });
    const ChromeTabPlugin plugin(bridge.setup());
    QElapsedTimer timer;
    timer.start();
    // The browser still counts as running here, so the missing answer is reported as an invalid
    // reply and not as a closed browser.
    EXPECT_EQ(bridgeFailure(plugin, QStringLiteral("read")), ChromeTabPlugin::invalidReply);
    EXPECT_GE(timer.elapsed(), 17000);
}

TEST(ChromeBridgeRequest, CancellationWakesTheCallerAtOnceAndDropsTheLateResult)
{
    // Before the bridge, so that the cancel request it still answers after the
    // test finds it alive while the bridge's thread is joined.
    std::atomic<bool> answered = false;
    // Declared after the flag, so it is destroyed first, while the handler can still write to the
    // flag.
    FakeChromeBridge bridge;
    bridge.start([&answered](const QJsonObject& request, const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        answered = true;
        return std::optional(FakeChromeBridge::reply(request, QStringLiteral("late")));
    });
    const ChromeTabPlugin plugin(bridge.setup());
    CancellationToken token;
    // Cancels from this thread's event loop while the request is being waited for. The times are
    // far apart on purpose: cancel at 200 ms, answer at 1500 ms at the earliest. Returning in
    // under 1200 ms with the flag still false therefore shows that the caller did not wait for the
    // answer.
    QTimer::singleShot(200, [token] { token.cancel(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(async::runBlocking(plugin.request(QStringLiteral("read"), {}, token)), Cancelled);
    EXPECT_LT(timer.elapsed(), 1200);
    EXPECT_FALSE(answered);
    // The exchange still ends on its own.
    EXPECT_TRUE(pumpUntil([&] { return answered.load(); }, 10000));
}

// A stopped operation is named to the extension, and the next request is served while Chrome
// still works on the stopped one.
TEST(ChromeBridgeRequest, CancellationNamesTheStoppedRequestAndTheNextIsServed)
{
    FakeChromeBridge bridge;
    // Only navigate stays without a reply; every other op, the cancel included, is answered at
    // once with its own name and "-ok".
    bridge.start([](const QJsonObject& request, const std::string&) -> std::optional<std::string> {
        const QString op = request.value(QStringLiteral("op")).toString();
        if (op == u"navigate")
            return std::nullopt;  // still loading
        return FakeChromeBridge::reply(request, op + QStringLiteral("-ok"));
    });
    const ChromeTabPlugin plugin(bridge.setup());
    CancellationToken token;
    QTimer::singleShot(300, [token] { token.cancel(); });
    EXPECT_THROW(async::runBlocking(plugin.request(QStringLiteral("navigate"), {}, token)), Cancelled);
    // The cancel request goes out separately after the caller has been released, so its arrival
    // must be waited for. This is an ASSERT because the lines below read the second element.
    ASSERT_TRUE(pumpUntil([&] { return bridge.requests().size() == 2; }, 10000));
    const std::vector<QJsonObject> requests = bridge.requests();
    EXPECT_EQ(requests[0].value(QStringLiteral("op")), QStringLiteral("navigate"));
    EXPECT_EQ(requests[1].value(QStringLiteral("op")), QStringLiteral("cancel"));
    // The cancel has an id of its own; the stopped operation is named in the "request" field.
    EXPECT_EQ(requests[1].value(QStringLiteral("request")), requests[0].value(QStringLiteral("id")));
    // The navigate request was never answered, so a bridge that handled one request at a time
    // would still be held up by it here.
    EXPECT_EQ(async::runBlocking(plugin.request(QStringLiteral("tabs"))), QStringLiteral("tabs-ok"));
}

// What a prepared bridge without a connection says, by what is true: the browser found on PATH
// by its own name, the browser gone, the extension never loaded here, or loaded but not connected.
struct MissingRow {
    const char* name;
    // The path of the browser's executable, from which the name shown to the user is derived:
    // chromium becomes "Chromium", google-chrome-stable becomes "Google Chrome".
    QString program;
    bool running;
    // Whether a host has run on this machine before, which is what separates "never loaded" from
    // "loaded but not connected".
    bool hostRanBefore;
    QString expected;
};

void PrintTo(const MissingRow& row, std::ostream* out)
{
    *out << row.name;
}

class MissingConnection : public ::testing::TestWithParam<MissingRow> {};

// The same text must come from missingConnection() directly and from a request that fails for want
// of a connection, so the two cannot drift apart.
TEST_P(MissingConnection, SaysWhatIsTrue)
{
    const MissingRow& row = GetParam();
    FakeChromeBridge bridge;
    bridge.writeManifests();
    if (row.hostRanBefore) {
        // A host that ran and ended leaves its lock file behind.
        bridge.startAnswering(QStringLiteral("ready"));
        bridge.stop();
    }
    ChromeTabPlugin::Setup setup = bridge.setup();
    setup.chrome = [program = row.program] { return std::optional<QString>(program); };
    setup.browserRunning = [running = row.running] { return running; };
    const ChromeTabPlugin plugin(setup);
    EXPECT_EQ(plugin.missingConnection(), row.expected);
    EXPECT_EQ(bridgeFailure(plugin, QStringLiteral("read")), row.expected);
    EXPECT_FALSE(plugin.hostReachable());
}

const QString chromium = QStringLiteral("/usr/bin/chromium");
const QString chrome = QStringLiteral("/usr/bin/google-chrome-stable");

// A closed browser outranks everything else: both "gone" rows give the same kind of text, though
// one has a host that ran before and the other has not. Only with the browser running does the
// earlier host decide between the instructions for loading the extension and those for enabling or
// refreshing it.
INSTANTIATE_TEST_SUITE_P(
    Table, MissingConnection,
    ::testing::Values(
        MissingRow{"ChromiumGone", chromium, false, true, QStringLiteral("Chromium 没有在运行。请先打开 Chromium，Tamsel 的扩展会自动连接。")},
        MissingRow{"ChromeGone", chrome, false, false,
                   QStringLiteral("Google Chrome 没有在运行。请先打开 Google Chrome，Tamsel 的扩展会自动连接。")},
        MissingRow{"NeverLoadedInChromium", chromium, true, false,
                   QStringLiteral("本机尚未连到 Chrome 扩展：扩展还没有在 Chromium 中加载过。请在 Chromium 打开 chrome://extensions/，"
                                  "开启右上角「开发者模式」，点击「加载已解压的扩展程序」选择 ChromeExtension 文件夹。")},
        MissingRow{"LoadedBeforeInChromium", chromium, true, true,
                   QStringLiteral("本机尚未连到 Chrome 扩展。请确认已打开 Chromium，并在 chrome://extensions/ "
                                  "启用或刷新「Tamsel · 浏览器代理」扩展。")},
        MissingRow{"LoadedBeforeInChrome", chrome, true, true,
                   QStringLiteral("本机尚未连到 Chrome 扩展。请确认已打开 Google Chrome，并在 chrome://extensions/ "
                                  "启用或刷新「Tamsel · 浏览器代理」扩展。")}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer that never comes because the browser quit is reported as the browser gone.
TEST(ChromeBridgeRequest, NoAnswerWithTheBrowserGoneSaysSo)
{
    FakeChromeBridge bridge;
    bridge.start([](const QJsonObject&, const std::string&) { return std::optional<std::string>(); });
    ChromeTabPlugin::Setup setup = bridge.setup();
    // The browser is reported as gone from the start, yet the host is still reachable, so the
    // request is sent all the same. The browser's state matters only once the exchange has ended
    // without an answer.
    setup.browserRunning = [] { return false; };
    const ChromeTabPlugin plugin(setup);
    EXPECT_TRUE(plugin.hostReachable());
    // Chrome closes the port while the request waits: the host ends with no reply.
    QTimer::singleShot(500, [&bridge] { bridge.stop(); });
    // Stopping the bridge alone would look like a lost connection; the closed browser is the more
    // useful reason and has to win.
    EXPECT_EQ(bridgeFailure(plugin, QStringLiteral("read")), ChromeTabPlugin::browserGoneText(QStringLiteral("Chromium")));
}

struct SiteRow {
    const char* name;
    QString answer;
    QString expected;  // "<uuid>" for a fresh id
    bool fails = false;
};

void PrintTo(const SiteRow& row, std::ostream* out)
{
    *out << row.name;
}

class SiteChoice : public ::testing::TestWithParam<SiteRow> {};

// The check passed to selectSite() must run twice around a single request, in the rows that fail
// as well. Any failure is expected as a WorkspaceError; another exception type would escape the
// catch and fail the test.
TEST_P(SiteChoice, TakesTheFirstWordAfterSelected)
{
    FakeChromeBridge bridge;
    bridge.startAnswering(GetParam().answer);
    const ChromeTabPlugin plugin(bridge.setup());
    int checks = 0;
    QString result;
    QString failure;
    try {
        result = async::runBlocking(plugin.selectSite(QStringLiteral("example.com"), [&checks] { ++checks; }));
    } catch (const WorkspaceError& error) {
        failure = error.message();
    }
    EXPECT_EQ(checks, 2);
    ASSERT_EQ(bridge.requests().size(), 1u);
    EXPECT_EQ(bridge.requests().front().value(QStringLiteral("site")).toString(), QStringLiteral("example.com"));
    if (GetParam().fails) {
        EXPECT_EQ(failure, ChromeTabPlugin::noTab);
    } else if (GetParam().expected == u"<uuid>") {
        EXPECT_FALSE(QUuid::fromString(result).isNull());
    } else {
        EXPECT_EQ(result, GetParam().expected);
    }
}

// Extra spaces are skipped, so "selected  tab-7 example" gives tab-7. With the space but no word
// after it, a fresh UUID stands in for the tab. "selected" without the space is no selection at
// all and fails like any other answer.
INSTANTIATE_TEST_SUITE_P(Table, SiteChoice,
                         ::testing::Values(SiteRow{"FirstWord", "selected  tab-7 example", "tab-7"},
                                           SiteRow{"NothingAfterTheSpace", "selected ", "<uuid>"},
                                           SiteRow{"WithoutTheSpace", "selected", "", true},
                                           SiteRow{"OtherAnswer", "no tab", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChromeBridgeSite, FailedCheckSendsNothing)
{
    FakeChromeBridge bridge;
    bridge.startAnswering(QStringLiteral("selected x"));
    const ChromeTabPlugin plugin(bridge.setup());
    // The first check comes before the request: when it throws, its own text reaches the caller
    // and the bridge sees nothing.
    const QString failure = failureOf(plugin.selectSite(QString(), [] { throw WorkspaceError(QStringLiteral("关")); }));
    EXPECT_EQ(failure, QStringLiteral("关"));
    EXPECT_TRUE(bridge.requests().empty());
}

struct ReportRow {
    const char* name;
    std::optional<QString> ping;    // none: the probe fails
    std::optional<QString> status;  // likewise
    QString expected;
};

void PrintTo(const ReportRow& row, std::ostream* out)
{
    *out << row.name;
}

class ConnectionReport : public ::testing::TestWithParam<ReportRow> {};

TEST_P(ConnectionReport, ReadsPingThenStatus)
{
    const ReportRow row = GetParam();
    // A coroutine in place of the real request. It takes op by value so that its frame has its own
    // copy, and it reads row from the closure, which stays in scope until runBlocking has
    // returned.
    auto probe = [row](QString op) -> QCoro::Task<QString> {
        const std::optional<QString> answer = op == u"ping" ? row.ping : row.status;
        // Thrown inside the coroutine, so it reaches connectionReport() when the probe is awaited,
        // as a failed request would.
        if (!answer)
            throw WorkspaceError(QStringLiteral("失败"));
        co_return *answer;
    };
    EXPECT_EQ(async::runBlocking(ChromeTabPlugin::connectionReport(probe)), row.expected);
}

const QString readyAt = QStringLiteral("Chrome 浏览器代理已就绪（CDP 真机模式），当前活动网站：");
const QString noPage = QStringLiteral("Chrome 握手成功，尚未确认当前操作页面。");

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionReport,
    ::testing::Values(
        ReportRow{"PingFails", std::nullopt, QStringLiteral("x"),
                  QStringLiteral("Chrome 握手失败，未确认连接。请检查扩展是否启用，或重新加载后重试。")},
        ReportRow{"PingNotReady", QStringLiteral("ready "), QStringLiteral("x"), ChromeTabPlugin::notConnected},
        ReportRow{"StatusFails", QStringLiteral("ready"), std::nullopt, noPage},
        ReportRow{"WordAndAddress", QStringLiteral("ready"), QStringLiteral("active https://mail.example.com/inbox"),
                  readyAt + QStringLiteral("mail.example.com。")},
        ReportRow{"AddressAlone", QStringLiteral("ready"), QStringLiteral("https://example.org/"),
                  readyAt + QStringLiteral("example.org。")},
        ReportRow{"NoHost", QStringLiteral("ready"), QStringLiteral("active about:blank"), noPage}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds up the installation step by step and reads the diagnosis after each. The order matters,
// because each stage adds to the same bridge folder.
TEST(ChromeBridgeDiagnosis, FollowsWhatIsInstalled)
{
    FakeChromeBridge bridge;
    const ChromeTabPlugin plugin(bridge.setup());
    const QString guide = async::runBlocking(plugin.diagnosis());
    EXPECT_TRUE(guide.startsWith(QStringLiteral("本机 Chrome 桥接程序尚未就绪。"))) << guide.toStdString();
    EXPECT_TRUE(guide.contains(u'\n'));

    bridge.writeManifests();
    ChromeTabPlugin::Setup noHelper = bridge.setup();
    noHelper.helper = bridge.root() + QStringLiteral("/bin/missing");
    // With manifests but no helper file the full guide is repeated, so a half-finished
    // installation is treated like none. The next line uses the complete setup and moves on to the
    // extension.
    EXPECT_EQ(async::runBlocking(ChromeTabPlugin(noHelper).diagnosis()), guide);
    EXPECT_EQ(async::runBlocking(plugin.diagnosis()), ChromeTabPlugin::neverLoadedText(QStringLiteral("Chromium")));

    bridge.start([](const QJsonObject& request, const std::string&) {
        const QString op = request.value(QStringLiteral("op")).toString();
        return std::optional(FakeChromeBridge::reply(
            request, op == u"ping" ? QStringLiteral("ready") : QStringLiteral("complete https://example.com/a")));
    });
    EXPECT_EQ(async::runBlocking(plugin.diagnosis()), readyAt + QStringLiteral("example.com。"));

    // Everything else ready, but neither Chrome nor Chromium to load the extension in.
    ChromeTabPlugin::Setup noBrowser = bridge.setup();
    // The bridge still answers at this point, so this also shows that a missing browser is
    // reported ahead of a working connection.
    noBrowser.chrome = [] { return std::optional<QString>(); };
    EXPECT_EQ(async::runBlocking(ChromeTabPlugin(noBrowser).diagnosis()), ChromeTabPlugin::noBrowser);
}

struct QuestionRow {
    const char* name;
    QString text;
    bool diagnostic;
};

void PrintTo(const QuestionRow& row, std::ostream* out)
{
    *out << row.name;
}

class DiagnosticQuestion : public ::testing::TestWithParam<QuestionRow> {};

TEST_P(DiagnosticQuestion, IsOnlyAboutTheConnection)
{
    EXPECT_EQ(ChromeTabPlugin::diagnosticRequest(GetParam().text), GetParam().diagnostic);
}

// A mention of Chrome is not enough. A bare "Chrome 状态" asks about the connection, but "chrome
// 状态怎么样" with words after it does not, and neither does a command to open the browser. Case,
// spaces and closing punctuation do not get in the way of a match, and empty text is no question.
INSTANTIATE_TEST_SUITE_P(
    Table, DiagnosticQuestion,
    ::testing::Values(QuestionRow{"WhyBroken", QStringLiteral("帮我检查一下chrome扩展为什么用不了？"), true},
                      QuestionRow{"StatusWithSpace", QStringLiteral("Chrome 状态"), true},
                      QuestionRow{"ExternalBrowser", QStringLiteral("请诊断我的外部浏览器连接失败！"), true},
                      QuestionRow{"Open", QStringLiteral("打开 chrome"), false},
                      QuestionRow{"HowIsIt", QStringLiteral("chrome 状态怎么样"), false},
                      QuestionRow{"Empty", QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// prepare(): the manifests, the folder modes, the reveal over D-Bus and Chrome's page.
class ChromeBridgePrepare : public ::testing::Test {
protected:
    // Must stay ahead of setup, whose initializer calls it; members are initialized in the order
    // of their declaration.
    FakeChromeBridge bridge;
    ChromeTabPlugin::Setup setup = bridge.setup();

    void SetUp() override
    {
        // prepare() refuses an extension folder without a manifest, so a minimal one is put there.
        // Tests that need a refusal point their Setup elsewhere.
        QDir().mkpath(*setup.extension);
        QFile manifest(*setup.extension + QStringLiteral("/manifest.json"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write("{}");
        // The bridge folder is made by prepare() itself here.
        QDir(bridge.bridge()).removeRecursively();
        // The parent goes as well, so that the mode of both levels is the one prepare() gives
        // them.
        QDir(QFileInfo(bridge.bridge()).absolutePath()).removeRecursively();
    }
};

TEST_F(ChromeBridgePrepare, WritesBothManifestsAndAPrivateFolder)
{
    ChromeTabPlugin(setup).prepare();
    for (const QString& path : setup.manifests) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
        // The whole object is compared, so a missing, changed or additional key fails. The allowed
        // origin comes from the build's own constant, and the path must be the helper of this
        // Setup.
        EXPECT_EQ(manifest, (QJsonObject{{"name", "com.tamsel.chrome"},
                                         {"description", "Tamsel autonomous Chrome CDP agent"},
                                         {"type", "stdio"},
                                         {"path", *setup.helper},
                                         {"allowed_origins", QJsonArray{QStringLiteral(TAMSEL_CHROME_EXTENSION_ORIGIN)}}}));
    }
    EXPECT_EQ(modeOf(bridge.bridge()), 0700);
    EXPECT_EQ(modeOf(QFileInfo(bridge.bridge()).absolutePath()), 0700);

    // A folder that exists keeps its mode; a second prepare replaces the manifests.
    ::chmod(QFile::encodeName(bridge.bridge()).constData(), 0750);
    // 0750 differs from the 0700 of a new folder, so a prepare() that set the mode again would be
    // noticed.
    ChromeTabPlugin(setup).prepare();
    EXPECT_EQ(modeOf(bridge.bridge()), 0750);
}

// The browser prepare() just started is still coming up as the state is read: the state waits
// for it, then names what is missing in it, not the browser.
TEST_F(ChromeBridgePrepare, TheStateRightAfterStartingTheBrowserWaitsForIt)
{
    int looks = 0;
    bool started = false;
    setup.chrome = [] { return std::optional<QString>(QStringLiteral("/usr/bin/chromium")); };
    setup.launch = [&started](const QString&, const QStringList&) { started = true; };
    // Looks are counted only after the launch, because the && stops at started before that. The
    // first three looks say no and the fourth says yes, which imitates a browser that takes a
    // moment to appear.
    setup.browserRunning = [&] { return started && ++looks > 3; };
    const ChromeTabPlugin plugin(setup);
    // prepare() and diagnosis() are called on the same plugin, as the wait applies only to a
    // browser that was started by prepare().
    plugin.prepare();
    EXPECT_EQ(async::runBlocking(plugin.diagnosis()), ChromeTabPlugin::neverLoadedText(QStringLiteral("Chromium")));
    // More than three looks prove that the diagnosis kept asking and did not settle for the first
    // no.
    EXPECT_GT(looks, 3);

    // A browser that was not started here and does not run is reported at once.
    FakeChromeBridge other;
    other.writeManifests();
    ChromeTabPlugin::Setup closed = other.setup();
    // Nothing launches a browser for this plugin, so waiting would be pointless and the closed
    // browser is named.
    closed.browserRunning = [] { return false; };
    EXPECT_EQ(async::runBlocking(ChromeTabPlugin(closed).diagnosis()), ChromeTabPlugin::browserGoneText(QStringLiteral("Chromium")));
}

// Three faults share one text: no helper file, a helper that is not executable, and an extension
// folder without a manifest. For the second, the extension's manifest serves as a file that exists
// but has no execute permission.
TEST_F(ChromeBridgePrepare, RefusesAnIncompleteInstallation)
{
    ChromeTabPlugin::Setup noHelper = setup;
    noHelper.helper = bridge.root() + QStringLiteral("/bin/missing");
    EXPECT_EQ(thrownBy([&] { ChromeTabPlugin(noHelper).prepare(); }), ChromeTabPlugin::missingExtension);
    ChromeTabPlugin::Setup notExecutable = setup;
    notExecutable.helper = *setup.extension + QStringLiteral("/manifest.json");
    EXPECT_EQ(thrownBy([&] { ChromeTabPlugin(notExecutable).prepare(); }), ChromeTabPlugin::missingExtension);
    ChromeTabPlugin::Setup noExtension = setup;
    noExtension.extension = bridge.root() + QStringLiteral("/elsewhere");
    EXPECT_EQ(thrownBy([&] { ChromeTabPlugin(noExtension).prepare(); }), ChromeTabPlugin::missingExtension);
    // The checks must come before any writing: after the three refusals there is neither a
    // manifest nor a bridge folder left behind.
    for (const QString& path : setup.manifests)
        EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(bridge.bridge()));
}

TEST_F(ChromeBridgePrepare, RevealsTheExtensionAndOpensChromesPageWhenChromeIsOnPath)
{
    QProcess daemon;
    // Its socket in a folder of the test's: a killed daemon leaves it behind.
    QTemporaryDir socketFolder;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address"),
                                                 QStringLiteral("--address=unix:dir=") + socketFolder.path()});
    ASSERT_TRUE(daemon.waitForStarted());
    // The daemon picks its own socket name and prints the address once it is ready, so nothing can
    // connect before this line has been read.
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        // Two connections to the same private bus: one plays the desktop's file manager, the other
        // is the application. The user's own session bus is not involved.
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("file-manager"));
        QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("tamsel"));
        FakeFileManager fileManager;
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                           QDBusConnection::ExportAllSlots));

        const QString bin = bridge.root() + QStringLiteral("/path");
        QDir().mkpath(bin);
        const QString opened = bridge.root() + QStringLiteral("/opened");
        // Stands in for Chrome and records its arguments. It works with the reduced PATH because
        // the interpreter is given by its full path and echo is built into the shell.
        writeExecutable(bin + QStringLiteral("/google-chrome"), "#!/bin/sh\necho \"$@\" > '" + opened.toUtf8() + "'\n");
        const QByteArray savedPath = qgetenv("PATH");
        // Only the test's folder remains on PATH, so a browser installed on the machine cannot be
        // found. It has to stay this way until prepare() returns, since program() is looked up
        // from within it.
        qputenv("PATH", bin.toUtf8());
        int fallbacks = 0;
        setup.reveal = [client, &fallbacks](const QString& folder) { filereveal::showItem(folder, client, [&] { ++fallbacks; }); };
        setup.chrome = [] { return chromeapp::program(); };
        setup.launch = [](const QString& program, const QStringList& arguments) { chromeapp::open(program, arguments); };
        ChromeTabPlugin(setup).prepare();
        qputenv("PATH", savedPath);

        // The fake file manager lives on this thread, so the D-Bus call reaches it only while
        // events are being processed.
        EXPECT_TRUE(pumpUntil([&] { return !fileManager.shown.isEmpty(); }, 5000));
        EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(*setup.extension).toString()});
        // Waits for content, not for existence: the shell creates the file empty before echo
        // writes to it. A new QFileInfo is made on each pass because an existing one caches the
        // size.
        EXPECT_TRUE(pumpUntil([&] { return QFileInfo(opened).size() > 0; }, 5000));
        QFile file(opened);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().trimmed(), QByteArray("chrome://extensions/"));
        EXPECT_EQ(fallbacks, 0);  // the file manager took it
    }
    // Named connections stay registered with Qt until they are disconnected by name. This comes
    // after the block, when the local connection objects are gone, and before the daemon is
    // killed.
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tamsel"));
    daemon.kill();
    daemon.waitForFinished();
}

// Where no file manager answers, the folder is still shown some other way.
TEST(FileRevealFallback, RunsWhenNoFileManagerTakesTheRequest)
{
    int fallbacks = 0;
    // A name that was never connected gives a closed connection. The fallback must then run within
    // the call itself, as the count is checked without processing any events.
    filereveal::showItem(QStringLiteral("/tmp"), QDBusConnection(QStringLiteral("never-connected")), [&] { ++fallbacks; });
    EXPECT_EQ(fallbacks, 1);

    QProcess daemon;
    // Its socket in a folder of the test's: a killed daemon leaves it behind.
    QTemporaryDir socketFolder;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address"),
                                                 QStringLiteral("--address=unix:dir=") + socketFolder.path()});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        QDBusConnection bare = QDBusConnection::connectToBus(address, QStringLiteral("bare"));
        ASSERT_TRUE(bare.isConnected());
        // Here the bus works but this test registers no file manager on it. The refusal arrives as
        // an asynchronous reply, so events are processed until the shared count goes from 1 to 2.
        filereveal::showItem(QStringLiteral("/tmp"), bare, [&] { ++fallbacks; });
        EXPECT_TRUE(pumpUntil([&] { return fallbacks == 2; }, 10000));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("bare"));
    daemon.kill();
    daemon.waitForFinished();
}

TEST_F(ChromeBridgePrepare, SucceedsWithoutChrome)
{
    const QByteArray savedPath = qgetenv("PATH");
    // This folder is never created, so the search for a browser finds nothing, whatever is
    // installed on the machine.
    qputenv("PATH", QFile::encodeName(bridge.root() + QStringLiteral("/empty")));
    EXPECT_EQ(chromeapp::program(), std::nullopt);
    setup.chrome = [] { return chromeapp::program(); };
    bool launched = false;
    setup.launch = [&launched](const QString&, const QStringList&) { launched = true; };
    // EXPECT_NO_THROW also catches, so PATH is restored on the next line even if prepare() throws.
    EXPECT_NO_THROW(ChromeTabPlugin(setup).prepare());
    qputenv("PATH", savedPath);
    EXPECT_FALSE(launched);
    // Without a browser the launch is skipped, but the manifests are still written.
    EXPECT_TRUE(QFileInfo::exists(setup.manifests.front()));
}

}  // namespace

namespace {

// Chrome names an unpacked extension after the key in its manifest: the host
// and the native-messaging manifests must allow exactly that origin.
TEST(ChromeExtensionManifest, ItsKeyGivesTheOriginTheBridgeAllows)
{
    QFile file(QStringLiteral(TAMSEL_TEST_DATA) + QStringLiteral("/../../../resources/ChromeExtension/manifest.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    const QByteArray key = QByteArray::fromBase64(manifest.value(QStringLiteral("key")).toString().toLatin1());
    ASSERT_FALSE(key.isEmpty());
    // The id is made from the first 32 hex digits of the SHA-256 of the decoded key, which is 128
    // of its 256 bits.
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    QString id;
    for (const char digit : digest)
        id += QChar(char16_t(u'a' + QByteArray("0123456789abcdef").indexOf(digit)));
    // Each hex digit has been moved to the letters a to p: 0 becomes a, 3 becomes d and f becomes
    // p. A new key in the manifest changes the id, and the constant must change with it.
    EXPECT_EQ(QStringLiteral("chrome-extension://") + id + u'/', QStringLiteral(TAMSEL_CHROME_EXTENSION_ORIGIN));
    EXPECT_EQ(ChromeTabPlugin::Setup::standard().origin, QStringLiteral(TAMSEL_CHROME_EXTENSION_ORIGIN));
    const QJsonArray permissions{QStringLiteral("nativeMessaging"), QStringLiteral("tabs"), QStringLiteral("scripting"),
                                 QStringLiteral("debugger"), QStringLiteral("webRequest"), QStringLiteral("webNavigation"),
                                 QStringLiteral("sidePanel")};
    // Arrays are compared in order, so adding, removing or even moving a permission in the
    // manifest fails here until the list is updated.
    EXPECT_EQ(manifest.value(QStringLiteral("permissions")).toArray(), permissions);
    EXPECT_EQ(manifest.value(QStringLiteral("background")).toObject().value(QStringLiteral("service_worker")).toString(),
              QStringLiteral("worker.js"));
}

}  // namespace
