/*
 * Runs the settings' connection test against a fake model server or a fake engine and checks the
 * status text it ends with. In the table-driven part, a row sets up the stored models and the
 * server's answers; the test then reads the recorded requests to see which model, key, tools and
 * message were sent. Two further tests cover an engine that throws something unusual, and a typed
 * key together with cancellation. Provider failures come back as a status, whereas cancellation
 * leaves the task as a Cancelled exception.
 */
#include "SettingsTestSupport.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "provider/ConnectionError.h"
#include "provider/ModelAPI.h"
#include "provider/OfficialEngineRunner.h"
#include "support/FakeModelServer.h"
#include "ui/settings/ConnectionTest.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// Wraps a message the way a chat completion returns it, as the single entry of choices.
QJsonObject reply(const QJsonObject& message)
{
    return QJsonObject{{"choices", QJsonArray{QJsonObject{{"finish_reason", "stop"}, {"message", message}}}}};
}

// The arguments are a string containing JSON, not a nested object, as the chat completions format
// has it.
QJsonObject toolCall(const QString& name)
{
    return QJsonObject{{"id", "call_1"}, {"type", "function"},
                       {"function", QJsonObject{{"name", name}, {"arguments", "{}"}}}};
}

struct OutcomeRow {
    const char* name;
    QStringList storedModels;  // models of the connection the drawer edits
    // A row with stored models leaves this empty, since the model to test is then already known.
    QList<FakeResponse> listing;  // answers to GET /v1/models (none: not asked)
    FakeResponse completion;
    QString expected;
    // Also decides how far the test body goes: if empty, it ends after checking that no completion
    // was requested.
    QString testedModel;  // empty: no turn is sent
    // GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
    friend void PrintTo(const OutcomeRow& row, std::ostream* out) { *out << row.name; }
};

class Outcome : public testing::TestWithParam<OutcomeRow> {};

TEST_P(Outcome, ReportsWhatTheProviderDid)
{
    const OutcomeRow& row = GetParam();
    FakeModelServer server;
    for (const FakeResponse& answer : row.listing)
        server.route("/v1/models", answer);
    server.route("/v1/chat/completions", row.completion);
    settingstest::Models models;
    const APIConnection stored =
        models.add(QStringLiteral("Relay"), server.baseUrl() + QStringLiteral("/v1"), row.storedModels, QStringLiteral("sk-stored"));

    connectiontest::Input input;
    input.connection = stored;
    input.configuration = stored;
    // The key is not part of the input here. It has to come from the stored connection, which the
    // authorization header confirms below.
    input.usesStoredKey = true;
    const QString status = async::runBlocking(connectiontest::run(input, &models.connections, CancellationToken()));
    EXPECT_EQ(status, row.expected);

    QList<RecordedRequest> turns;
    // Requests for the model list are recorded too, so only completions count as turns.
    for (const RecordedRequest& request : server.requests())
        if (request.path == "/v1/chat/completions")
            turns.append(request);
    if (row.testedModel.isEmpty()) {
        EXPECT_TRUE(turns.isEmpty());
        return;
    }
    ASSERT_EQ(turns.size(), 1);
    const QJsonObject body = turns.first().json();
    EXPECT_EQ(body.value("model").toString(), row.testedModel);
    EXPECT_EQ(turns.first().header("authorization"), QByteArray("Bearer sk-stored"));
    EXPECT_EQ(body.value("tools").toArray(), connectiontest::tools());
    EXPECT_EQ(body.value("messages").toArray().last().toObject().value("content").toString(),
              QStringLiteral("Call check_connection now."));
}

// Lists zeta before alpha, while the row using it expects alpha to be tested, so the choice does
// not simply follow the listing order.
const QJsonObject listed{{"data", QJsonArray{QJsonObject{{"id", "zeta"}}, QJsonObject{{"id", "alpha"}}}}};

// ToolCalled passes although the wanted call is second, after "other". AnsweredWithoutTool calls
// "Check_Connection", which does not count, so tool names are compared with their case. The row
// names become part of the test names and therefore must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Rows, Outcome,
    testing::Values(
        OutcomeRow{"ToolCalled", {"first", "second"}, {},
                   FakeResponse::json(reply({{"role", "assistant"}, {"content", QJsonValue()},
                                             {"tool_calls", QJsonArray{toolCall("other"), toolCall("check_connection")}}})),
                   connectiontest::passed, "first"},
        OutcomeRow{"AnsweredWithoutTool", {}, {FakeResponse::json(listed)},
                   FakeResponse::json(reply({{"role", "assistant"}, {"content", "hello"},
                                             {"tool_calls", QJsonArray{toolCall("Check_Connection")}}})),
                   connectiontest::answeredWithoutTool, "alpha"},
        OutcomeRow{"Rejected", {"first"}, {}, FakeResponse::json(QJsonObject{{"error", "no"}}, 401),
                   ConnectionError::rejected(401).message(), "first"},
        OutcomeRow{"NoTestableModel", {}, {FakeResponse::json(QJsonObject{{"data", QJsonArray{}}})},
                   FakeResponse::json(QJsonObject{}), connectiontest::noModel, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An engine whose inspection ends with something other than a std::exception.
class FailingEngine : public OfficialEngineRunner {
public:
    QCoro::Task<QJsonObject> complete(OfficialCLIEngine, QString, QJsonArray, QJsonArray, ReasoningPreferences, TurnCallbacks,
                                      CancellationToken) override
    {
        co_return QJsonObject();
    }
    QCoro::Task<EngineInstallation> inspect(OfficialCLIEngine) override
    {
        // An int is not caught by a handler for std::exception, so only a catch-all can turn it
        // into a status.
        throw 42;
        // Never reached, but its co_return makes this function a coroutine. The exception is
        // therefore stored in the task and appears when that is awaited, not at the call.
        co_return EngineInstallation{};
    }
};

TEST(ConnectionTest, AFailureOfAnyKindEndsAsItsStatus)
{
    settingstest::Models models;
    // The runner is set globally, so it is reset before the result is checked, to keep it out of
    // later tests.
    ModelAPI::setOfficialEngineRunner(std::make_shared<FailingEngine>());
    APIConnection draft;
    draft.id = QUuid::createUuid();
    draft.baseURL = QStringLiteral("tamsel-cli://claude");
    const connectiontest::Input input{draft, draft, false, QString()};
    const QString status = async::runBlocking(connectiontest::run(input, &models.connections, CancellationToken()));
    ModelAPI::setOfficialEngineRunner(nullptr);
    EXPECT_EQ(status, QStringLiteral("未知错误。"));
}

TEST(ConnectionTest, TypedKeyIsTrimmedAndACancelledTestReportsNothing)
{
    FakeModelServer server;
    FakeResponse slow = FakeResponse::json(reply({{"role", "assistant"}, {"content", "late"}}));
    // Keeps the answer back long enough for the cancellation to arrive while the request is still
    // open.
    slow.delayMs = 300;
    server.route("/v1/chat/completions", slow);
    settingstest::Models models;
    APIConnection draft;
    draft.id = QUuid::createUuid();
    draft.baseURL = server.baseUrl() + QStringLiteral("/v1");
    draft.models = {QStringLiteral("m")};
    connectiontest::Input input{draft, draft, false, QStringLiteral("  sk-typed\n")};
    CancellationToken token;
    bool cancelled = false;
    // Input and token are taken by value, so the coroutine owns its copies. The two pointers refer
    // to locals of the test, which waits for the flag before it ends.
    auto probe = [](connectiontest::Input input, Connections* connections, CancellationToken token, bool* cancelled) -> QCoro::Task<> {
        try {
            co_await connectiontest::run(input, connections, token);
        } catch (const Cancelled&) {
            *cancelled = true;
        }
    };
    async::launch(probe(input, &models.connections, token, &cancelled));
    // Cancelling only after the request has arrived makes sure that a running test is interrupted,
    // not one that has yet to start.
    ASSERT_TRUE(settingstest::spinUntil([&] { return !server.requests().isEmpty(); }));
    EXPECT_EQ(server.requests().first().header("authorization"), QByteArray("Bearer sk-typed"));
    token.cancel();
    // The flag is set only by the Cancelled handler. A run that returned a status would leave it
    // false and the wait would fail.
    ASSERT_TRUE(settingstest::spinUntil([&] { return cancelled; }));
}

}  // namespace
