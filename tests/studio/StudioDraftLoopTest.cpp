/*
 * Runs StudioDualDraft::candidate against a fake model server, with its tools working on a small
 * prepared copy of a project. A test queues the model's replies, run blocks until the slot ends,
 * and the returned candidate is checked along with the requests the server recorded. The results
 * of the calls in one reply travel in the next request, so messages(1) shows what the model was
 * told about the first reply. Replies have to be queued before run, since nothing else can add
 * them while it blocks.
 */
#include "studio/StudioDraftLoop.h"
#include "agent/calls/ToolCallAdmission.h"
#include "base/Text.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "files/LocalFileDefinitions.h"
#include "studio/StudioDualDraftTools.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Expected both for too many calls in one reply and for a call made in the closing round.
const QString kBudget = QStringLiteral("探索超出操作预算。");
// Expected for a call without an id and for an answer that holds only white space.
const QString kInvalid = QStringLiteral("接口返回的内容与 OpenAI 兼容格式不一致。");

// The arguments go in as a string of compact JSON, not as a nested object, which is how the OpenAI
// chat format carries them.
QJsonObject toolCall(const QString& id, const QString& name, const QJsonObject& arguments)
{
    QJsonObject call{{QStringLiteral("type"), QStringLiteral("function")},
                     {QStringLiteral("function"),
                      QJsonObject{{QStringLiteral("name"), name},
                                  {QStringLiteral("arguments"),
                                   QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}}}};
    // An empty id leaves the key out altogether, which is how a malformed call is built.
    if (!id.isEmpty())
        call.insert(QStringLiteral("id"), id);
    return call;
}

FakeResponse reply(const QString& content, const QJsonArray& calls = {})
{
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    // A plain answer has no tool_calls key at all, rather than an empty array.
    if (!calls.isEmpty())
        message.insert(QStringLiteral("tool_calls"), calls);
    return FakeResponse::json(QJsonObject{
        {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}}}});
}

QJsonObject write(const QString& path, const QString& content)
{
    return {{QStringLiteral("path"), path}, {QStringLiteral("content"), content}};
}

class DraftLoop : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        shadow.root = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/A");
        ASSERT_TRUE(QDir().mkpath(shadow.root + QStringLiteral("/src")));
        QFile file(shadow.root + QStringLiteral("/src/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when it goes out of scope at the end of SetUp, before a
        // run can read it.
        file.write("old\n");
        // Must equal the text written to the file above: staged writes take their baseline hash
        // from the copy-time text, and a write that returns to it is dropped.
        shadow.original.insert(QStringLiteral("src/a.txt"), QStringLiteral("old\n"));
        // The system message ends with this listing, which the first test checks word for word.
        shadow.listing = QStringLiteral("src/a.txt");
        connection.id = QUuid::createUuid();
        connection.name = QStringLiteral("local");
        connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
        connection.models = {QStringLiteral("draft-model")};
    }

    // Repeated runs in one test share the server, the copy and the token, so recorded requests and
    // changes to the copy carry over from one to the next.
    StudioDraftCandidate run(const QString& slot = QStringLiteral("A"))
    {
        const QList<QJsonObject> context{{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), QStringLiteral("改一下")}}};
        return async::runBlocking(StudioDualDraft::candidate(
            slot, ModelChoice{connection, QStringLiteral("draft-model")}, QStringLiteral("sk"), shadow, context,
            StudioDualDraft::tools(LocalFiles::definitions()), std::nullopt,
            [this]() -> QCoro::Task<> {
                ++checkpoints;
                co_return;
            },
            token));
    }

    // The index counts from 0 over the whole test. QList::at does not tolerate an index past the
    // end, so check the number of requests first.
    QJsonArray messages(int request) const
    {
        return server.requests().at(request).json().value(u"messages").toArray();
    }

    QTemporaryDir m_dir;
    FakeModelServer server;
    APIConnection connection;
    StudioDualDraft::Shadow shadow;
    // Handed to each run; cancelling it from a timer is how a test stops a run that is blocking.
    CancellationToken token;
    int checkpoints = 0;
};

TEST_F(DraftLoop, AWriteIsHeldBackAndTheSummaryCloses)
{
    // The second call names a tool that drafts do not offer, so one reply covers both an applied
    // and a refused operation.
    server.enqueue(reply(QStringLiteral("<think>plan</think>先改"),
                         {toolCall(QStringLiteral("c1"), QStringLiteral("write_text_file"), write(QStringLiteral("src/a.txt"), QStringLiteral("new\n"))),
                          toolCall(QStringLiteral("c2"), QStringLiteral("move_item"), {})}));
    server.enqueue(reply(QStringLiteral("  改好了，测试通过。\n")));
    const StudioDraftCandidate candidate = run();

    // The streamed part is evaluated only when the expectation fails, so the error is dereferenced
    // only when there is one.
    EXPECT_FALSE(candidate.error) << qPrintable(*candidate.error);
    EXPECT_EQ(candidate.slot, QStringLiteral("A"));
    // The white space around the model's closing answer is trimmed.
    EXPECT_EQ(candidate.summaryText, QStringLiteral("改好了，测试通过。"));
    ASSERT_EQ(candidate.stagedWrites.size(), 1);
    EXPECT_EQ(candidate.stagedWrites[0].content, QStringLiteral("new\n"));
    // The baseline is the hash of the text before the draft, which adoption later needs to notice
    // a changed file.
    EXPECT_EQ(candidate.stagedWrites[0].baselineHash, StagedWrite::hash(QStringLiteral("old\n")));
    ASSERT_EQ(candidate.operations.size(), 2);
    EXPECT_EQ(candidate.operations[0].state, ChatOperation::State::applied);
    EXPECT_EQ(candidate.operations[1].state, ChatOperation::State::failed);

    ASSERT_EQ(server.requests().size(), 2);
    // The second request holds the system message at 0, the user's at 1, the assistant's at 2, and
    // the results of c1 and c2 at 3 and 4.
    const QJsonArray second = messages(1);
    const QString system = second.at(0).toObject().value(u"content").toString();
    EXPECT_TRUE(system.startsWith(QStringLiteral("你正在制作独立的 A 稿。优先简洁、最小改动和兼容性。")));
    EXPECT_TRUE(system.endsWith(QStringLiteral("项目文件\nsrc/a.txt")));
    EXPECT_EQ(second.at(1).toObject().value(u"content").toString(), QStringLiteral("改一下"));
    // The think block is removed before the assistant's text is sent back.
    EXPECT_EQ(second.at(2).toObject().value(u"content").toString(), QStringLiteral("先改"));
    const QString refused = second.at(4).toObject().value(u"content").toString();
    EXPECT_EQ(refused, QStringLiteral("操作未完成：该工具或参数不适用于隔离草稿。"));
    // No message may reveal where the copy lies on disk; the model sees relative paths only.
    for (const QJsonValue& message : second)
        EXPECT_FALSE(message.toObject().value(u"content").toString().contains(shadow.root));
    // A lower bound, so additional checkpoints do not break the test.
    EXPECT_GE(checkpoints, 6);
}

// A call refused before its arguments are read is named on one line, masked and bounded, and keeps what the
// model was told.
TEST_F(DraftLoop, ARefusedCallsStepIsNamedAsTheAgentsRefusedCallsAre)
{
    // Combines a value that must be masked with a line feed that must become a space, giving a
    // single line.
    const QString secretName = QStringLiteral("token=sk-abcdefghijklmnop\nrm_all");
    const QString longName = QString(3000, u'x');
    server.enqueue(reply(QStringLiteral("先看"), {toolCall(QStringLiteral("c1"), secretName, {}),
                                                 toolCall(QStringLiteral("c2"), longName, {})}));
    server.enqueue(reply(QStringLiteral("好了。")));
    const StudioDraftCandidate candidate = run();

    ASSERT_EQ(candidate.operations.size(), 2);
    const QJsonArray second = messages(1);
    const QString told = QStringLiteral("操作未完成：该工具或参数不适用于隔离草稿。");
    // The long name is cut by the same helper and limit that the test includes, so a changed limit
    // needs no edit here.
    const QString details[] = {QStringLiteral("[敏感内容已隐藏] rm_all"), text::shortened(longName, admission::stepNameLongest)};
    for (int i = 0; i < 2; ++i) {
        const ChatOperation& step = candidate.operations[i];
        EXPECT_EQ(step.state, ChatOperation::State::failed) << i;
        EXPECT_EQ(step.detail, details[i]) << i;
        EXPECT_EQ(step.failureText().value_or(QString()), told) << i;
        // Results start at index 3, after the system, user and assistant messages, and keep the
        // order of the calls.
        EXPECT_EQ(second.at(3 + i).toObject().value(u"content").toString(), told) << i;
        EXPECT_FALSE(step.hoverText().contains(QStringLiteral("sk-"))) << i;
    }
}

TEST_F(DraftLoop, BudgetAndMalformedRepliesEndTheSlotKeepingWhatRan)
{
    // The last field is the number of operations that must survive the error.
    struct Case {
        const char* name;
        QList<FakeResponse> replies;
        QString error;
        qsizetype operations;
    };
    // Thirteen calls in one reply are refused as a whole, so none of them is recorded. In the case
    // after it, the call with an id has already run when the one without is met, which leaves one
    // operation.
    QJsonArray thirteen;
    for (int k = 0; k < 13; ++k)
        thirteen.append(toolCall(QStringLiteral("c%1").arg(k), QStringLiteral("inspect_project"), {}));
    const QList<Case> cases{
        {"thirteenCalls", {reply({}, thirteen)}, kBudget, 0},
        {"callWithoutId",
         {reply({}, {toolCall(QStringLiteral("c1"), QStringLiteral("inspect_project"), {}),
                     toolCall(QString(), QStringLiteral("inspect_project"), {})})},
         kInvalid, 1},
        {"emptyAnswer", {reply(QStringLiteral("  \n"))}, kInvalid, 0},
    };
    // The server is shared by the cases, so each must use up its replies; a leftover would answer
    // the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const FakeResponse& response : c.replies)
            server.enqueue(response);
        const StudioDraftCandidate candidate = run(QStringLiteral("B"));
        EXPECT_EQ(candidate.error, c.error);
        EXPECT_EQ(candidate.operations.size(), c.operations);
        EXPECT_TRUE(candidate.summaryText.isEmpty());
    }
}

TEST_F(DraftLoop, TheClosingRoundAcceptsNoMoreTools)
{
    // Replies 1 to 18 each get their call run. The nineteenth answers the closing request, and its
    // call ends the slot with the budget error instead of running.
    for (int round = 1; round <= 19; ++round)
        server.enqueue(reply({}, {toolCall(QStringLiteral("r%1").arg(round), QStringLiteral("inspect_project"), {})}));
    const StudioDraftCandidate candidate = run();
    EXPECT_EQ(candidate.error, kBudget);
    EXPECT_EQ(candidate.operations.size(), 18);
    ASSERT_EQ(server.requests().size(), 19);
    const QJsonObject last = server.requests().at(18).json();
    // Passes whether the closing request leaves the tools key out or sends an empty array.
    EXPECT_FALSE(last.contains(u"tools") && !last.value(u"tools").toArray().isEmpty());
    EXPECT_EQ(messages(18).last().toObject().value(u"content").toString(), QStringLiteral("结束探索，仅简述已有成果和未解决的问题。"));
}

TEST_F(DraftLoop, AWriteBackToTheCopyTimeTextIsDropped)
{
    // The calls run in order: a.txt goes from old to new and back to old, so it has no net change,
    // while b.txt is created and then overwritten, leaving one staged write.
    server.enqueue(reply({}, {toolCall(QStringLiteral("c1"), QStringLiteral("write_text_file"), write(QStringLiteral("src/a.txt"), QStringLiteral("new\n"))),
                              toolCall(QStringLiteral("c2"), QStringLiteral("write_text_file"), write(QStringLiteral("src/b.txt"), QStringLiteral("b\n"))),
                              toolCall(QStringLiteral("c3"), QStringLiteral("write_text_file"), write(QStringLiteral("src/b.txt"), QStringLiteral("b2\n"))),
                              toolCall(QStringLiteral("c4"), QStringLiteral("write_text_file"), write(QStringLiteral("src/a.txt"), QStringLiteral("old\n")))}));
    server.enqueue(reply(QStringLiteral("done")));
    const StudioDraftCandidate candidate = run();
    ASSERT_EQ(candidate.operations.size(), 4);
    ASSERT_EQ(candidate.stagedWrites.size(), 1);
    EXPECT_EQ(candidate.stagedWrites[0].path, QStringLiteral("src/b.txt"));
    // Only the last write to a file that is still staged keeps its preview. Operations 0 and 1
    // were overtaken by later writes, and 3 brought back the original text.
    EXPECT_FALSE(candidate.operations[0].codePreview);
    EXPECT_FALSE(candidate.operations[1].codePreview);
    EXPECT_TRUE(candidate.operations[2].codePreview);
    EXPECT_FALSE(candidate.operations[3].codePreview);
}

TEST_F(DraftLoop, AFencedFileAnswerIsSavedInTheCopy)
{
    // The file name comes from the line that opens the fence. One reply is enough, as the saved
    // file ends the slot without another request.
    server.enqueue(reply(QStringLiteral("```html index.html\n<p>hi</p>\n```\n")));
    const StudioDraftCandidate candidate = run();
    ASSERT_FALSE(candidate.error) << qPrintable(*candidate.error);
    ASSERT_EQ(candidate.operations.size(), 1);
    EXPECT_EQ(candidate.operations[0].state, ChatOperation::State::applied);
    ASSERT_EQ(candidate.stagedWrites.size(), 1);
    // With no prose in the answer, the summary is made from the path of the staged file.
    EXPECT_EQ(candidate.summaryText, QStringLiteral("已生成 ") + candidate.stagedWrites[0].path);
}

TEST_F(DraftLoop, AStopDuringTheRequestThrowsTheCancellation)
{
    // The stalled stream never completes, so the run can end only through the token.
    server.enqueue(FakeResponse::eventStream({}, FakeResponse::Ending::Stall));
    // Fires only because the blocking run keeps the event loop turning; the delay lets the request
    // get under way first.
    QTimer::singleShot(200, [this] { token.cancel(); });
    // A cancellation leaves run as an exception, unlike budget and format errors, which are
    // returned in the candidate.
    EXPECT_THROW(run(), Cancelled);
}

}  // namespace
