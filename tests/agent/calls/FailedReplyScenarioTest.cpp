// Failed model requests through the whole loop: where the reply broke off,
// the kept streamed answer and the one automatic resumption of a draft.
#include "CallScenario.h"

#include "provider/ConnectionError.h"

#include <QFile>

using namespace callscenario;

namespace {

FakeResponse cutWrite(const QString& path, const QString& partial, const QString& id)
{
    const QString arguments = QStringLiteral("{\"path\":\"") + path + QStringLiteral("\",\"content\":\"") + partial;
    const QJsonObject call{{QStringLiteral("index"), 0},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("type"), QStringLiteral("function")},
                           {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), QStringLiteral("write_text_file")},
                                                                    {QStringLiteral("arguments"), arguments}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{QStringLiteral("tool_calls"), QJsonArray{call}}})}, false),
                                     FakeResponse::Ending::Cut);
}

}  // namespace

TEST_F(CallScenario, FailedRequestsEndTheTurnSayingWhereTheReplyBrokeOff)
{
    workspace->setAccess(Access::full);
    const QString interrupted = ConnectionError::interruptedStream().message();
    const QString path = folder + QStringLiteral("/poem.txt");
    struct Row {
        const char* name;
        QList<FakeResponse> responses;
        QString error;
        std::optional<QString> keptAnswer;  // the interrupted message stored
    };
    const QList<Row> rows{
        {"a stream cut after some answer text keeps the text",
         {FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{QStringLiteral("content"), QStringLiteral("答案的前半")}})}, false),
                                    FakeResponse::Ending::Cut)},
         interrupted, QStringLiteral("答案的前半")},
        {"a rejected request ends with the provider's message",
         {FakeResponse::json({{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QStringLiteral("bad key")}}}}, 401)},
         ConnectionError::rejected(401).message(), std::nullopt},
        {"a second cut inside the resumed file is not resumed again",
         {cutWrite(path, QStringLiteral("第一"), QStringLiteral("w1")), cutWrite(path, QStringLiteral("第一行\\n第"), QStringLiteral("w2"))},
         interrupted + QStringLiteral("\n「poem.txt」的草稿已保留，可继续任务。"), std::nullopt},
    };
    for (const Row& row : rows) {
        const QUuid chat = addConversation();
        for (const FakeResponse& response : row.responses)
            server.enqueue(response);
        const int before = int(server.requests().size());
        QUuid runID;
        const TurnResult result = runTurn(chat, QStringLiteral("写一首诗到 poem.txt"), &runID);
        EXPECT_TRUE(result.failed) << row.name;
        EXPECT_EQ(result.error, row.error) << row.name;
        EXPECT_EQ(int(server.requests().size()) - before, int(row.responses.size())) << row.name;
        const Message& last = conversation(chat)->messages.last();
        if (row.keptAnswer) {
            EXPECT_EQ(last.text, *row.keptAnswer) << row.name;
            EXPECT_EQ(last.interrupted, true) << row.name;
            EXPECT_EQ(last.deliveryIssue(), row.error) << row.name;
        } else {
            EXPECT_TRUE(last.fromUser) << row.name;
        }
        EXPECT_FALSE(QFile::exists(path)) << row.name;
        if (row.responses.size() == 2) {
            EXPECT_TRUE(run(runID)->unfinishedFile().has_value()) << row.name;
            EXPECT_EQ(run(runID)->streamInterrupted, true) << row.name;
        }
    }
}
