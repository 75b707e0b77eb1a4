#pragma once

#include "agent/AgentRuntime.h"
#include "agent/calls/AgentToolCallPhase.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/ChatChunk.h"
#include "support/FakeModelServer.h"
#include "support/ScriptedApprovals.h"
#include "support/TempHome.h"
#include "tools/ToolApprovals.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolFamily.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace callscenario {

using Card = testsupport::ApprovalCard;
// The user, scripted: each card takes the next answer: "yes", "no", or
// "steer" (a steering message sent while the card is up).
using ScriptedUser = testsupport::ScriptedApprovals;

// SSE pieces of one streamed reply.
using testsupport::chunk;
FakeResponse textReply(const QString& text);
// A reply with tool calls, each (id, name, arguments object).
struct ToolCallSpec {
    QString id;
    QString name;
    QJsonObject arguments;
};
FakeResponse toolReply(const QList<ToolCallSpec>& calls);
// Schemas of test tools with these names, taking an object, at the local-file slot.
QList<SlottedSchema> testSchemas(const QStringList& names);

// The outcome of one turn.
struct TurnResult {
    QString error;  // empty when the turn delivered
    bool failed = false;
};

// A workspace over a fresh home with one conversation, the whole agent stack
// with the tool-call phase, a fake model server and a scripted user.
class CallScenario : public ::testing::Test {
protected:
    TempHome home;
    std::unique_ptr<Workspace> workspace;
    ScriptedUser user;
    FakeModelServer server;
    std::unique_ptr<AgentRuntime> runtime;
    AgentToolCallPhase::Hooks hooks;
    QString folder;

    void SetUp() override;
    void TearDown() override;

    // Puts a tool-call phase with the current hooks into the runner (SetUp installs one).
    void installPhase();
    QUuid addConversation(const QString& title = QStringLiteral("测试"));
    // Runs one turn answering text in conversation (a new user message), with tools on.
    TurnResult runTurn(const QUuid& conversation, const QString& text, QUuid* runOut = nullptr);
    // The same, started; the caller awaits it.
    QCoro::Task<TurnResult> startTurn(QUuid conversation, QString text, QUuid runID);

    // The "messages" of the recorded request number index.
    QJsonArray requestMessages(int index) const;
    // The tool messages of a request, as (tool_call_id, content).
    QList<QPair<QString, QString>> toolMessages(int index) const;
    const Conversation* conversation(const QUuid& id) const;
    const ::Run* run(const QUuid& id) const { return workspace->history().run(id); }
};

}  // namespace callscenario
