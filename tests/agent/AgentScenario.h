#pragma once

#include "agent/AgentRuntime.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "shell/BackgroundCommandManager.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/FakeModelServer.h"
#include "support/TempHome.h"
#include "tools/ToolApprovals.h"
#include "tools/ToolDispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace agenttest {

// The user approves every card.
class ApproveAll : public ToolApprovals {
public:
    QCoro::Task<> allow(RunContext, QString, QString, QString, bool, bool) override { co_return; }
};

// One streamed chat-completions chunk.
QByteArray chunk(const QJsonObject& delta, const QJsonValue& finish = QJsonValue());
// A streamed answer in pieces of text.
FakeResponse answer(const QStringList& pieces);
// A streamed reply whose calls are (name, arguments) pairs.
FakeResponse calls(const QList<QPair<QString, QJsonObject>>& calls, const QString& content = QString());

// What a request carried.
QStringList toolNames(const RecordedRequest& request);
QJsonArray messages(const RecordedRequest& request);
QString systemContent(const RecordedRequest& request);

// Processes events until pred holds or limitMs of real time passed.
bool pumpUntil(const std::function<bool()>& pred, int limitMs = 10000);

// A workspace over a temp home with one conversation and its live run, the
// agent runtime over it, and a fake provider.
class AgentScenario : public ::testing::Test {
protected:
    TempHome home;
    FakeModelServer server;
    std::unique_ptr<Workspace> workspace;
    ApproveAll approvals;
    std::unique_ptr<AgentRuntime> runtime;
    QUuid conversation = QUuid::createUuid();
    QUuid runID = QUuid::createUuid();
    CancellationToken stop;
    RunContext context;

    void SetUp() override;
    void TearDown() override;

    // Adds a user message to the conversation.
    Message say(const QString& text);
    // The turn's request for the conversation as it stands.
    ModelRunRequest request(bool useTools = true);

    // The turn runs to its end; the error it ended with, or none.
    std::exception_ptr run(ModelRunRequest request);
    // The same, started; done is set when it ends.
    struct Running {
        bool done = false;
        std::exception_ptr error;
    };
    std::shared_ptr<Running> start(ModelRunRequest request);

    const Conversation& chat() const { return *workspace->history().conversation(conversation); }
    const ::Run& storedRun() const { return *workspace->history().run(runID); }
};

QString errorText(const std::exception_ptr& error);

}  // namespace agenttest
