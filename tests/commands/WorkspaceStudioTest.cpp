#include "base/Async.h"
#include "commands/WorkspaceStudio.h"
#include "provider/Connections.h"
#include "store/ComposerContext.h"
#include "support/InMemoryKeychain.h"
#include "support/LoadedWorkspace.h"

#include <gtest/gtest.h>

namespace {

using Mode = StudioCollaborationMode;

APIConnection connectionOf(const QString& name, const QString& url, QStringList models)
{
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = name;
    connection.baseURL = url;
    connection.models = std::move(models);
    return connection;
}

class WorkspaceStudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        WorkspaceEnvironment environment = testsupport::workspaceEnvironment(home);
        environment.keychain = &keychain;
        workspace = testsupport::loadedWorkspace(std::move(environment));
    }

    void add(const APIConnection& connection, const std::optional<QString>& key)
    {
        async::runBlocking(workspace->connections().save(connection, key));
    }

    TempHome home;
    InMemoryKeychain keychain;
    std::unique_ptr<Workspace> workspace;
};

TEST_F(WorkspaceStudio, SettingFollowsTheDefaultUntilStoredAndKeepsPartnerAndMode)
{
    const APIConnection one = connectionOf(QStringLiteral("A"), QStringLiteral("https://a.example/v1"), {QStringLiteral("m1")});
    add(one, QStringLiteral("sk-a"));
    EXPECT_EQ(workspacestudio::collaboration(*workspace).mode, Mode::single);
    EXPECT_TRUE(workspace->composer().collaborationDrafts().isEmpty());  // reading stores nothing

    // A second enabled model changes the default of a chat without a stored setting.
    APIConnection two = connectionOf(QStringLiteral("B"), QStringLiteral("https://b.example/v1"), {QStringLiteral("m1")});
    add(two, QStringLiteral("sk-b"));
    EXPECT_EQ(workspacestudio::collaboration(*workspace).mode, Mode::smartHarmony);

    workspacestudio::choosePartner(*workspace, ModelChoice{two, QStringLiteral("m1")});
    workspacestudio::setCollaborationMode(*workspace, Mode::alwaysHarmony);
    StudioCollaboration stored = workspacestudio::collaboration(*workspace);
    EXPECT_EQ(stored.mode, Mode::alwaysHarmony);
    EXPECT_EQ(stored.connectionID, two.id);
    EXPECT_EQ(stored.model, QStringLiteral("m1"));

    workspacestudio::choosePartner(*workspace, std::nullopt);
    stored = workspacestudio::collaboration(*workspace);
    EXPECT_EQ(stored.mode, Mode::alwaysHarmony);
    EXPECT_FALSE(stored.connectionID || stored.model);

    // The turn's own setting wins, then the conversation's, then the default.
    const QUuid chat = QUuid::createUuid();
    StudioCollaboration turn{Mode::dualDraftOnce, std::nullopt, std::nullopt};
    EXPECT_EQ(workspacestudio::plan(*workspace, chat, turn).mode, Mode::dualDraftOnce);
    EXPECT_EQ(workspacestudio::plan(*workspace, chat, std::nullopt).mode, Mode::smartHarmony);
}

TEST_F(WorkspaceStudio, ReviewerChoicesNeedEnabledModelsAndAKey)
{
    APIConnection keyed = connectionOf(QStringLiteral("Keyed"), QStringLiteral("https://keyed.example/v1"),
                                       {QStringLiteral("a"), QStringLiteral("b")});
    keyed.modelSettings = QMap<QString, ConnectionModelSettings>{{QStringLiteral("b"), ConnectionModelSettings{{}, {}, false}}};
    const APIConnection keyless =
        connectionOf(QStringLiteral("Keyless"), QStringLiteral("https://keyless.example/v1"), {QStringLiteral("c")});
    const APIConnection engine = connectionOf(QStringLiteral("Engine"), QStringLiteral("tamsel-cli://codex"), {QStringLiteral("gpt-5")});
    const APIConnection local =
        connectionOf(QStringLiteral("Local"), QStringLiteral("http://[::1]:11434/v1"), {QStringLiteral("llama3")});
    const APIConnection empty = connectionOf(QStringLiteral("Empty"), QStringLiteral("https://e.example/v1"), {});
    add(keyed, QStringLiteral("  sk-keyed \n"));
    add(keyless, std::nullopt);
    add(engine, std::nullopt);
    add(local, std::nullopt);
    add(empty, QStringLiteral("sk-e"));

    EXPECT_EQ(async::runBlocking(workspacestudio::reviewerKey(*workspace, keyed)), QStringLiteral("sk-keyed"));
    EXPECT_FALSE(async::runBlocking(workspacestudio::reviewerKey(*workspace, keyless)));
    EXPECT_EQ(async::runBlocking(workspacestudio::reviewerKey(*workspace, engine)), QString());
    EXPECT_EQ(async::runBlocking(workspacestudio::reviewerKey(*workspace, local)), QString());

    QStringList offered;
    for (const ModelChoice& choice : workspacestudio::reviewerChoices(*workspace))
        offered.append(choice.connection.name + u'/' + choice.model);
    EXPECT_EQ(offered, QStringList({QStringLiteral("Keyed/a"), QStringLiteral("Engine/gpt-5"), QStringLiteral("Local/llama3")}));

    // A key that cannot be read counts as none.
    keychain.failNextWith(-1);
    EXPECT_FALSE(async::runBlocking(workspacestudio::reviewerKey(*workspace, keyed)));
}

TEST_F(WorkspaceStudio, DualDraftSubmissionFindsAPartnerOnlyAmongReviewerChoices)
{
    const APIConnection a = connectionOf(QStringLiteral("A"), QStringLiteral("https://a.example/v1"), {QStringLiteral("deepseek-chat")});
    const APIConnection b = connectionOf(QStringLiteral("B"), QStringLiteral("https://b.example/v1"), {QStringLiteral("qwen-max")});
    add(a, QStringLiteral("sk-a"));
    add(b, std::nullopt);
    const ModelChoice creator{a, QStringLiteral("deepseek-chat")};
    workspacestudio::setCollaborationMode(*workspace, Mode::smartHarmony);
    EXPECT_FALSE(workspacestudio::partnerAvailable(*workspace, creator));  // b has no key
    workspacestudio::setCollaborationMode(*workspace, Mode::dualDraftOnce);
    EXPECT_TRUE(workspacestudio::partnerAvailable(*workspace, creator));  // the creator partners itself
    add(b, QStringLiteral("sk-b"));
    workspacestudio::setCollaborationMode(*workspace, Mode::single);
    EXPECT_FALSE(workspacestudio::partnerAvailable(*workspace, creator));
}

}  // namespace
