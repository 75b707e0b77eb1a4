#pragma once

#include "agent/AgentRuntime.h"
#include "base/Async.h"
#include "base/Clock.h"
#include "provider/APIConnection.h"
#include "store/Workspace.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "turns/TurnLifecycle.h"

#include <QJsonObject>
#include <QStringList>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace smoketest {

// One streamed chat-completions chunk.
QByteArray chunk(const QJsonObject& delta, const QJsonValue& finish = QJsonValue());
// A streamed plain answer.
FakeResponse answer(const QString& text);
// A streamed tool call whose arguments come in pieces, gapMs apart (the first at firstMs).
FakeResponse toolCall(const QString& name, const QStringList& argumentPieces, int firstMs = 0, int gapMs = 0,
                      FakeResponse::Ending ending = FakeResponse::Ending::Complete);

// The outcome of a task driven to its end.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// A loaded workspace over a temp home with a connection to the fake provider
// chosen, full access, the agent runtime and the turn lifecycle.
class SmokeFixture : public ::testing::Test {
public:
    TempHome home;
    InMemoryKeychain keychain;
    FakeModelServer server;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<AgentRuntime> runtime;
    std::unique_ptr<TurnLifecycle> turns;
    APIConnection connection;

    void SetUp() override;
    void TearDown() override;

    // The workspace over the home, then its load with the fake connection chosen and full access.
    void makeWorkspace(std::optional<QString> projectsDirectory = std::nullopt);
    void loadWorkspace();

    // A new empty conversation, selected.
    QUuid newChat();

    // Runs task to its end, pumping events and, when given, moving the fake
    // clock in steps of stepMs as real time passes; each runs at every pass.
    template <typename T>
    Outcome<T> drive(QCoro::Task<T> task, ManualClock* clock = nullptr, qint64 stepMs = 10,
                     const std::function<void()>& each = {})
    {
        auto outcome = std::make_shared<Outcome<T>>();
        async::launch([](QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) -> QCoro::Task<> {
            try {
                outcome->value.emplace(co_await std::move(task));
            } catch (...) {
                outcome->error = std::current_exception();
            }
            outcome->done = true;
        }(std::move(task), outcome));
        pumpWhile([&] { return !outcome->done; }, clock, stepMs, each);
        return *outcome;
    }
    // Pumps (and moves the fake clock) while busy holds, for at most 60 s of real time.
    void pumpWhile(const std::function<bool()>& busy, ManualClock* clock = nullptr, qint64 stepMs = 10,
                   const std::function<void()>& each = {});
};

}  // namespace smoketest
