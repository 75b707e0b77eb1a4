#pragma once

#include "base/Async.h"
#include "agent/AgentScenario.h"
#include "provider/Connections.h"
#include "store/ComposerContext.h"
#include "studio/StudioHarmonyReview.h"
#include "studio/StudioReviewerRequest.h"
#include "studio/StudioReviews.h"
#include "support/InMemoryKeychain.h"
#include "support/LoadedWorkspace.h"

#include <QTemporaryDir>

namespace studiotest {

// A reviewer's reply in the non-streamed chat-completions form.
inline FakeResponse reviewerReply(const QString& content)
{
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    return FakeResponse::json(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}}}});
}

inline APIConnection connectionOf(const QString& name, const FakeModelServer& server, const QString& model)
{
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = name;
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    connection.models = {model};
    return connection;
}

// A workspace with keyed connections on fake providers of different
// vendors (the creator on DeepSeek, reviewers on Qwen and Zhipu), one
// conversation with its live run in a project folder, and the agent runtime
// with the harmony review installed.
class ReviewScenario : public ::testing::Test {
protected:
    TempHome home;
    InMemoryKeychain keychain;
    FakeModelServer creatorServer;
    FakeModelServer reviewerServer;
    FakeModelServer fallbackServer;
    std::unique_ptr<Workspace> workspace;
    agenttest::ApproveAll approvals;
    std::unique_ptr<AgentRuntime> runtime;
    QTemporaryDir folder;
    QUuid conversation = QUuid::createUuid();
    QUuid runID = QUuid::createUuid();
    CancellationToken stop;
    RunContext context;
    APIConnection creator;
    APIConnection reviewer;
    APIConnection fallback;

    void SetUp() override
    {
        WorkspaceEnvironment environment = testsupport::workspaceEnvironment(home);
        environment.keychain = &keychain;
        workspace = testsupport::loadedWorkspace(std::move(environment));
        creator = connectionOf(QStringLiteral("DeepSeek"), creatorServer, QStringLiteral("deepseek-chat"));
        reviewer = connectionOf(QStringLiteral("Qwen"), reviewerServer, QStringLiteral("qwen-max"));
        fallback = connectionOf(QStringLiteral("Zhipu"), fallbackServer, QStringLiteral("glm-4"));
        async::runBlocking(workspace->connections().save(creator, QStringLiteral("sk-creator")));
        async::runBlocking(workspace->connections().save(reviewer, QStringLiteral("sk-reviewer")));

        AgentRuntime::Options options;
        options.approvals = &approvals;
        options.callHooks.review = std::make_shared<StudioHarmonyReview>(*workspace);
        runtime = std::make_unique<AgentRuntime>(*workspace, std::move(options));

        Conversation chat;
        chat.id = conversation;
        chat.title = QStringLiteral("测试");
        chat.projectFolder = StoredUrl::fromLocalPath(folder.path(), true);
        ::Run run = ::Run::make(conversation, QStringLiteral("任务"), QStringLiteral("运行中"));
        run.id = runID;
        workspace->modifyHistory([&](History& history) {
            history.conversations.prepend(chat);
            history.runs.prepend(run);
        });
        context = workspace->sessions().open(conversation, runID, false, true, std::nullopt, stop);
    }

    void TearDown() override { async::runBlocking(runtime->backgroundCommands().stopAll(std::nullopt)); }

    ModelChoice creatorChoice() const { return ModelChoice{creator, QStringLiteral("deepseek-chat")}; }

    Message say(const QString& text)
    {
        Message message = Message::make(true, text);
        workspace->modifyHistory([&](History& history) { history.conversation(conversation)->messages.append(message); });
        return message;
    }

    ModelRunRequest request(StudioCollaborationMode mode)
    {
        ModelRunRequest r;
        r.choice = creatorChoice();
        r.key = QStringLiteral("sk-creator");
        r.messages = workspace->history().conversation(conversation)->messages;
        r.conversation = conversation;
        r.directory = folder.path();
        r.mode = Access::full;
        r.useTools = true;
        r.collaboration = StudioCollaboration{mode, std::nullopt, std::nullopt};
        return r;
    }

    std::exception_ptr run(ModelRunRequest r)
    {
        auto done = std::make_shared<bool>(false);
        auto error = std::make_shared<std::exception_ptr>();
        auto body = [](AgentRunner* runner, ModelRunRequest req, RunContext ctx, std::shared_ptr<bool> finished,
                       std::shared_ptr<std::exception_ptr> failure) -> QCoro::Task<> {
            try {
                co_await runner->runModel(std::move(req), std::move(ctx));
            } catch (...) {
                *failure = std::current_exception();
            }
            *finished = true;
        };
        async::launch(body(&runtime->runner(), std::move(r), context, done, error));
        EXPECT_TRUE(pumpUntil([&] { return *done; }, 60000));
        return *error;
    }

    const ::Run& storedRun() const { return *workspace->history().run(runID); }
    bool collaborating() const { return workspace->composer().collaboratingChats().contains(conversation); }
};

}  // namespace studiotest
