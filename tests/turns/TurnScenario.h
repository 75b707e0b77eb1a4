#pragma once

#include "agent/AgentRuntime.h"
#include "base/Async.h"
#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "shell/BackgroundCommandManager.h"
#include "store/HistoryDiskWriter.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "turns/TurnLifecycle.h"

#include <QCoreApplication>
#include <atomic>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace turntest {

// One streamed chat-completions chunk, and replies made of them.
QByteArray chunk(const QJsonObject& delta, const QJsonValue& finish = QJsonValue());
// A streamed answer; each piece after the first follows gapMs later.
FakeResponse answer(const QStringList& pieces, int gapMs = 0);
// A reply that sends its first piece and then nothing more.
FakeResponse stalled(const QString& first);

// Processes events for about ms of real time.
void pumpFor(int ms);

// A loaded workspace over a temp home with one connection to the fake
// provider chosen, the agent runtime over it, and the lifecycle.
class TurnScenario : public ::testing::Test {
public:
    TempHome home;
    InMemoryKeychain keychain;
    // While set, every history write fails.
    std::atomic<bool> failWrites{false};
    // When set, takes the place of the atomic write (on the writer's thread).
    std::function<void(const QString& path, const QByteArray& bytes)> store;
    HistoryDiskWriter writer{[this](const QString& path, const QByteArray& bytes) {
        if (failWrites)
            throw std::runtime_error("disk full");
        if (store)
            store(path, bytes);
        else
            atomicfile::write(path, bytes);
    }};
    FakeModelServer server;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<AgentRuntime> runtime;
    std::unique_ptr<TurnLifecycle> turns;
    APIConnection connection;

    void SetUp() override;
    void TearDown() override;

    QString historyPath() const;
    History storedHistory() const;
    // A new conversation at the front, selected.
    QUuid newConversation(const QString& title = QStringLiteral("新对话"));
    void type(const QString& text) { workspace->setDraft(text); }
    const Conversation& chat(const QUuid& id) const { return *workspace->history().conversation(id); }
    // The newest run of a conversation, none without one.
    const ::Run* latestRun(const QUuid& conversation) const;
    bool isLive(const QUuid& conversation) const;
    // Waits until the conversation has no live run and its newest run ended.
    bool settle(const QUuid& conversation, int limitMs = 15000);
    QStringList texts(const QUuid& conversation) const;
};

}  // namespace turntest
