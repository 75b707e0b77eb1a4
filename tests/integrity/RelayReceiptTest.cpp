/*
 * Checks how an execution receipt judges what a relay reported about the model it served. Each row
 * queues replies on a fake server, runs one completion against it, and collects the receipt built
 * in the audit callback. The receipt's status, model names, effort fallback and engine kind are
 * then compared with the row. Every row runs twice, with a streamed reply and with a whole one.
 */
#include "FakeRelay.h"

#include "base/Async.h"
#include "integrity/ExecutionIntegrityReceipt.h"
#include "provider/ModelAPI.h"
#include "provider/ModelChoice.h"
#include "support/EventPump.h"

#include <gtest/gtest.h>

namespace {

using Status = ExecutionIntegrityReceipt::Status;

struct Behaviour {
    const char* name;
    QString requested;
    std::optional<QString> served;
    bool refusesEffort;
    Status expected;
};

// GoogleTest finds this by argument lookup; without it a failing row would be printed as raw
// bytes.
void PrintTo(const Behaviour& b, std::ostream* os) { *os << b.name; }

class RelayReceipt : public ::testing::TestWithParam<std::tuple<Behaviour, bool>> {};

TEST_P(RelayReceipt, StatusFollowsWhatTheRelayReports)
{
    const auto& [behaviour, stream] = GetParam();
    FakeModelServer relay;
    // Replies are queued in the order they are to be served: the refusal answers the first request
    // and the normal reply answers the retry.
    if (behaviour.refusesEffort)
        relay.enqueue(fakerelay::refusesEffort());
    relay.enqueue(fakerelay::of({behaviour.served, QStringLiteral("好"), {}}, stream));

    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.baseURL = relay.baseUrl() + QStringLiteral("/v1");
    connection.models = {behaviour.requested};
    ModelTurn turn{connection, QStringLiteral("sk"), behaviour.requested,
                   QJsonArray{QJsonObject{{"role", "user"}, {"content", "hi"}}}, {}, {}};
    // Sets an effort, so that the request has something for the relay to refuse.
    if (behaviour.refusesEffort)
        turn.preferences = ReasoningPreferences{ReasoningEffort::medium, false, true, false};

    QList<ExecutionIntegrityReceipt> receipts;
    TurnCallbacks callbacks;
    if (stream)
        callbacks.onText = [](const QString&) {};
    callbacks.audit = [&](const ModelChoice& choice, const ReasoningPreferences& requested, const QJsonObject& reply) {
        receipts.append(ExecutionIntegrityReceipt::make(choice, requested, reply));
    };
    bool done = false;
    std::optional<QJsonObject> reply;
    // The captures live in this lambda object, not in the coroutine, so it has to stay in scope
    // until the coroutine has finished.
    auto drive = [&]() -> QCoro::Task<> {
        reply = co_await ModelAPI::complete(turn, callbacks, CancellationToken::none());
        done = true;
    };
    async::launch(drive());
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_EQ(receipts.size(), 1);
    const ExecutionIntegrityReceipt::Request& request = receipts.first().initial;
    EXPECT_EQ(int(request.status()), int(behaviour.expected));
    EXPECT_EQ(request.returnedModel, behaviour.served);
    EXPECT_EQ(request.requestedModel, behaviour.requested);
    EXPECT_EQ(request.didFallbackEffort, behaviour.refusesEffort);
    // The gateway is named by the host alone, without the port or the "/v1" path.
    EXPECT_EQ(request.engineKind, ExecutionIntegrityReceipt::EngineKind::customGateway(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(reply->value("content"), "好");
}

// A date suffix, a longer name for an alias, or a vendor prefix with a ":free" tag still counts as
// the requested model. A missing name gives partial, and an effort fallback gives altered even
// though the model matches.
const Behaviour behaviours[] = {
    {"echoes", "acme-7", "acme-7", false, Status::verified},
    {"dated", "acme-7", "acme-7-20250131", false, Status::verified},
    {"aliasSonnet", "sonnet", "claude-sonnet-4-5-20250929", false, Status::verified},
    {"anotherModel", "acme-7", "acme-9", false, Status::altered},
    {"noModelField", "acme-7", std::nullopt, false, Status::partial},
    {"refusesEffort", "acme-7", "acme-7", true, Status::altered},
    {"freeTierPath", "acme-7", "vendor/acme-7:free", false, Status::verified},
};

INSTANTIATE_TEST_SUITE_P(Behaviours, RelayReceipt,
                         ::testing::Combine(::testing::ValuesIn(behaviours), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Streamed" : "Whole");
                         });

}  // namespace
