/*
 * Checks what happens when the user steps in while a run_command call waits for approval: a new
 * message redirects the run, a stop ends it. Both table rows take the same path, in which the
 * model asks for the command, the approval appears, the test acts and the run settles. Neither may
 * leave an approval open or a refusal message in the chat.
 */
#include "TurnScenario.h"

#include "store/RunStatus.h"

#include <QFile>

using namespace turntest;

namespace {

class CardInterrupt : public TurnScenario {};

// The whole tool call comes in one chunk, and the finish reason follows in a second one.
FakeResponse commandCall()
{
    const QJsonArray calls{QJsonObject{
        {"index", 0},
        {"id", "call_0"},
        {"type", "function"},
        {"function", QJsonObject{{"name", "run_command"}, {"arguments", R"({"command":"touch made"})"}}}}};
    return FakeResponse::eventStream(
        FakeResponse::sseEvents({chunk({{"tool_calls", calls}}), chunk({}, "tool_calls")}));
}

TEST_F(CardInterrupt, SteeringOrStoppingWhileACardWaits)
{
    struct Row {
        const char* name;
        bool steer;  // else stop
        QString status;
        QString lastText;
    };
    const Row rows[] = {
        {"a steering message redirects the run", true, runstatus::completed, QStringLiteral("改为只列出文件")},
        {"a stop ends it with the stop note", false, runstatus::stopped, QStringLiteral("任务已停止。")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Ask mode is what makes the command wait instead of running at once.
        workspace->setAccess(Access::ask);
        server.enqueue(commandCall());
        // Only the steered run goes back to the model, so only that row needs a second answer.
        if (row.steer)
            server.enqueue(answer({QStringLiteral("改为只列出文件")}));
        // Both rows share one server, so requests are counted from here: the tool call is at
        // before and the steered request at before + 1.
        const qsizetype before = server.requests().size();
        const QUuid id = newConversation();
        type(QStringLiteral("建一个文件"));
        turns->send();
        ASSERT_TRUE(pumpUntil([&] { return workspace->sessions().shown().approval().has_value(); }));
        EXPECT_EQ(latestRun(id)->status, runstatus::awaitingApproval);

        if (row.steer) {
            type(QStringLiteral("别建了，只列出文件"));
            turns->send();
        } else {
            turns->stop();
        }
        ASSERT_TRUE(settle(id));
        EXPECT_EQ(latestRun(id)->status, row.status);
        EXPECT_FALSE(workspace->sessions().shown().approval());
        EXPECT_EQ(chat(id).messages.last().text, row.lastText);
        for (const Message& message : chat(id).messages)
            EXPECT_NE(message.text, QStringLiteral("你已拒绝「运行命令」，任务已停止。"));
        if (row.steer) {
            ASSERT_EQ(server.requests().size(), before + 2);
            const QJsonArray sent = server.requests().at(before + 1).json().value("messages").toArray();
            EXPECT_TRUE(QJsonDocument(sent).toJson().contains("别建了，只列出文件"));
        }
    }
}

}  // namespace
