/*
 * Checks which model requests a run's integrity receipt records, and that the receipt survives
 * saving. The fake server's replies name a model, so the receipt kept on the run in the history
 * shows which reply it was built from. A run's first request fills the receipt's initial part, and
 * the follow-up request after a tool call lands in additional. Replies are queued before a turn is
 * sent and are used up in the order the requests arrive, and a run has to be settled before its
 * final receipt is read.
 */
#include "TurnScenario.h"

#include "integrity/ExecutionIntegrityBenchmark.h"
#include "provider/ModelAPI.h"
#include "store/IntegrityRecorder.h"
#include "store/RunStatus.h"

#include <QFile>

using namespace turntest;

namespace {

class IntegrityReceiptRun : public TurnScenario {
public:
    // Builds one streamed chunk that names its model. The default finish is a JSON null, not an
    // undefined value, so a chunk made without a finish still carries finish_reason as null; only
    // an explicitly undefined value leaves the key out.
    static QByteArray servedChunk(const QString& model, const QJsonObject& delta, const QJsonValue& finish = QJsonValue())
    {
        QJsonObject choice{{"index", 0}, {"delta", delta}};
        if (!finish.isUndefined())
            choice.insert("finish_reason", finish);
        return QJsonDocument(QJsonObject{{"model", model}, {"choices", QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
    }

    // Streams a complete answer as two chunks, the text and then an empty delta with finish
    // "stop". Both name the same model.
    static FakeResponse served(const QString& model, const QString& text, int delayMs = 0)
    {
        FakeResponse reply = FakeResponse::eventStream(
            FakeResponse::sseEvents({servedChunk(model, {{"content", text}}), servedChunk(model, {}, "stop")}));
        reply.delayMs = delayMs;
        return reply;
    }

    // No run and no receipt both give an empty list, while a recorded request without a returned
    // model shows as "-", so a missing request and a missing model name look different in a
    // failure.
    QStringList returnedModels(const QUuid& conversation) const
    {
        QStringList models;
        const ::Run* run = latestRun(conversation);
        if (run && run->integrity())
            for (const auto& request : run->integrity()->requests())
                models.append(request.returnedModel.value_or(QStringLiteral("-")));
        return models;
    }
};

TEST_F(IntegrityReceiptRun, AToolRoundAddsOneRequestAndTheFileKeepsTheReceipt)
{
    // The tool call makes the run send a second request with the command's result. The two replies
    // name different models, which ties served-1 to the initial part and served-2 to the single
    // additional entry.
    const QJsonArray calls{QJsonObject{{"index", 0},
                                       {"id", "call_0"},
                                       {"type", "function"},
                                       {"function", QJsonObject{{"name", "run_command"}, {"arguments", R"({"command":"echo hi"})"}}}}};
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents(
        {servedChunk("served-1", {{"tool_calls", calls}}), servedChunk("served-1", {}, "tool_calls")})));
    server.enqueue(served(QStringLiteral("served-2"), QStringLiteral("做完了")));
    const QUuid id = newConversation();
    type(QStringLiteral("运行 echo"));
    turns->send();
    ASSERT_TRUE(settle(id));
    ASSERT_EQ(latestRun(id)->status, runstatus::completed);

    ASSERT_TRUE(latestRun(id)->integrity());
    // Taken by value, so the comparison with the stored run below uses the receipt as it was
    // before saving.
    const ExecutionIntegrityReceipt receipt = *latestRun(id)->integrity();
    EXPECT_EQ(receipt.initial.returnedModel, QStringLiteral("served-1"));
    ASSERT_EQ(receipt.additional.size(), 1);
    EXPECT_EQ(receipt.additional.first().returnedModel, QStringLiteral("served-2"));
    EXPECT_EQ(receipt.initial.requestedModel, QStringLiteral("test-model"));
    EXPECT_EQ(receipt.initial.connectionID, connection.id);
    EXPECT_EQ(receipt.initial.engineKind, ExecutionIntegrityReceipt::EngineKind::customGateway(QStringLiteral("127.0.0.1")));

    async::runBlocking(workspace->persist());
    QFile file(historyPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The raw bytes are checked as well as the parsed history: a changed key would still
    // round-trip if writer and reader changed together, but files already on disk would no longer
    // match.
    EXPECT_TRUE(bytes.contains("\"engineKind\":{\"customGateway\":{\"_0\":\"127.0.0.1\"}}"));
    const History saved = storedHistory();
    const ::Run* stored = saved.run(latestRun(id)->id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->integrity(), receipt);
}

TEST_F(IntegrityReceiptRun, TwoConversationsEachRecordOnlyTheirOwnRun)
{
    // The longer delay on the first reply leaves room for B to start, and to finish first, while A
    // is still waiting. A receipt filed under whichever run is shown or newest would then mix up
    // the two models.
    server.enqueue(served(QStringLiteral("served-a"), QStringLiteral("甲"), 400));
    server.enqueue(served(QStringLiteral("served-b"), QStringLiteral("乙"), 100));
    const QUuid a = newConversation();
    type(QStringLiteral("甲的问题"));
    turns->send();
    // B may only send once A's request has arrived; otherwise B could take the reply meant for A
    // and the expected names would swap.
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));
    const QUuid b = newConversation();
    type(QStringLiteral("乙的问题"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 2; }));
    ASSERT_TRUE(settle(a));
    ASSERT_TRUE(settle(b));
    EXPECT_EQ(returnedModels(a), QStringList{"served-a"});
    EXPECT_EQ(returnedModels(b), QStringList{"served-b"});
}

TEST_F(IntegrityReceiptRun, ACheckUpInsideARunLeavesItsReceiptAlone)
{
    // Three replies for three requests: the run's own call, then the check-up's logic question,
    // answered with 51, and its tool question, answered by a record_probe_result call.
    server.enqueue(FakeResponse::json(QJsonObject{
        {"model", "test-model"},
        {"choices", QJsonArray{QJsonObject{{"index", 0},
                                           {"message", QJsonObject{{"role", "assistant"}, {"content", "先答"}}},
                                           {"finish_reason", "stop"}}}}}));
    server.enqueue(served(QStringLiteral("test-model"), QStringLiteral("51")));
    const QJsonArray calls{QJsonObject{{"index", 0},
                                       {"id", "call_1"},
                                       {"type", "function"},
                                       {"function", QJsonObject{{"name", "record_probe_result"}, {"arguments", R"({"answer":51})"}}}}};
    server.enqueue(FakeResponse::eventStream(FakeResponse::sseEvents(
        {servedChunk("test-model", {{"tool_calls", calls}}), servedChunk("test-model", {}, "tool_calls")})));

    const QUuid id = newConversation();
    const ModelChoice choice{connection, QStringLiteral("test-model")};
    // Both are filled inside the session's coroutine and read after it settles. An empty one means
    // that the coroutine never got that far.
    std::optional<ExecutionIntegrityBenchmark::Report> report;
    std::optional<ExecutionIntegrityReceipt> during;
    turns->startSession(id, QStringLiteral("体检"), false, false, [&](RunContext context) -> QCoro::Task<> {
        TurnCallbacks callbacks;
        // Only the run's own request is given this audit callback. The check-up below gets no
        // callbacks, although it runs under the same cancellation.
        callbacks.audit = integrityrecorder::audit(context);
        ModelTurn turn{connection, QStringLiteral("sk-test"), choice.model,
                       QJsonArray{QJsonObject{{"role", "user"}, {"content", "hi"}}}, {}, {}};
        co_await ModelAPI::complete(turn, callbacks, context.cancellation);
        report = co_await ExecutionIntegrityBenchmark::run(choice, QStringLiteral("sk-test"), std::nullopt,
                                                           std::chrono::seconds(30), context.cancellation);
        // Read while the run is still going, so that a check-up request added now and dropped at
        // the end of the run would show up too.
        during = workspace->history().run(context.runId)->integrity();
    });
    ASSERT_TRUE(settle(id));
    ASSERT_TRUE(report) << latestRun(id)->status.toStdString();
    EXPECT_TRUE(report->logic.passed);
    EXPECT_TRUE(report->tools.passed);
    ASSERT_EQ(server.requests().size(), 3);
    ASSERT_TRUE(during);
    EXPECT_TRUE(during->additional.isEmpty());
    ASSERT_TRUE(latestRun(id)->integrity());
    EXPECT_TRUE(latestRun(id)->integrity()->additional.isEmpty());
}

TEST_F(IntegrityReceiptRun, ARunDeletedMeanwhileTakesNoReceipt)
{
    const QUuid id = newConversation();
    ::Run run = ::Run::make(id, QStringLiteral("已删"), runstatus::completed);
    // Put at the front, so that removeFirst below takes out exactly this run.
    workspace->modifyHistory([&](History& history) { history.runs.prepend(run); });
    RunContext context;
    context.workspace = workspace.get();
    const ExecutionIntegrityReceipt receipt =
        ExecutionIntegrityReceipt::make(ModelChoice{connection, QStringLiteral("test-model")}, {}, {});
    EXPECT_FALSE(integrityrecorder::audit(context));  // no run bound: records nowhere

    context.receiptRun = run.id;
    auto audit = integrityrecorder::audit(context);
    ASSERT_TRUE(audit);
    // The audit was made while the run existed and is called after it is gone, like a request that
    // ends after its run was deleted. It must neither fail nor bring the run back.
    workspace->modifyHistory([&](History& history) { history.runs.removeFirst(); });
    audit(ModelChoice{connection, QStringLiteral("test-model")}, {}, {});
    EXPECT_FALSE(workspace->history().run(run.id));
    // The same rule holds for recording directly by run id, without the callback in between.
    integrityrecorder::record(*workspace, run.id, receipt);
    EXPECT_FALSE(workspace->history().run(run.id));
}

}  // namespace
