/*
 * Checks how a map of proxy settings becomes the environment for a child process, and how desktop
 * settings and environment variables become such a map. resolve() picks one usable kind, probes
 * its endpoint over TCP and, given a target URL, may race a direct request against one through the
 * proxy. The first tests pass in fake probes that record calls, while the later ones use real
 * loopback sockets and a tinyproxy process. Results of races and reachability probes outlive a
 * single resolve() call, so a test that needs a fresh answer takes a new target host, a new port
 * or a later time.
 */
#include "shell/CLISystemProxy.h"
#include "shell/ProxyProbeCache.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "platform/SystemProxySettings.h"
#include "support/FakeModelServer.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

// Host, port and enable are QVariant so that rows can pass wrong types, such as the text "8080" as
// a port. kind("HTTP", "h", 1) gives HTTPEnable=1, HTTPProxy=h and HTTPPort=1.
QVariantMap kind(const QString& name, const QVariant& host, const QVariant& port, const QVariant& enable = 1)
{
    return {{name + "Enable", enable}, {name + "Proxy", host}, {name + "Port", port}};
}

QVariantMap merged(QVariantMap a, const QVariantMap& b)
{
    // On a shared key the value of b replaces that of a. Maps of different kinds have no key in
    // common, so nothing is lost when two of them are joined.
    a.insert(b);
    return a;
}

// Programs differ in whether they read the upper-case or the lower-case name, so both spellings
// are expected, each with the same URL.
ChildEnvironment httpVariables(const QString& value)
{
    return {{"HTTP_PROXY", value}, {"HTTPS_PROXY", value}, {"http_proxy", value}, {"https_proxy", value}};
}

ChildEnvironment socksVariables(const QString& value)
{
    return {{"ALL_PROXY", value}, {"all_proxy", value}};
}

CLISystemProxy proxied(ChildEnvironment environment)
{
    // The flag is false here, while direct() and none() both have bypassSystemProxy set.
    return CLISystemProxy{std::move(environment), false};
}

// Records which endpoints were probed and answers as told.
struct TcpRecorder {
    bool reachable = true;
    QStringList probed;
};

QCoro::Task<bool> recordProbe(std::shared_ptr<TcpRecorder> recorder, QString host, int port)
{
    // Recorded before the answer, in call order. An IPv6 host is written without brackets here, so
    // ::1 with port 7890 becomes "::1:7890".
    recorder->probed.append(host + ':' + QString::number(port));
    co_return recorder->reachable;
}

CLISystemProxy::TcpProbe probeOf(const std::shared_ptr<TcpRecorder>& recorder)
{
    // The lambda only forwards to a coroutine function. If it were a coroutine itself, its capture
    // would live in the closure and not in the coroutine frame, and could be gone after a
    // suspension.
    return [recorder](QString host, int port) { return recordProbe(recorder, std::move(host), port); };
}

struct ResolveRow {
    // Becomes part of the test name, so it must be unique and consist of letters and digits.
    const char* name;
    QVariantMap settings;
    bool reachable;
    // Empty where no kind is usable, which also proves that invalid settings cause no probe.
    QStringList probed;
    CLISystemProxy expected;
    // googletest finds this by argument-dependent lookup and prints the row name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const ResolveRow& row, std::ostream* out) { *out << row.name; }
};

class Resolve : public testing::TestWithParam<ResolveRow> {};

TEST_P(Resolve, PicksTheFirstUsableKindAndProbesIt)
{
    const ResolveRow& row = GetParam();
    auto recorder = std::make_shared<TcpRecorder>();
    recorder->reachable = row.reachable;
    // Without a target URL these rows expect the TCP probe alone to decide.
    const CLISystemProxy result = async::runBlocking(CLISystemProxy::resolve(row.settings, std::nullopt, false, probeOf(recorder)));
    EXPECT_EQ(result, row.expected);
    EXPECT_EQ(recorder->probed, row.probed);
}

// none() is expected when no kind is usable, direct() when a usable one was probed and did not
// answer. For example, "a b" is no valid host, so HTTPS is passed over and h:1 is probed, whereas
// an unreachable s:2 ends in direct() without trying HTTP. Ports must be numbers from 1 to 65535.
// The endpoint s:2 occurs in three rows with different answers and each expects a probe of its
// own, so an answer from an injected probe must not carry over to another row.
INSTANTIATE_TEST_SUITE_P(
    CLISystemProxy, Resolve,
    testing::Values(
        ResolveRow{"NothingEnabled", kind("HTTP", "proxy.lan", 8080, 0), true, {}, CLISystemProxy::none()},
        ResolveRow{"NoSettings", {}, true, {}, CLISystemProxy::none()},
        ResolveRow{"HttpsBeforeHttp", merged(kind("HTTP", "h", 1), kind("HTTPS", "s", 2)), true, {"s:2"}, proxied(httpVariables("http://s:2"))},
        ResolveRow{"BadHttpsHostFallsToHttp", merged(kind("HTTP", "h", 1), kind("HTTPS", "a b", 2)), true, {"h:1"},
                   proxied(httpVariables("http://h:1"))},
        ResolveRow{"SlashInHost", kind("HTTPS", "h/x", 2), true, {}, CLISystemProxy::none()},
        ResolveRow{"PortZero", kind("HTTP", "h", 0), true, {}, CLISystemProxy::none()},
        ResolveRow{"Port65536", kind("HTTP", "h", 65536), true, {}, CLISystemProxy::none()},
        ResolveRow{"Port65535", kind("HTTP", "h", 65535), true, {"h:65535"}, proxied(httpVariables("http://h:65535"))},
        ResolveRow{"PortAsText", kind("HTTP", "h", "8080"), true, {}, CLISystemProxy::none()},
        ResolveRow{"EnableAsText", kind("HTTP", "h", 8080, "1"), true, {}, CLISystemProxy::none()},
        ResolveRow{"Ipv6Literal", kind("HTTP", "::1", 7890), true, {"::1:7890"}, proxied(httpVariables("http://[::1]:7890"))},
        ResolveRow{"Socks", kind("SOCKS", "127.0.0.1", 1080), true, {"127.0.0.1:1080"}, proxied(socksVariables("socks5://127.0.0.1:1080"))},
        ResolveRow{"Unreachable", kind("HTTPS", "s", 2), false, {"s:2"}, CLISystemProxy::direct()},
        ResolveRow{"OnlyTheFirstUsableKindIsTried", merged(kind("HTTP", "h", 1), kind("HTTPS", "s", 2)), false, {"s:2"},
                   CLISystemProxy::direct()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CLISystemProxy, DirectAndNoneValues)
{
    // The value * tells common clients to use no proxy for any host, so direct() overrides proxy
    // variables, while none() adds no variables at all.
    EXPECT_EQ(CLISystemProxy::direct().environment, (ChildEnvironment{{"NO_PROXY", "*"}, {"no_proxy", "*"}}));
    EXPECT_TRUE(CLISystemProxy::direct().bypassSystemProxy);
    EXPECT_TRUE(CLISystemProxy::none().environment.isEmpty());
    EXPECT_TRUE(CLISystemProxy::none().bypassSystemProxy);
}

// A route probe whose two sides answer after the given delays (negative: never).
struct RouteScript {
    int directMs = -1;
    int proxyMs = -1;
    // Zero after a call to resolve() proves that no route was tried.
    int calls = 0;
    int cancelled = 0;
};

// The arguments are taken by value because they are copied into the coroutine frame and must
// outlive the sleep below.
QCoro::Task<bool> scriptedRoute(std::shared_ptr<RouteScript> script, bool throughProxy, CancellationToken cancellation)
{
    // Counted before the first suspension, so a request that is cancelled later is included.
    ++script->calls;
    const int delay = throughProxy ? script->proxyMs : script->directMs;
    try {
        // A negative delay sleeps for 0 ms and then returns false, so that side fails at once
        // instead of hanging the race.
        co_await async::sleep(std::chrono::milliseconds(delay < 0 ? 0 : delay), cancellation);
    } catch (const Cancelled&) {
        ++script->cancelled;
        // Passed on so that the caller sees a cancellation and not an answer of false.
        throw;
    }
    co_return delay >= 0;
}

CLISystemProxy::RouteProbe routeOf(const std::shared_ptr<RouteScript>& script)
{
    return [script](QUrl, bool throughProxy, CancellationToken cancellation) { return scriptedRoute(script, throughProxy, std::move(cancellation)); };
}

// The proxy is the same in each call and its TCP probe succeeds, so only the target host separates
// one race from another. Reusing a host name would return the earlier result.
CLISystemProxy raced(const QString& targetHost, const std::shared_ptr<RouteScript>& script, bool prefer = false)
{
    auto recorder = std::make_shared<TcpRecorder>();
    return async::runBlocking(CLISystemProxy::resolve(kind("HTTP", "race.proxy", 3128), QUrl("https://" + targetHost + "/v1"), prefer,
                                                      probeOf(recorder), routeOf(script)));
}

TEST(CLISystemProxy, RaceOfDirectAgainstProxy)
{
    // Direct answers after 0 ms while the proxy side still sleeps for its 80 ms, so exactly one
    // side is left to cancel.
    auto directFirst = std::make_shared<RouteScript>(RouteScript{0, 80});
    EXPECT_EQ(raced("direct-first.example", directFirst), CLISystemProxy::direct());
    EXPECT_EQ(directFirst->cancelled, 1) << "the losing request is cancelled";

    // Direct fails at once, but a failure must not end the race: the proxy's success after 10 ms
    // still wins.
    auto proxyFirst = std::make_shared<RouteScript>(RouteScript{-1, 10});
    EXPECT_EQ(raced("proxy-first.example", proxyFirst), proxied(httpVariables("http://race.proxy:3128")));

    // If both sides fail, the result is direct and not none().
    auto neither = std::make_shared<RouteScript>(RouteScript{-1, -1});
    EXPECT_EQ(raced("neither.example", neither), CLISystemProxy::direct());

    // Within 60 s the same proxy and target host reuse the first race.
    auto again = std::make_shared<RouteScript>(RouteScript{0, -1});
    // This script would let direct win if it were asked, so getting the proxy shows that the
    // stored result was used.
    EXPECT_EQ(raced("proxy-first.example", again), proxied(httpVariables("http://race.proxy:3128")));
    EXPECT_EQ(again->calls, 0);

    // A preferred proxy is used without any request.
    auto preferred = std::make_shared<RouteScript>(RouteScript{0, -1});
    // Here too the script favours direct, so the proxy can only come from the preference.
    EXPECT_EQ(raced("preferred.example", preferred, true), proxied(httpVariables("http://race.proxy:3128")));
    EXPECT_EQ(preferred->calls, 0);
}

// Listening without a port number lets the system pick a free one. The server closes on return, so
// the port is merely free at that moment and is not reserved.
quint16 closedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

TEST(ProxyProbeCache, ReachabilityIsProbedOnceAndKeptFifteenSeconds)
{
    ManualClock clock;
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    int accepted = 0;
    // Counts the connections that reach the listener, which is the number of real probes.
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
        while (auto* socket = proxy.nextPendingConnection()) {
            ++accepted;
            // The socket is a child of the server, so without this it would stay until the server
            // is destroyed.
            socket->deleteLater();
        }
    });
    const QVariantMap settings = kind("HTTP", "127.0.0.1", proxy.serverPort());
    const auto expected = proxied(httpVariables("http://127.0.0.1:" + QString::number(proxy.serverPort())));
    // No probe is passed in, so this connects for real and goes through the cache.
    EXPECT_EQ(async::runBlocking(CLISystemProxy::resolve(settings, std::nullopt, false)), expected);
    EXPECT_EQ(async::runBlocking(CLISystemProxy::resolve(settings, std::nullopt, false)), expected);
    // Connections are accepted in the event loop, so pending events must run before the count is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(accepted, 1);

    // From here on a new probe would fail, which makes a cached answer distinguishable from a
    // fresh one.
    proxy.close();
    clock.advance(ProxyProbeCache::kReachabilityLifetimeMs - 1);
    EXPECT_EQ(async::runBlocking(CLISystemProxy::resolve(settings, std::nullopt, false)), expected) << "still cached";
    // The entry is valid while its age is below the lifetime. At exactly the lifetime the endpoint
    // is probed again and found closed.
    clock.advance(1);
    EXPECT_EQ(async::runBlocking(CLISystemProxy::resolve(settings, std::nullopt, false)), CLISystemProxy::direct());
}

TEST(ProxyProbeCache, ClosedPortGivesDirect)
{
    const quint16 port = closedLoopbackPort();
    // The last argument prefers the proxy, but a preference does not replace the reachability
    // check.
    EXPECT_EQ(async::runBlocking(CLISystemProxy::resolve(kind("SOCKS", "127.0.0.1", port), std::nullopt, true)), CLISystemProxy::direct());
}

// tinyproxy on a random loopback port, in its own process group.
class Tinyproxy : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/tinyproxy")))
            GTEST_SKIP() << "tinyproxy is not installed";
        port = closedLoopbackPort();
        const QString config = dir.filePath(QStringLiteral("tinyproxy.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 10\nAllow 127.0.0.1\nMaxClients 20\n").arg(port).toUtf8());
        // Closing flushes the text to disk, which must happen before the process reads it.
        file.close();
        // With -d tinyproxy stays in the foreground, so the started process is the proxy itself
        // and isRunning() below tells its state.
        process.start({QStringLiteral("/usr/bin/tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config}, dir.path(), std::nullopt});
        QElapsedTimer timer;
        timer.start();
        // The process needs time before it listens, so connecting is repeated until it succeeds,
        // the process ends or 20 seconds have passed.
        while (!async::runBlocking(ProxyProbeCache::connectWithin(QStringLiteral("127.0.0.1"), port, 500))) {
            ASSERT_LT(timer.elapsed(), 20000) << "tinyproxy did not start listening";
            ASSERT_TRUE(process.isRunning()) << "tinyproxy ended";
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }

    // Entered as the HTTPS kind. The Via check in the request test shows whether it is used for
    // the URLs of the target.
    QVariantMap through() const { return kind("HTTPS", "127.0.0.1", port); }

    // Declared before process and therefore destroyed after it, so the directory with the
    // configuration outlasts the process object.
    QTemporaryDir dir;
    quint16 port = 0;
    ChildProcess process;
    FakeModelServer target;
};

TEST_F(Tinyproxy, RequestGoesThroughTheProxyAndDoesNotFollowRedirects)
{
    target.route("/moved", FakeResponse::text("", 302).header("Location", "/elsewhere"));
    // Any HTTP answer counts as success, even a 302, because only the route is being tested.
    EXPECT_TRUE(async::runBlocking(CLISystemProxy::request(QUrl(target.baseUrl() + "/moved"), through())));
    // Following the redirect would add a second request for /elsewhere. The assertion also guards
    // the calls to first() below.
    ASSERT_EQ(target.requests().size(), 1);
    EXPECT_EQ(target.requests().first().method, QByteArray("HEAD"));
    // A proxy adds Via when it forwards a request, so the header tells the two routes apart.
    EXPECT_FALSE(target.requests().first().header("via").isEmpty()) << "the request did not pass the proxy";

    // Empty settings mean a direct request to the same path, which must arrive without Via.
    EXPECT_TRUE(async::runBlocking(CLISystemProxy::request(QUrl(target.baseUrl() + "/moved"), {})));
    EXPECT_TRUE(target.requests().last().header("via").isEmpty());

    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/").arg(closedLoopbackPort()));
    EXPECT_FALSE(async::runBlocking(CLISystemProxy::request(closed, {})));
}

TEST_F(Tinyproxy, ProxyWinsWhereOnlyItAnswers)
{
    // The direct request cannot resolve the name; the proxy answers with its own error page.
    const QVariantMap settings = kind("HTTP", "127.0.0.1", port);
    // Names under .invalid are reserved and never resolve, so the direct side must fail.
    const CLISystemProxy result = async::runBlocking(CLISystemProxy::resolve(settings, QUrl("http://unresolvable-host.invalid/"), false));
    EXPECT_EQ(result, proxied(httpVariables("http://127.0.0.1:" + QString::number(port))));
}

// Desktop settings readers.

class DesktopSettings : public testing::Test {
protected:
    // GIO chooses its settings backend once, so this must be set before the first GSettings object
    // exists. The memory backend keeps the writes out of the user's real settings.
    static void SetUpTestSuite() { qputenv("GSETTINGS_BACKEND", "memory"); }

    // Must be asked before g_settings_new(), which aborts the process if the schema is not
    // installed.
    static bool gnomeSchemaInstalled()
    {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        // The default source may be null and is not owned here, but a schema that was found is, so
        // only the schema is released. TRUE also searches the parent sources.
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
        if (schema)
            g_settings_schema_unref(schema);
        return schema != nullptr;
    }

    // A null child changes the mode only. Values set for other children stay, so repeated calls
    // build up a configuration.
    static void setGnome(const char* mode, const char* child, const char* host, int port)
    {
        GSettings* proxy = g_settings_new("org.gnome.system.proxy");
        g_settings_set_string(proxy, "mode", mode);
        if (child) {
            GSettings* part = g_settings_get_child(proxy, child);
            g_settings_set_string(part, "host", host);
            g_settings_set_int(part, "port", port);
            g_object_unref(part);
        }
        g_object_unref(proxy);
    }

    TempHome home;
};

TEST_F(DesktopSettings, GnomeManualProxyThroughGSettings)
{
    if (!gnomeSchemaInstalled())
        GTEST_SKIP() << "org.gnome.system.proxy is not installed";
    setGnome("manual", "https", "proxy.lan", 3128);
    setGnome("manual", "socks", "127.0.0.1", 1080);
    // The http child was never given a host, so no HTTP keys may appear.
    EXPECT_EQ(systemproxy::fromGnome(), merged(kind("HTTPS", "proxy.lan", 3128), kind("SOCKS", "127.0.0.1", 1080)));

    // The variable is a colon-separated list, and GNOME has to be recognised as one of its
    // entries.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    EXPECT_EQ(systemproxy::current(), systemproxy::fromGnome());

    // The hosts are still stored, but mode none must hide them.
    setGnome("none", nullptr, nullptr, 0);
    EXPECT_TRUE(systemproxy::fromGnome().isEmpty());
    qunsetenv("XDG_CURRENT_DESKTOP");
    setGnome("auto", nullptr, nullptr, 0);
}

TEST_F(DesktopSettings, KdeSettingsFile)
{
    struct Row {
        const char* name;
        const char* file;
        QVariantMap expected;
    };
    // Only the row with ProxyType=4 may use this value. The others prove that it does not leak
    // into file settings.
    const ChildEnvironment environment{{"https_proxy", "http://env.proxy:8888"}};
    // The port may follow a space or a colon, an empty value gives no kind, and a suffix such as
    // [$e] is not part of the key. ProxyType=0 in the group [Other] must not switch off the
    // ProxyType=1 of [Proxy Settings].
    const Row rows[] = {
        {"SpaceSeparatedPort", "[Proxy Settings]\nProxyType=1\nhttpProxy=http://kde.proxy 8080\nhttpsProxy=\n", kind("HTTP", "kde.proxy", 8080)},
        {"ColonPortAndSocks", "[Other]\nProxyType=0\n[Proxy Settings]\nProxyType=1\nhttpsProxy[$e]=http://s.proxy:3128\nsocksProxy=socks://127.0.0.1:1080\n",
         merged(kind("HTTPS", "s.proxy", 3128), kind("SOCKS", "127.0.0.1", 1080))},
        {"NoProxy", "[Proxy Settings]\nProxyType=0\nhttpProxy=http://kde.proxy 8080\n", {}},
        {"FromEnvironment", "[Proxy Settings]\nProxyType=4\n", kind("HTTPS", "env.proxy", 8888)},
        {"MissingFile", nullptr, {}},
    };
    for (const Row& row : rows) {
        // A null file means that nothing is written, so the path points to a file that does not
        // exist.
        const QString path = row.file ? home.writeFile(QStringLiteral("kioslaverc"), row.file) : home.path() + QStringLiteral("/absent");
        EXPECT_EQ(systemproxy::fromKde(path, environment), row.expected) << row.name;
    }

    // This is the place where current() looks when the desktop is KDE, in contrast to the explicit
    // path used above.
    home.writeFile(QStringLiteral(".config/kioslaverc"), "[Proxy Settings]\nProxyType=1\nhttpProxy=http://kde.proxy 8080\n");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_EQ(systemproxy::current(), kind("HTTP", "kde.proxy", 8080));
    qunsetenv("XDG_CURRENT_DESKTOP");
}

TEST_F(DesktopSettings, EnvironmentVariables)
{
    struct Row {
        const char* name;
        ChildEnvironment environment;
        QVariantMap expected;
    };
    const Row rows[] = {
        {"LowerCaseFirst", {{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}}, kind("HTTPS", "a", 1)},
        {"UpperCase", {{"HTTP_PROXY", "http://user:pw@b:2/"}}, kind("HTTP", "b", 2)},
        {"BareHostDefaultPort", {{"http_proxy", "c"}}, kind("HTTP", "c", 1080)},
        {"SocksScheme", {{"all_proxy", "socks5h://127.0.0.1:7891"}}, kind("SOCKS", "127.0.0.1", 7891)},
        {"Ipv6", {{"https_proxy", "http://[::1]:7890"}}, kind("HTTPS", "::1", 7890)},
        {"Nothing", {{"no_proxy", "*"}}, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(systemproxy::fromEnvironment(row.environment), row.expected) << row.name;
}

}  // namespace
