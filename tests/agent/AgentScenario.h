#pragma once

#include "agent/AgentRuntime.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "shell/BackgroundCommandManager.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "support/ChatChunk.h"
#include "support/FakeModelServer.h"
#include "support/ScriptedApprovals.h"
#include "support/TempHome.h"
#include "tools/ToolApprovals.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolFamily.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace agenttest {

// The user approves every card.
struct ApproveAll : testsupport::ScriptedApprovals {
    ApproveAll() { approveUnplanned = true; }
};

// One streamed chat-completions chunk.
using testsupport::chunk;
// A streamed answer in pieces of text.
FakeResponse answer(const QStringList& pieces);
// A streamed reply whose calls are (name, arguments) pairs.
FakeResponse calls(const QList<QPair<QString, QJsonObject>>& calls, const QString& content = QString());

// A call of probe_step, the tool of ProbeTools.
QPair<QString, QJsonObject> probeCall();

// Offers probe_step, a plain tool that is neither an engineering, a read nor
// an interface tool; each call answers with its number.
class ProbeTools : public ToolFamily {
public:
    int calls = 0;
    ToolPlace place() const override { return ToolPlace::localFiles; }
    bool handles(const QString& name) const override { return name == u"probe_step"; }
    QList<SlottedSchema> definitions(const ToolListRequest&) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;
};

// What a request carried.
QStringList toolNames(const RecordedRequest& request);
QJsonArray messages(const RecordedRequest& request);
QString systemContent(const RecordedRequest& request);


// A stand-in for the artifact save family of the turn subsystem: records what
// it got and, as the real save does, marks the step's record applied with the
// name actually written. failure, when set, throws what the save fails with.
class FakeSaves : public ToolFamily {
public:
    explicit FakeSaves(QString folder) : m_folder(std::move(folder)) {}
    QStringList saved;
    QString writtenName;  // the name the save made unique; empty: the proposed one
    std::function<void()> failure;

    ToolPlace place() const override { return ToolPlace::artifactSaves; }
    bool handles(const QString& name) const override { return name == u"save_text"; }
    QList<SlottedSchema> definitions(const ToolListRequest&) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;

private:
    QString m_folder;
};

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
    // Registers ProbeTools with the dispatcher.
    ProbeTools& addProbeTools();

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
