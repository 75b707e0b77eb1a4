/*
 * Plays whole turns against a scripted model server and checks what continuing, resuming and
 * resending leave behind in the conversation, the stored history and the requests. A test queues
 * its response before it starts the turn, because the run asks the server on its own once started.
 * Where the moment matters it pumps until a known text or request count is reached, and it settles
 * the conversation before reading the final state. The recoveries work on the same turns object
 * that sends ordinary messages, so a plain send can turn into a continuation.
 */
#include "../TurnScenario.h"

#include "store/RunStatus.h"
#include "trace/TaskCheckpoint.h"
#include "turns/continuation/TurnRecoveries.h"

#include <QJsonArray>

namespace {

using namespace turntest;

// The turn road with edit-and-resend and the recoveries wired to it.
class RecoveryScenario : public TurnScenario {
protected:
    std::unique_ptr<TurnRecoveries> recoveries;

    void SetUp() override
    {
        TurnScenario::SetUp();
        // Built after the base SetUp because turns is dereferenced here, and the continuation and
        // version tests all go through this one object.
        recoveries = std::make_unique<TurnRecoveries>(*turns);
    }
    void TearDown() override
    {
        TurnScenario::TearDown();
        recoveries.reset();
    }

    // The texts of the chat-completions messages of one recorded request.
    QStringList sent(int request) const
    {
        QStringList list;
        for (const QJsonValue& message : server.requests().at(request).json().value("messages").toArray())
            list.append(message.toObject().value("content").toString());
        return list;
    }
};

TEST_F(RecoveryScenario, ACutReplyIsContinuedInPlaceWithTheExactJoin)
{
    const QUuid id = newConversation();
    server.enqueue(stalled(QStringLiteral("床前明月光，")));
    type(QStringLiteral("写一首诗"));
    turns->send();
    // Stopping before any text has streamed would leave no partial reply to continue, so the test
    // waits for the first piece to show.
    ASSERT_TRUE(pumpUntil([&] { return workspace->sessions().streamFrame().streamingText.contains(QStringLiteral("明月光")); }));
    turns->stop();
    ASSERT_TRUE(settle(id));
    ASSERT_EQ(chat(id).messages.size(), 2);
    const Message cut = chat(id).messages.last();
    ASSERT_EQ(cut.text, QStringLiteral("床前明月光，"));
    ASSERT_EQ(cut.interrupted, true);

    // The empty composer's send now continues that reply; the model repeats
    // the beginning first, and the reply still holds it once.
    ASSERT_EQ(recoveries->continuation().resumableReplyID(), cut.id);
    server.enqueue(answer({QStringLiteral("床前明月光，"), QStringLiteral("疑是地上霜。")}));
    turns->send();
    // The request count is awaited before settling, so that the check cannot pass on the state the
    // first, stopped run left behind.
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 2; }));
    ASSERT_TRUE(settle(id));

    EXPECT_EQ(chat(id).messages.size(), 2);
    const Message joined = chat(id).messages.last();
    EXPECT_EQ(joined.id, cut.id);
    EXPECT_EQ(joined.text, QStringLiteral("床前明月光，疑是地上霜。"));
    // The mark has to be gone altogether; an optional holding false would fail here.
    EXPECT_FALSE(joined.interrupted.has_value());
    EXPECT_EQ(latestRun(id)->status, QStringLiteral("已完成"));
    EXPECT_EQ(storedHistory().conversation(id)->messages.last().text, joined.text);
    const QStringList request = sent(1);
    EXPECT_EQ(request.first(), continuationtext::instruction);
    // The cut-off text stands next to last, as the model's own words, and the fixed request
    // follows it as the final message.
    EXPECT_EQ(request.at(request.size() - 2), QStringLiteral("床前明月光，"));
    EXPECT_EQ(request.last(), continuationtext::request);
    // A missing tools entry also reads as an empty array, so leaving it out and sending none both
    // pass.
    EXPECT_TRUE(server.requests().at(1).json().value("tools").toArray().isEmpty());
}

TEST_F(RecoveryScenario, AStoppedContinuationKeepsWhatItReached)
{
    const QUuid id = newConversation();
    Message user = Message::make(true, QStringLiteral("写一首诗"));
    Message cut = Message::make(false, QStringLiteral("床前明月光，"));
    cut.interrupted = true;
    // The cut-off reply is written straight into the history, so no earlier request exists and the
    // continuation is the first one the server sees.
    workspace->modifyHistory([&](History& history) { history.conversation(id)->messages = {user, cut}; });
    server.enqueue(stalled(QStringLiteral("疑是")));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return chat(id).messages.last().text == QStringLiteral("床前明月光，疑是"); }));
    turns->stop();
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("写一首诗"), QStringLiteral("床前明月光，疑是")}));
    EXPECT_EQ(chat(id).messages.last().interrupted, true);
    EXPECT_EQ(latestRun(id)->status, QStringLiteral("已停止"));
    // The joined text is longer now but still marked as cut off under the same id, so it can be
    // continued once more.
    EXPECT_EQ(recoveries->continuation().resumableReplyID(), cut.id);
}

TEST_F(RecoveryScenario, AFailedContinuationAddsNoMessageAndKeepsTheMark)
{
    const QUuid id = newConversation();
    Message user = Message::make(true, QStringLiteral("写一首诗"));
    Message cut = Message::make(false, QStringLiteral("床前明月光，"));
    cut.interrupted = true;
    workspace->modifyHistory([&](History& history) { history.conversation(id)->messages = {user, cut}; });
    // The stream ends properly but carries no text. That counts as a failure, not as a finished
    // continuation with nothing to add.
    server.enqueue(answer({QString()}));
    turns->send();
    ASSERT_TRUE(settle(id));
    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("写一首诗"), QStringLiteral("床前明月光，")}));
    EXPECT_EQ(chat(id).messages.last().interrupted, true);
    EXPECT_EQ(latestRun(id)->status, QStringLiteral("失败"));
    EXPECT_EQ(workspace->notice(), continuationtext::failurePrefix + continuationtext::emptyAnswer);
}

TEST_F(RecoveryScenario, AnInterruptedTaskResumesWithItsEarlierProgress)
{
    const QUuid id = newConversation(QStringLiteral("修复"));
    ::Run failed = ::Run::make(id, QStringLiteral("修复"), QStringLiteral("失败"));
    failed.extras().failedGatewayStatus = 502;
    failed.steps = {QStringLiteral("已保存 index.html"), QStringLiteral("接口请求失败（HTTP 502）。")};
    // The checkpoints are optional and start out unset here, so a list has to be put in before
    // start and finish can dereference it.
    failed.extras().checkpoints = QList<TaskCheckpoint>{};
    TaskCheckpoint::finish(*failed.extras().checkpoints, TaskCheckpoint::start(*failed.extras().checkpoints, TaskCheckpoint::Kind::write),
                           TaskCheckpoint::Outcome::succeeded);
    Message user = Message::make(true, QStringLiteral("把页面做完"));
    Message reply = Message::make(false, QStringLiteral("接口请求失败（HTTP 502）。"));
    reply.runID = failed.id;
    // The run names the question it answers and the reply names its run; these two links tie the
    // failed run to the last turn.
    failed.requestID = user.id;
    workspace->modifyHistory([&](History& history) {
        history.runs.prepend(failed);
        history.conversation(id)->messages = {user, reply};
    });

    ASSERT_EQ(recoveries->continuation().resumableTaskReplyID(), reply.id);
    server.enqueue(answer({QStringLiteral("已核对，页面完成。")}));
    recoveries->continuation().resumeTask(reply.id);
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(settle(id));

    // Indexes 0 and 1 are the seeded question and reply, so 2 is the message that resuming sent in
    // the user's name.
    EXPECT_EQ(chat(id).messages.at(2).text, QStringLiteral("继续"));
    EXPECT_TRUE(chat(id).messages.at(2).fromUser);
    EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("已核对，页面完成。"));
    const QStringList request = sent(0);
    EXPECT_EQ(request.last(), QStringLiteral("继续"));
    const auto receipt = std::find_if(request.begin(), request.end(),
                                      [](const QString& text) { return text.startsWith(QStringLiteral("【本机历史回执】")); });
    // The receipt is found by its opening words, not by position. Without this assertion a missing
    // one would make the lines below dereference the end iterator.
    ASSERT_NE(receipt, request.end());
    EXPECT_TRUE(receipt->contains(QStringLiteral("上次任务状态为「失败」"))) << receipt->toStdString();
    EXPECT_TRUE(receipt->contains(QStringLiteral("写入文件 · 已取得成功回执"))) << receipt->toStdString();
}

TEST_F(RecoveryScenario, ResentVersionsAreSavedAndSwitchingRestoresEachTail)
{
    const QUuid id = newConversation();
    server.enqueue(answer({QStringLiteral("一号答复")}));
    type(QStringLiteral("第一版"));
    turns->send();
    ASSERT_TRUE(settle(id));
    const QUuid anchor = chat(id).messages.first().id;
    const QList<Message> first = chat(id).messages;

    // Version n is kept at index n - 1: the original turn is 1, and the two resends append 2 and
    // 3.
    QList<QList<Message>> branches{first};
    for (const QString& text : {QStringLiteral("第二版"), QStringLiteral("第三版")}) {
        server.enqueue(answer({text + QStringLiteral("的答复")}));
        ASSERT_TRUE(async::runBlocking(recoveries->versions().resendEdited(anchor, id, text)));
        ASSERT_TRUE(settle(id));
        EXPECT_EQ(texts(id), (QStringList{text, text + QStringLiteral("的答复")}));
        EXPECT_EQ(chat(id).messages.first().id, anchor);
        branches.append(chat(id).messages);
    }
    EXPECT_EQ(chat(id).messages.first().version(), 3);

    // Starting from version 3, this visits an older one, steps forward twice and jumps back, so
    // each tail is restored after others have been on show.
    for (const qint64 version : {1, 2, 3, 1}) {
        ASSERT_TRUE(async::runBlocking(recoveries->versions().selectMessageVersion(anchor, version))) << version;
        EXPECT_EQ(chat(id).messages, branches.at(version - 1)) << version;
        EXPECT_EQ(storedHistory().conversation(id)->messages, branches.at(version - 1)) << version;
        // Three versions exist but two are saved, since the one on show is the conversation's own
        // message list.
        EXPECT_EQ(storedHistory().conversation(id)->savedVersions->size(), 2) << version;
    }
}

TEST_F(RecoveryScenario, AResendDuringARunWaitsForItsStopAndLeavesTheComposer)
{
    const QUuid id = newConversation();
    server.enqueue(stalled(QStringLiteral("写到一半")));
    type(QStringLiteral("第一版"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return workspace->sessions().streamFrame().streamingText.contains(QStringLiteral("一半")); }));
    const QUuid anchor = chat(id).messages.first().id;
    // Typed while the first run is still streaming, so that the last check can tell whether the
    // resend took over or cleared the composer.
    type(QStringLiteral("正在写的草稿"));

    server.enqueue(answer({QStringLiteral("第二版的答复")}));
    ASSERT_TRUE(async::runBlocking(recoveries->versions().resendEdited(anchor, id, QStringLiteral("第二版"))));
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 2; }));
    ASSERT_TRUE(settle(id));

    EXPECT_EQ(texts(id), (QStringList{QStringLiteral("第二版"), QStringLiteral("第二版的答复")}));
    EXPECT_EQ(chat(id).messages.first().id, anchor);
    EXPECT_EQ(chat(id).messages.first().version(), 2);
    ASSERT_EQ(chat(id).savedVersions->size(), 1);
    // The saved tail begins with the question itself, not with its reply, so the old wording can
    // come back too.
    EXPECT_EQ(chat(id).savedVersions->first().tail.first().text, QStringLiteral("第一版"));
    EXPECT_EQ(workspace->draft(), QStringLiteral("正在写的草稿"));
}

}  // namespace
