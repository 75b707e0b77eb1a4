/*
 * Pins down what a run leaves behind when its work ends: status, steps, messages and the workspace
 * notice. The first test hands startSession work that returns or throws a chosen exception. The
 * second gets its failure from an HTTP error of the fake server, sends again in the same
 * conversation, and then reads the second request and the stored history to see where the failure
 * text went.
 */
#include "TurnScenario.h"

#include "agent/PartialReplyFailure.h"
#include "store/RunStatus.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace turntest;

namespace {

class RunOutcome : public TurnScenario {};

// A QCoro task starts running when it is called, so the yield puts a suspension between that call
// and the throw. error is taken by value and so stays in the coroutine frame across it.
QCoro::Task<> failWith(std::exception_ptr error)
{
    co_await async::yield();
    std::rethrow_exception(error);
}

TEST_F(RunOutcome, EachEndingOfTheWorkGivesItsStatusStepAndMessage)
{
    // A null error stands for work that returns normally. steps and replies are complete lists, so
    // an empty one demands that nothing was added. For the partial reply, the error text must
    // appear as a step and, with a suffix, as the notice, but not as a message.
    struct Row {
        const char* name;
        std::exception_ptr error;
        bool continuing;
        QString status;
        QStringList steps;
        QStringList replies;
        std::optional<QString> notice;
    };
    const QString declined = QStringLiteral("你已拒绝「删除文件」，任务已停止。");
    const QString cut = QStringLiteral("模型回复在传输中断开，请重试。");
    const Row rows[] = {
        {"finished", nullptr, false, runstatus::completed, {}, {}, std::nullopt},
        {"declined", std::make_exception_ptr(ApprovalDeclined(QStringLiteral("删除文件"))), false, runstatus::declined,
         {declined}, {declined}, std::nullopt},
        {"a partial reply kept", std::make_exception_ptr(PartialReplyFailure(cut, nullptr)), false, runstatus::failed,
         {cut}, {}, cut + QStringLiteral(" 已收到的正文已保留。")},
        {"stopped", std::make_exception_ptr(Cancelled()), false, runstatus::stopped, {}, {}, std::nullopt},
        {"another failure", std::make_exception_ptr(WorkspaceError(QStringLiteral("出错了"))), false, runstatus::failed,
         {QStringLiteral("出错了")}, {QStringLiteral("出错了")}, std::nullopt},
        {"another failure while a reply is continued",
         std::make_exception_ptr(WorkspaceError(QStringLiteral("出错了"))), true, runstatus::failed,
         {QStringLiteral("出错了")}, {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The notice belongs to the workspace, not to a conversation, so the one left by the
        // partial reply row would otherwise fail the rows after it.
        workspace->setNotice(std::nullopt);
        const QUuid id = newConversation();
        std::exception_ptr error = row.error;
        // This lambda is not a coroutine itself: it returns a task made elsewhere and passes error
        // by value, so the running task does not depend on the closure's captures.
        SessionWork work = [error](RunContext) -> QCoro::Task<> {
            if (!error)
                return []() -> QCoro::Task<> { co_return; }();
            return failWith(error);
        };
        // The id matches no message in the new conversation; its presence is what counts. The same
        // error adds a reply in the row without it and only a step in the row with it.
        std::optional<QUuid> continuing;
        if (row.continuing)
            continuing = QUuid::createUuid();
        const std::optional<RunContext> run = turns->startSession(id, QStringLiteral("任务"), false, false, work, continuing);
        ASSERT_TRUE(run);
        ASSERT_TRUE(settle(id));
        const ::Run& ended = *latestRun(id);
        EXPECT_EQ(ended.status, row.status);
        EXPECT_EQ(ended.steps, row.steps);
        EXPECT_TRUE(ended.finishedAt);
        QStringList replies;
        // startSession is given no user message here, so whatever the conversation holds was added
        // by the run's end. For the finished and stopped rows the loop has nothing to visit.
        for (const Message& message : chat(id).messages) {
            replies.append(message.text);
            EXPECT_EQ(message.runID, ended.id);
            EXPECT_EQ(message.localNotice, std::optional<bool>(true)) << "the run's end is the app's notice";
        }
        EXPECT_EQ(replies, row.replies);
        EXPECT_EQ(workspace->notice(), row.notice);
    }
    // The last session to end stays on screen as the idle one, cleared.
    EXPECT_TRUE(workspace->sessions().router().isEmpty());
    EXPECT_FALSE(workspace->sessions().router().idle().currentRun);
    EXPECT_TRUE(workspace->sessions().streamFrame().activity.isEmpty());
}

// A failure's text stays in the transcript as the app's notice, in the file
// too, and the next request does not tell the model it said it.
TEST_F(RunOutcome, AFailureNoticeIsShownButNeverSentToTheModel)
{
    const QUuid id = newConversation();
    // The body differs from the expected notice, which must name the HTTP status and not quote
    // "teapot".
    server.enqueue(FakeResponse::text("teapot", 418));
    type(QStringLiteral("第一个问题：帮我整理一份旅行清单"));
    turns->send();
    ASSERT_TRUE(settle(id));
    ASSERT_EQ(chat(id).messages.size(), 2);
    const Message notice = chat(id).messages.at(1);
    EXPECT_FALSE(notice.fromUser);
    EXPECT_EQ(notice.text, QStringLiteral("接口请求失败（HTTP 418）。"));
    EXPECT_EQ(notice.localNotice, std::optional<bool>(true));

    server.enqueue(answer({QStringLiteral("清单如下。")}));
    type(QStringLiteral("请再试一次，帮我写一个统计文本文件行数的 Python 脚本"));
    turns->send();
    ASSERT_TRUE(settle(id));
    ASSERT_EQ(server.requests().size(), 2);
    const QJsonArray messages = server.requests().at(1).json().value("messages").toArray();
    // Guards against an empty success: a request that dropped the whole earlier turn would also
    // lack the notice.
    bool earlierQuestion = false;
    for (const QJsonValue& value : messages) {
        const QJsonObject message = value.toObject();
        const QString content = message.value("content").toString();
        earlierQuestion = earlierQuestion || content.contains(QStringLiteral("第一个问题"));
        EXPECT_FALSE(content.contains(QStringLiteral("接口请求失败"))) << message.value("role").toString().toStdString();
    }
    EXPECT_TRUE(earlierQuestion) << "the earlier turn is part of the request";
    EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("清单如下。"));
    // Tests that the optional is unset, so even a stored false would fail; a model's reply must
    // carry no mark at all.
    EXPECT_FALSE(chat(id).messages.last().localNotice);

    // Pending writes have to be finished before storedHistory() is read, or the last messages
    // could be absent from it.
    async::runBlocking(workspace->flushed());
    const History history = storedHistory();
    const Conversation* stored = history.conversation(id);
    ASSERT_TRUE(stored);
    // The four are first question, notice, second question and answer, so index 1 is the notice
    // and index 3 the model's reply.
    ASSERT_EQ(stored->messages.size(), 4);
    EXPECT_EQ(stored->messages.at(1).localNotice, std::optional<bool>(true));
    EXPECT_FALSE(stored->messages.at(3).localNotice);
}

}  // namespace
