/*
 * Runs role drafting and chat turns against a fake model server and inspects the requests that
 * reach it. Where a model call is expected, a reply is queued first; the test then blocks on the
 * async call and reads the request body. The fixture connects the turn runner to
 * workspaceroles::identity, so a chat speaks for the role as saved in the workspace, not for the
 * copy in its history. Where a call must be refused up front, the message and the absence of a
 * request are both checked.
 */
#include "base/Async.h"
#include "../turns/TurnScenario.h"

#include "base/Errors.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "roles/RoleDrafting.h"
#include "roles/WorkspaceRoles.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace turntest;

namespace {

// Wraps the text as a non-streamed chat completion with a single choice.
FakeResponse plainReply(const QString& content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    return FakeResponse::json(QJsonObject{
        {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}}}});
}

// Blocks on the task and returns the message of a UserFacingError, or a null string when the draft
// succeeds. Other exception types are not caught here and fail the test.
QString failureOf(QCoro::Task<GPTProfile> task)
{
    try {
        async::runBlocking(std::move(task));
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return QString();
}

class RoleTurns : public TurnScenario {
public:
    void SetUp() override
    {
        TurnScenario::SetUp();
        Workspace* store = workspace.get();
        // The closure holds a plain pointer, so the workspace must outlive every turn that asks
        // for an identity.
        runtime->runner().services().identity = [store](const QString& model, const std::optional<GPTProfile>& role) {
            return workspaceroles::identity(*store, model, role);
        };
    }

    GPTProfile saved(const QString& name, std::optional<RoleModelPreference> preference = std::nullopt)
    {
        GPTProfile profile{QUuid::createUuid(), name, QStringLiteral("简介"), name + QStringLiteral("的设定"), preference};
        EXPECT_TRUE(async::runBlocking(workspaceroles::saveGPT(*workspace, profile)));
        return profile;
    }

    // Puts the copy straight into the history without saving the role, which lets a test give the
    // chat a copy that differs from the stored version.
    QUuid chatWith(const GPTProfile& copy)
    {
        const QUuid id = newConversation(copy.name);
        workspace->modifyHistory([&](History& history) { history.conversation(id)->assistantProfile = copy; });
        return id;
    }
};

TEST_F(RoleTurns, ADraftComesFromAFencedAnswer)
{
    // Once the fence is stripped, outer blanks go but the inner line break stays: the instructions
    // arrive as newline, two lines and a tab, and end as just the two lines. The empty summary is
    // accepted and the unknown key extra is ignored.
    server.enqueue(plainReply(QStringLiteral(
        "```json\n{\"name\":\"  文案编辑 \",\"summary\":\"\",\"instructions\":\"\\n检查语气。\\n给出改法。\\t\",\"extra\":1}\n```")));
    const QString description = QStringLiteral("  帮我检查文案语气的编辑 ");
    const GPTProfile draft = async::runBlocking(roledrafting::generateRole(*workspace, description));
    EXPECT_EQ(draft.name, QStringLiteral("文案编辑"));
    EXPECT_EQ(draft.summary, QString());
    EXPECT_EQ(draft.instructions, QStringLiteral("检查语气。\n给出改法。"));
    EXPECT_FALSE(draft.preferredModel.has_value());
    EXPECT_FALSE(draft.id.isNull());

    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject body = server.requests().at(0).json();
    EXPECT_EQ(server.requests().at(0).path, QByteArray("/v1/chat/completions"));
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("test-model"));
    // toBool gives false for a missing key too, so leaving stream out also passes.
    EXPECT_FALSE(body.value(QStringLiteral("stream")).toBool());
    EXPECT_FALSE(body.contains(QStringLiteral("tools")));
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.at(0).toObject().value(QStringLiteral("content")).toString(), roledrafting::systemPrompt);
    EXPECT_EQ(messages.at(1).toObject().value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    // The description goes out as typed, with its outer spaces, although the fields of the answer
    // are trimmed.
    EXPECT_EQ(messages.at(1).toObject().value(QStringLiteral("content")).toString(), description);
    EXPECT_EQ(server.requests().at(0).header("authorization"), QByteArray("Bearer sk-test"));

    // A second draft of the same description is another role.
    server.enqueue(plainReply(QStringLiteral("{\"name\":\"编辑\",\"summary\":\"s\",\"instructions\":\"i\"}")));
    EXPECT_NE(async::runBlocking(roledrafting::generateRole(*workspace, description)).id, draft.id);
}

TEST_F(RoleTurns, DraftFailuresKeepTheirMessages)
{
    // Blank and malformed answers give different messages. A name of only a space and a line break
    // is parsed and then found blank, while a missing or non-text summary is a format error. Prose
    // around the object is such an error too, even though a code fence is accepted.
    const struct {
        const char* name;
        QString answer;
        QString message;
    } rows[] = {
        {"blank name", QStringLiteral("{\"name\":\" \\n\",\"summary\":\"s\",\"instructions\":\"i\"}"), roledrafting::incompleteDraft},
        {"blank instructions", QStringLiteral("{\"name\":\"n\",\"summary\":\"s\",\"instructions\":\"\"}"), roledrafting::incompleteDraft},
        {"no summary", QStringLiteral("{\"name\":\"n\",\"instructions\":\"i\"}"), QStringLiteral("模型返回的格式不完整，请重试。")},
        {"a number", QStringLiteral("{\"name\":\"n\",\"summary\":2,\"instructions\":\"i\"}"), QStringLiteral("模型返回的格式不完整，请重试。")},
        {"prose", QStringLiteral("好的，这是角色：{\"name\":\"n\",\"summary\":\"s\",\"instructions\":\"i\"}"),
         QStringLiteral("模型返回的格式不完整，请重试。")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.enqueue(plainReply(row.answer));
        EXPECT_EQ(failureOf(roledrafting::generateRole(*workspace, QStringLiteral("描述"))), row.message);
    }

    async::runBlocking(workspace->connections().remove(connection));
    // Removing the connection is not enough by itself: the current choice can go on holding it
    // until it is refreshed.
    workspace->models().refreshChoice();
    const qsizetype asked = server.requests().size();
    EXPECT_EQ(failureOf(roledrafting::generateRole(*workspace, QStringLiteral("描述"))), roledrafting::noModelChosen);
    EXPECT_EQ(server.requests().size(), asked) << "no request without a model";
}

TEST_F(RoleTurns, AOneRoleChatSpeaksWithTheRolesCurrentBlock)
{
    const GPTProfile role = saved(QStringLiteral("审稿人"));
    GPTProfile stale = role;
    // Only the copy's instructions change; the id stays the same, so the saved role can still be
    // found.
    stale.instructions = QStringLiteral("旧设定");
    const QUuid id = chatWith(stale);
    server.enqueue(answer({QStringLiteral("你好，我是审稿人。")}));
    type(QStringLiteral("你是谁"));
    ASSERT_TRUE(async::runBlocking(turns->submit()));
    ASSERT_TRUE(settle(id));
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonArray messages = server.requests().at(0).json().value(QStringLiteral("messages")).toArray();
    const QString system = messages.at(0).toObject().value(QStringLiteral("content")).toString();
    // The role block must open the system message; other system text may follow it.
    EXPECT_TRUE(system.startsWith(role.identityInstructions(QStringLiteral("test-model"))))
        << system.left(300).toStdString();
    EXPECT_FALSE(system.contains(QStringLiteral("旧设定")));

    // A chat without a role carries no role block.
    const QUuid plain = newConversation();
    server.enqueue(answer({QStringLiteral("好")}));
    type(QStringLiteral("你好"));
    ASSERT_TRUE(async::runBlocking(turns->submit()));
    ASSERT_TRUE(settle(plain));
    const QString plainSystem = server.requests().at(1).json().value(QStringLiteral("messages")).toArray().at(0)
                                    .toObject().value(QStringLiteral("content")).toString();
    EXPECT_FALSE(plainSystem.contains(QStringLiteral("当前对话中你扮演")));
}

TEST_F(RoleTurns, ARoleWhosePreferredModelIsOffIsRefused)
{
    APIConnection withOff = connection;
    withOff.models = {QStringLiteral("test-model"), QStringLiteral("off-model")};
    // The false in the third field switches off-model off, while test-model stays usable.
    withOff.modelSettings = QMap<QString, ConnectionModelSettings>{{QStringLiteral("off-model"), ConnectionModelSettings{{}, {}, false}}};
    async::runBlocking(workspace->connections().save(withOff, std::nullopt));
    // The chat's copy prefers nothing; the role's current version prefers the switched-off model.
    const GPTProfile role = saved(QStringLiteral("专家"), RoleModelPreference{connection.id, QStringLiteral("off-model")});
    GPTProfile copy = role;
    copy.preferredModel.reset();
    chatWith(copy);
    type(QStringLiteral("帮我看看"));
    EXPECT_FALSE(async::runBlocking(turns->submit()));
    ASSERT_TRUE(workspace->notice().has_value());
    EXPECT_EQ(*workspace->notice(),
              QStringLiteral("「专家」的偏好模型 off-model 不可用。请在「编辑角色」重新选择，或切换到「跟随默认」。"));
    // The refusal comes before any model call: no reply was queued and none was asked for.
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
