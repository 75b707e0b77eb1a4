#include "EngineHome.h"

#include "base/OneShotWait.h"
#include "engines/CodexAppServer.h"
#include "engines/EngineTable.h"
#include "engines/OfficialEngines.h"
#include "provider/ModelAPI.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QJsonArray offered(const QStringList& names)
{
    QJsonArray list;
    for (const QString& name : names)
        list.append(QJsonObject{{"type", "function"},
                                {"function", QJsonObject{{"name", name}, {"description", "d"}, {"parameters", QJsonObject{{"type", "object"}}}}}});
    return list;
}

bool processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

bool waitGone(qint64 pid)
{
    for (int i = 0; i < 100; ++i) {
        if (processGone(pid))
            return true;
        QThread::msleep(50);
    }
    return false;
}

struct Captured {
    QStringList texts;
    QStringList reasoning;
    QStringList narration;
    int preparing = 0;
    TurnCallbacks callbacks()
    {
        TurnCallbacks c;
        c.onText = [this](const QString& t) { texts << t; };
        c.onProgress = [this](const ReplyProgress& p) {
            if (const auto* r = std::get_if<ReplyProgress::Reasoning>(&p.value()))
                reasoning << r->text;
            else if (const auto* n = std::get_if<ReplyProgress::Narration>(&p.value()))
                narration << n->text;
            else
                ++preparing;
        };
        return c;
    }
};

class EngineTurn : public EngineHome {
protected:
    void SetUp() override
    {
        EngineHome::SetUp();
        CodexAppServer::shared().discardIdle();
    }
    void TearDown() override
    {
        CodexAppServer::shared().discardIdle();
        ModelAPI::setOfficialEngineRunner(nullptr);
        EngineHome::TearDown();
    }

    QCoro::Task<QJsonObject> turn(OfficialCLIEngine engine, TurnCallbacks callbacks, QJsonArray tools = {}, double timeout = 60,
                                  CancellationToken token = CancellationToken::none(), ReasoningPreferences preferences = {})
    {
        ModelAPI::setOfficialEngineRunner(std::make_shared<OfficialEngines>(locations, timeout));
        ModelTurn request;
        request.connection.id = QUuid::createUuid();
        request.connection.baseURL = officialengine::address(engine);
        request.model = "model-1";
        request.messages = QJsonArray{QJsonObject{{"role", "user"}, {"content", "Say hi"}}};
        request.tools = tools;
        request.preferences = preferences;
        return ModelAPI::complete(request, callbacks, token);
    }
};

}  // namespace

TEST_F(EngineTurn, EveryEngineAnswersThroughModelAPI)
{
    for (OfficialCLIEngine engine : officialengine::allCases()) {
        const QString name = enginetable::binaryName(engine);
        SCOPED_TRACE(name.toStdString());
        install(name);
        scenario("text");
        QFile::remove(path("launch.log"));
        Captured seen;
        const QJsonObject reply = async::runBlocking(turn(engine, seen.callbacks()));
        EXPECT_EQ(reply.value("content"), "Hello from " + name);
        ASSERT_FALSE(seen.texts.isEmpty());
        EXPECT_EQ(seen.texts.last(), "Hello from " + name);
        EXPECT_TRUE(reply.value("had_reasoning").toBool());
        EXPECT_FALSE(seen.reasoning.isEmpty());
        EXPECT_EQ(reply.value("did_fallback_effort"), false);
        EXPECT_TRUE(reply.contains("returned_model"));
        const QList<QJsonObject> launched = launches();
        ASSERT_EQ(launched.size(), 1);
        const QJsonObject env = launched[0].value("env").toObject();
        QStringList keys = env.keys();
        keys.removeAll("LC_CTYPE");  // set by the interpreter itself for its C locale
        keys.sort();
        QStringList expected{"HOME", "LANG", "NO_COLOR", "PATH", "TMPDIR"};
        if (engine == OfficialCLIEngine::muse)
            expected << "MUSE_NO_AUTO_UPDATE" << "XDG_CONFIG_HOME";
        expected.sort();
        EXPECT_EQ(keys.join(","), expected.join(","));
        EXPECT_TRUE(env.value("PATH").toString().startsWith(path(".local/bin") + ":" + path(".local/bin") + ":"));
        EXPECT_TRUE(launched[0].value("cwd").toString().contains("/TamselCLI-"));
        EXPECT_EQ(launched[0].value("cwdMode").toInt(), 0700);
        // The test route bypasses the system proxy: only codex is told so on its command line.
        const QJsonArray argv = launched[0].value("argv").toArray();
        const bool bypass = argv.size() >= 2 && argv[argv.size() - 1] == "features.system_proxy_fallback=false" && argv[argv.size() - 2] == "-c";
        EXPECT_EQ(bypass, engine == OfficialCLIEngine::codex);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
    }
}

TEST_F(EngineTurn, CodexNarrationAndStreamPrompt)
{
    install("codex");
    Captured seen;
    const QJsonObject reply = async::runBlocking(turn(OfficialCLIEngine::codex, seen.callbacks()));
    EXPECT_EQ(reply.value("content"), "Hello from codex");
    EXPECT_EQ(seen.narration, QStringList{"Looking"});
    EXPECT_EQ(reply.value("returned_model"), "model-1");

    install("claude");
    async::runBlocking(turn(OfficialCLIEngine::claude, {}));
    EXPECT_TRUE(read("stdin.log").contains("Act as Tamsel's text inference engine."));
    EXPECT_TRUE(read("stdin.log").contains("\"content\":\"Say hi\""));
}

TEST_F(EngineTurn, EnvelopeBecomesToolCalls)
{
    for (const char* name : {"claude", "codex"}) {
        install(name);
        scenario("envelope");
        Captured seen;
        const QJsonObject reply = async::runBlocking(
            turn(*officialengine::fromAddress(QString("tamsel-cli://") + name), seen.callbacks(), offered({"read_text_file", "list_files"})));
        const QJsonArray calls = reply.value("tool_calls").toArray();
        ASSERT_EQ(calls.size(), 2) << name;
        EXPECT_EQ(calls[1].toObject().value("function").toObject().value("name"), "list_files");
        EXPECT_EQ(calls[0].toObject().value("function").toObject().value("arguments"), "{\"path\":\"/tmp/a\"}");
        EXPECT_TRUE(seen.texts.isEmpty());
        EXPECT_GT(seen.preparing, 0);
    }
}

namespace {

struct BadRow {
    const char* name;
    const char* program;
    const char* scenario;
    QString message;
    double timeout = 60;
};

void PrintTo(const BadRow& row, std::ostream* os) { *os << row.name; }

class BadEngines : public EngineTurn, public testing::WithParamInterface<BadRow> {};

}  // namespace

TEST_P(BadEngines, EndTheTurnWithTheirMessage)
{
    const BadRow& row = GetParam();
    install(row.program);
    scenario(row.scenario);
    const auto engine = row.program == QString("agy") ? OfficialCLIEngine::antigravity
                                                       : *officialengine::fromAddress(QString("tamsel-cli://") + row.program);
    EXPECT_EQ(failureOf(turn(engine, {}, offered({"read_text_file"}), row.timeout)), row.message);
    EXPECT_TRUE(leftovers().isEmpty());
    for (const QJsonObject& launch : launches())
        EXPECT_TRUE(waitGone(launch.value("pid").toInteger())) << "engine left running";
}

INSTANTIATE_TEST_SUITE_P(
    Turns, BadEngines,
    testing::Values(BadRow{"codex_request", "codex", "request", "引擎请求了原生工具权限，已拒绝并停止。"},
                    BadRow{"kimi_request", "kimi", "request", "引擎请求了原生工具权限，已拒绝并停止。"},
                    BadRow{"muse_request", "muse", "request", "引擎请求了原生工具权限，已拒绝并停止。"},
                    BadRow{"codex_native_tool", "codex", "native", "OpenAI Codex 尝试执行原生工具，已停止。请通过 Tamsel 请求工具。"},
                    BadRow{"agy_native_tool", "agy", "native", "Antigravity 反重力 尝试执行原生工具，已停止。请通过 Tamsel 请求工具。"},
                    BadRow{"claude_native_tool", "claude", "native_tool", "接口返回的内容与 OpenAI 兼容格式不一致。"},
                    BadRow{"codex_error_with_token", "codex", "error1000", "OpenAI Codex 协议请求 2 失败。[敏感内容已隐藏]"},
                    BadRow{"claude_exit_0_without_end", "claude", "noend", "模型回复在传输中断开。"},
                    BadRow{"gemini_exit_3", "gemini", "exit3", "Gemini CLI 执行失败（退出码 3）。请检查官方登录、模型权限及 CLI 版本。"},
                    BadRow{"claude_hung", "claude", "hang", "本机引擎执行超时。", 1.5}),
    [](const testing::TestParamInfo<BadRow>& info) { return std::string(info.param.name); });

TEST_F(EngineTurn, RefusedBeforeAnyProgramStarts)
{
    ReasoningPreferences fast;
    fast.fastMode = true;
    EXPECT_EQ(failureOf(turn(OfficialCLIEngine::qwen, {}, {}, 60, CancellationToken::none(), fast)),
              "找不到 Qwen Code，请在「模型与连接」检查本机引擎。");
    install("qwen");
    EXPECT_EQ(failureOf(turn(OfficialCLIEngine::qwen, {}, {}, 60, CancellationToken::none(), fast)), "此 CLI 无法发送所选推理参数。");
    EXPECT_TRUE(launches().isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(EngineTurn, GrandchildGoesWithTheGroup)
{
    install("claude");
    scenario("grandchild");
    async::runBlocking(turn(OfficialCLIEngine::claude, {}));
    const qint64 grandchild = read("grandchild.pid").toLongLong();
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(waitGone(grandchild));
}

TEST_F(EngineTurn, CancellationStopsTheEngineAndRemovesTheFolder)
{
    install("claude");
    scenario("slow");
    CancellationToken token;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(path("started")))
            token.cancel();
    });
    poll.start(20);
    EXPECT_EQ(failureOf(turn(OfficialCLIEngine::claude, {}, {}, 60, token)), "cancelled");
    EXPECT_TRUE(leftovers().isEmpty());
    ASSERT_EQ(launches().size(), 1);
    EXPECT_TRUE(waitGone(launches()[0].value("pid").toInteger()));
}

TEST_F(EngineTurn, PauseHoldsTheEngineBack)
{
    install("claude");
    scenario("pause");
    auto gate = std::make_shared<OneShotWait<bool>>();
    int handled = 0;
    bool blockedWhilePaused = false;
    TurnCallbacks callbacks;
    callbacks.waitForResume = [gate, &handled]() -> QCoro::Task<> {
        if (++handled == 2)
            co_await gate->wait();
    };
    // Once the run is held at the second line, the engine gets a second to write the rest, which the full pipe stops.
    QElapsedTimer held;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (handled != 2 || gate->isSettled())
            return;
        if (!held.isValid())
            held.start();
        if (held.elapsed() < 1000)
            return;
        blockedWhilePaused = !QFile::exists(path("pause-done")) && handled == 2;
        gate->complete(true);
    });
    check.start(20);
    const QJsonObject reply = async::runBlocking(turn(OfficialCLIEngine::claude, callbacks));
    EXPECT_TRUE(blockedWhilePaused);
    EXPECT_EQ(reply.value("content"), "Hello from claude");
    EXPECT_GT(handled, 4000);
}

TEST_F(EngineTurn, PooledServerIsReusedUntilItsKeyChanges)
{
    locations.systemPaths = {"/nonexistent-folder"};
    const QString codex = install("codex");
    async::runBlocking(turn(OfficialCLIEngine::codex, {}));
    async::runBlocking(turn(OfficialCLIEngine::codex, {}));
    EXPECT_EQ(launches().size(), 1);
    EXPECT_EQ(read("stdin.log").count("\"initialize\""), 1);
    EXPECT_EQ(read("stdin.log").count("\"thread/start\""), 2);
    EXPECT_TRUE(launches()[0].value("cwd").toString().contains("/TamselServer-"));
    EXPECT_TRUE(CodexAppServer::shared().hasIdle());

    // A new modification time of the program.
    QFile file(codex);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    file.close();
    async::runBlocking(turn(OfficialCLIEngine::codex, {}));
    EXPECT_EQ(launches().size(), 2);
    EXPECT_TRUE(waitGone(launches()[0].value("pid").toInteger()));

    // Another home.
    QTemporaryDir otherHome(home() + "/other-XXXXXX");
    const EngineLocations first = locations;
    locations.home = otherHome.path();
    QDir().mkpath(otherHome.filePath(".local/bin"));
    ASSERT_TRUE(QFile::copy(codex, otherHome.filePath(".local/bin/codex")));
    async::runBlocking(turn(OfficialCLIEngine::codex, {}));
    EXPECT_EQ(launches().size(), 2);  // logged in the other home
    EXPECT_TRUE(waitGone(launches()[1].value("pid").toInteger()));
    locations = first;
    async::runBlocking(turn(OfficialCLIEngine::codex, {}));
    EXPECT_EQ(launches().size(), 3);
    QFile::remove(path("launch.log"));

    // Another proxy route.
    locations.proxy = []() -> QCoro::Task<CLISystemProxy> { co_return CLISystemProxy::direct(); };
    async::runBlocking(turn(OfficialCLIEngine::codex, {}));
    ASSERT_EQ(launches().size(), 1);
    EXPECT_TRUE(launches()[0].value("env").toObject().contains("NO_PROXY"));

    // 600 seconds idle.
    {
        ManualClock clock;
        async::runBlocking(turn(OfficialCLIEngine::codex, {}));
        EXPECT_EQ(launches().size(), 1);
        ASSERT_TRUE(CodexAppServer::shared().hasIdle());
        clock.advance(599'999);
        EXPECT_TRUE(CodexAppServer::shared().hasIdle());
        clock.advance(1);
        EXPECT_FALSE(CodexAppServer::shared().hasIdle());
        EXPECT_TRUE(waitGone(launches().last().value("pid").toInteger()));
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(EngineTurn, TwoCodexTurnsAtOnce)
{
    locations.systemPaths = {"/nonexistent-folder"};
    install("codex");
    std::optional<QJsonObject> first, second;
    auto both = [&]() -> QCoro::Task<> {
        auto a = [&]() -> QCoro::Task<> { first = co_await turn(OfficialCLIEngine::codex, {}); };
        auto b = [&]() -> QCoro::Task<> { second = co_await turn(OfficialCLIEngine::codex, {}); };
        auto ta = a();
        auto tb = b();
        co_await ta;
        co_await tb;
    };
    async::runBlocking(both());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->value("content"), "Hello from codex");
    EXPECT_EQ(second->value("content"), "Hello from codex");
    const QList<QJsonObject> launched = launches();
    ASSERT_EQ(launched.size(), 2);
    QStringList folders{launched[0].value("cwd").toString().section('/', -1).section('-', 0, 0),
                        launched[1].value("cwd").toString().section('/', -1).section('-', 0, 0)};
    folders.sort();
    EXPECT_EQ(folders, (QStringList{"TamselCLI", "TamselServer"}));
    EXPECT_FALSE(CodexAppServer::shared().busy());
}

TEST_F(EngineTurn, CancelledTurnStopsThePooledServer)
{
    locations.systemPaths = {"/nonexistent-folder"};
    install("codex");
    async::runBlocking(turn(OfficialCLIEngine::codex, {}));
    ASSERT_TRUE(CodexAppServer::shared().hasIdle());
    CancellationToken token;
    TurnCallbacks callbacks;
    callbacks.onProgress = [&](const ReplyProgress&) { token.cancel(); };
    EXPECT_EQ(failureOf(turn(OfficialCLIEngine::codex, callbacks, {}, 60, token)), "cancelled");
    EXPECT_FALSE(CodexAppServer::shared().busy());
    EXPECT_FALSE(CodexAppServer::shared().hasIdle());
    EXPECT_TRUE(waitGone(launches()[0].value("pid").toInteger()));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(EngineTurn, AgentOnTheProtocolSDKAnswersAsKimi)
{
    const QString dir = QStringLiteral(TAMSEL_ACP_AGENT_DIR);
    if (!QFile::exists("/usr/bin/node"))
        GTEST_SKIP() << "node is not installed; the test against the npm ACP agent is skipped";
    if (!QFile::exists(dir + "/installed.stamp"))
        GTEST_SKIP() << "the npm ACP agent is not installed in " << dir.toStdString() << " (npm missing or offline)";
    ASSERT_TRUE(QFile::link(dir + "/agent.mjs", path(".local/bin/kimi")));
    Captured seen;
    const QJsonObject reply = async::runBlocking(turn(OfficialCLIEngine::kimi, seen.callbacks()));
    EXPECT_EQ(reply.value("content"), "Hi from the SDK agent");
    EXPECT_EQ(seen.reasoning, QStringList{"Considering"});
    EXPECT_EQ(reply.value("returned_model"), "model-1");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(EngineTurn, InvocationRewritesTheCommandButNotTheSearchPath)
{
    const QString program = install("claude");
    QStringList asked;
    locations.invocation = [&asked](const QString& executable, const QStringList& arguments) {
        asked = QStringList{executable} + arguments;
        return EngineLocations::Command{"/usr/bin/python3", QStringList{executable} + arguments};
    };
    const QJsonObject reply = async::runBlocking(turn(OfficialCLIEngine::claude, {}));
    EXPECT_EQ(reply.value("content"), "Hello from claude");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first(), program);
    ASSERT_EQ(launches().size(), 1);
    EXPECT_TRUE(launches()[0].value("env").toObject().value("PATH").toString().startsWith(path(".local/bin") + ":"));
}
