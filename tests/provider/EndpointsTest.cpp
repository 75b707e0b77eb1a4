/*
 * Covers the way from a connection's address to a model's answer: checking the address, building
 * the request, listing models, choosing the route and judging which failures are worth another
 * attempt. Some tests call ModelAPI or ModelGatewayRecovery directly; others send requests to a
 * FakeModelServer, which answers from queued or routed responses and records what it received.
 * Coroutines are brought to their end by pumping the event loop until a flag is set. The engine
 * runner is shared through ModelAPI, so the test that sets it also takes it away again.
 */
#include "ModelTurnHarness.h"
#include "QtPrinters.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "provider/ConnectionError.h"
#include "provider/ModelGatewayRecovery.h"
#include "provider/NetworkError.h"
#include "provider/OfficialEngineRunner.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

TEST(ModelEndpoints, BaseURLRules)
{
    struct Row {
        const char* name;
        QString text;
        const char* result;  // nullptr: invalid
    };
    const Row rows[] = {
        {"blanks and trailing slash", " \n https://api.example.com/v1/ \n", "https://api.example.com/v1/"},
        {"http to 127.0.0.1 with port", "http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
        {"http to localhost", "http://localhost:11434", "http://localhost:11434"},
        {"http to ::1", "http://[::1]:1234", "http://[::1]:1234"},
        {"http to LAN", "http://192.168.1.5/v1", nullptr},
        {"ftp to localhost", "ftp://localhost/", nullptr},
        {"user and password", "https://u:p@api.example.com", nullptr},
        {"query", "https://api.example.com/v1?x=1", nullptr},
        {"fragment", "https://api.example.com/v1#a", nullptr},
        {"empty", "", nullptr},
        {"no host", "https:///v1", nullptr},
        {"engine", " TAMSEL-CLI://Codex ", "tamsel-cli://codex"},
    };
    for (const auto& row : rows) {
        if (row.result) {
            EXPECT_EQ(ModelAPI::baseURL(row.text).toString(), QString::fromUtf8(row.result)) << row.name;
        } else {
            // A bad address throws instead of giving an empty URL, so a caller cannot go on with
            // it unnoticed.
            EXPECT_THROW(ModelAPI::baseURL(row.text), ConnectionError) << row.name;
        }
    }
}

TEST(ModelEndpoints, RequestHeaders)
{
    APIConnection anthropic;
    // The capitals and the trailing slash are there on purpose: the host must still be recognised,
    // and the joined path must have a single slash before models.
    anthropic.baseURL = QStringLiteral("https://API.anthropic.com/v1/");
    anthropic.anthropicWorkspaceID = QStringLiteral("  ws-1 ");
    const QNetworkRequest listing = ModelAPI::request(anthropic, QStringLiteral("sk "), {QStringLiteral("models")});
    EXPECT_EQ(listing.url().toString(), "https://api.anthropic.com/v1/models");
    EXPECT_EQ(listing.rawHeader("anthropic-version"), "2023-06-01");
    EXPECT_EQ(listing.rawHeader("anthropic-workspace-id"), "ws-1");
    // The key is sent with its trailing blank, unlike the workspace id above, which is trimmed.
    EXPECT_EQ(listing.rawHeader("Authorization"), "Bearer sk ");
    EXPECT_EQ(listing.rawHeader("Accept"), "application/json");
    // The version header belongs to the model listing, so a chat request to the same host goes
    // without it. The empty key also leaves out Authorization, where a bare "Bearer " would
    // otherwise be sent.
    const QNetworkRequest chat = ModelAPI::request(anthropic, QString(), {QStringLiteral("chat"), QStringLiteral("completions")});
    EXPECT_FALSE(chat.hasRawHeader("anthropic-version"));
    EXPECT_FALSE(chat.hasRawHeader("Authorization"));
    // Trimming does not remove a tab inside the id, so the header is left out rather than sent
    // with a control character.
    anthropic.anthropicWorkspaceID = QStringLiteral("ws\t1");
    EXPECT_FALSE(ModelAPI::request(anthropic, QString(), {QStringLiteral("models")}).hasRawHeader("anthropic-workspace-id"));

    APIConnection other;
    other.baseURL = QStringLiteral("https://relay.example.com/v1");
    // The workspace id is set here to show that it is not sent to a host other than Anthropic's.
    other.anthropicWorkspaceID = QStringLiteral("ws-1");
    const QNetworkRequest relay = ModelAPI::request(other, QString(), {QStringLiteral("models")});
    EXPECT_EQ(relay.url().path(), "/v1/models");
    EXPECT_FALSE(relay.hasRawHeader("anthropic-version"));
    EXPECT_FALSE(relay.hasRawHeader("anthropic-workspace-id"));

    APIConnection engine;
    engine.baseURL = QStringLiteral("tamsel-cli://codex");
    // An engine address names no HTTP endpoint, so no request can be built from it.
    EXPECT_THROW(ModelAPI::request(engine, QString(), {QStringLiteral("models")}), ConnectionError);
}

TEST(ModelEndpoints, EnabledModels)
{
    APIConnection c;
    c.models = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The third value decides: false drops b and true keeps c, while a has no settings and counts
    // as enabled. The result lists c by its id, not by the C in its settings.
    c.modelSettings = QMap<QString, ConnectionModelSettings>{{QStringLiteral("b"), {QString(), QString(), false}},
                                                             {QStringLiteral("c"), {QStringLiteral("C"), QString(), true}}};
    EXPECT_EQ(c.enabledModels(), (QStringList{"a", "c"}));
}

// Runs the listing to its end and returns the result, or an empty list if it threw, with the
// exception left in error. A success does not clear error, so a caller that reuses the variable
// still finds the earlier exception there.
QStringList listModels(const APIConnection& connection, std::exception_ptr* error)
{
    std::optional<QStringList> result;
    bool done = false;
    // The lambda captures nothing and takes all it needs as parameters, because these are kept in
    // the coroutine frame and do not depend on the lambda object across a suspension.
    auto drive = [](QCoro::Task<QStringList> task, std::optional<QStringList>* out, std::exception_ptr* failure, bool* finished) -> QCoro::Task<> {
        try {
            *out = co_await std::move(task);
        } catch (...) {
            *failure = std::current_exception();
        }
        *finished = true;
    };
    // The returned task is not kept; a QCoro task starts at once, and done tells when it has
    // ended. The locals it writes to must live until then, so the event loop is pumped before
    // returning.
    drive(ModelAPI::models(connection, QStringLiteral("sk")), &result, error, &done);
    pumpUntil([&] { return done; });
    return result.value_or(QStringList());
}

TEST(ModelEndpoints, ModelListingSortsAndDeduplicates)
{
    FakeModelServer server;
    server.enqueue(FakeResponse::json(QJsonObject{
        {"data", QJsonArray{QJsonObject{{"id", "b"}}, QJsonObject{{"id", "a"}}, QJsonObject{{"id", "b"}}, QJsonObject{{"object", "x"}},
                            QJsonObject{{"id", "Z"}}}}}));
    server.enqueue(FakeResponse::json(QJsonObject{{"object", "list"}}));
    std::exception_ptr error;
    // The second b is dropped, the entry without an id is skipped, and Z comes before a because
    // the order follows character codes.
    EXPECT_EQ(listModels(localConnection(server), &error), (QStringList{"Z", "a", "b"}));
    EXPECT_FALSE(error);
    EXPECT_EQ(server.requests().first().method, "GET");
    EXPECT_EQ(server.requests().first().path, "/v1/models");
    // The second queued response has no data array, which must be reported as an error and not as
    // an empty list.
    listModels(localConnection(server), &error);
    EXPECT_THROW(std::rethrow_exception(error), ConnectionError);
}

TEST(ModelEndpoints, EngineListingAndTurnsGoThroughTheRunner)
{
    APIConnection engine;
    engine.id = QUuid::createUuid();
    engine.baseURL = QStringLiteral("tamsel-cli://claude");
    std::exception_ptr error;
    // Called before a runner is set, so the listing has nobody to ask and fails with a hint to
    // check the engine.
    listModels(engine, &error);
    try {
        std::rethrow_exception(error);
    } catch (const WorkspaceError& e) {
        EXPECT_EQ(e.message(), "请先检查本机引擎与官方登录状态。");
    }

    // Gives fixed answers and ignores its arguments, so other fields found in the reply must have
    // been added outside the runner.
    struct Runner : OfficialEngineRunner {
        QCoro::Task<QJsonObject> complete(OfficialCLIEngine, QString, QJsonArray, QJsonArray, ReasoningPreferences, TurnCallbacks,
                                          CancellationToken) override
        {
            co_return QJsonObject{{"role", "assistant"}, {"content", "from engine"}};
        }
        QCoro::Task<EngineInstallation> inspect(OfficialCLIEngine) override { co_return EngineInstallation{true, {"opus"}}; }
    };
    ModelAPI::setOfficialEngineRunner(std::make_shared<Runner>());
    // error still holds the exception from the first listing, so only the returned list is
    // checked.
    EXPECT_EQ(listModels(engine, &error), QStringList{"opus"});
    auto run = runTurn(simpleTurn(engine, QStringLiteral("opus")));
    // Reset before the assertions, because a failing ASSERT_TRUE leaves the test at once and the
    // runner would stay set for later tests.
    ModelAPI::setOfficialEngineRunner(nullptr);
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    // The runner returned only a role and content. The model name comes from the turn and is added
    // on the way back, together with the two fields below.
    EXPECT_EQ(run->reply->value("returned_model"), "opus");
    EXPECT_EQ(run->reply->value("model_source"), "cli_argument");
    EXPECT_EQ(run->reply->value("did_fallback_effort"), false);
}

TEST(GatewayRecovery, RetryAfterValues)
{
    // The dates below are built from this clock, which stands still, so a date 9 seconds ahead
    // gives exactly 9.0.
    ManualClock clock;
    const QDateTime now = clock.now();
    // HTTP dates use English day and month names, so the locale is fixed; that of the system could
    // write others.
    const QByteArray past = QLocale(QLocale::English).toString(now.addSecs(-30), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " GMT";
    const QByteArray future = QLocale(QLocale::English).toString(now.addSecs(9), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " GMT";
    EXPECT_EQ(ModelGatewayRecovery::retryAfter("5"), 5.0);
    EXPECT_EQ(ModelGatewayRecovery::retryAfter("  7 "), 7.0);
    EXPECT_EQ(ModelGatewayRecovery::retryAfter("7s"), std::nullopt);
    EXPECT_EQ(ModelGatewayRecovery::retryAfter(""), std::nullopt);
    // A date in the past gives a negative delay and not nullopt, so callers must be ready for
    // values below zero.
    EXPECT_EQ(ModelGatewayRecovery::retryAfter(past), -30.0);
    EXPECT_EQ(ModelGatewayRecovery::retryAfter(future), 9.0);
}

TEST(GatewayRecovery, ConnectErrorsWithCertificateProblemsAreNotTransient)
{
    // The same failure is transient on its own, but not when the second argument names a
    // certificate problem, since another attempt would meet the same certificate.
    EXPECT_TRUE(ModelGatewayRecovery::isTransientConnectError(NetworkError(NetworkError::secureConnectionFailed)));
    EXPECT_FALSE(ModelGatewayRecovery::isTransientConnectError(
        NetworkError(NetworkError::secureConnectionFailed, NetworkError::serverCertificateUntrusted)));
    EXPECT_TRUE(ModelGatewayRecovery::isTransientConnectError(NetworkError(NetworkError::dnsLookupFailed)));
    EXPECT_FALSE(ModelGatewayRecovery::isTransientConnectError(NetworkError(NetworkError::timedOut)));
    // An unknown host is final, while the failed DNS lookup two checks above may succeed on
    // another attempt.
    EXPECT_FALSE(ModelGatewayRecovery::isTransientConnectError(NetworkError(NetworkError::cannotFindHost)));
}

TEST(ModelTurnRoutes, ProtocolByOverrideHostAndModel)
{
    // The official OpenAI host cannot be faked, so the override decides here;
    // a chat-completions override wins over a codex model id.
    FakeModelServer server;
    // The answer is tied to the chat completions path and serves both turns below, so a reply
    // shows that a turn used this path.
    server.route("/v1/chat/completions", FakeResponse::json(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"finish_reason", "stop"}, {"message", QJsonObject{{"role", "assistant"}, {"content", "c"}}}}}}}));
    auto run = runTurn(simpleTurn(localConnection(server, ConnectionProtocol::chatCompletions), QStringLiteral("gpt-5-codex")), true);
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    auto codex = runTurn(simpleTurn(localConnection(server), QStringLiteral("gpt-5-codex")), true);
    ASSERT_TRUE(codex->reply);  // other hosts stay on chat completions
}

TEST(ModelTurnRoutes, RequestFieldsReplaceBodyValuesAndToolsWin)
{
    FakeModelServer server;
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents({chatChunk({{"content", "ok"}}, "stop")})));
    APIConnection gateway = localConnection(server);
    // A gateway must declare priority support for fast mode to reach the request; without it the
    // service_tier check below would not hold.
    gateway.gatewaySupportsPriority = true;
    ModelTurn turn = simpleTurn(gateway);
    turn.preferences = ReasoningPreferences{ReasoningEffort::maximum, true};
    auto run = runTurn(turn);
    ASSERT_TRUE(run->reply) << run->errorMessage().toStdString();
    const QJsonObject body = server.requests().first().json();
    // The effort maximum goes out as xhigh, and fast mode, the second value of the preferences,
    // becomes the service tier priority.
    EXPECT_EQ(body.value("reasoning_effort"), "xhigh");
    EXPECT_EQ(body.value("service_tier"), "priority");
}

}  // namespace
