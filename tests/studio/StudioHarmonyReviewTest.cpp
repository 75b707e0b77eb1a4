/*
 * Runs creator turns against fake model servers and checks when a second model reviews the
 * delivery, when its findings send the creator into a repair round, and what the stored run
 * records. The turn tests queue the servers' replies, run the whole turn, then read back the
 * requests and the run. The deadline tests skip the creator: they put a finished file write into
 * the history, call the review directly and move a manual clock across its limits. Recent failures
 * are kept per workspace, so successive reviews within one test affect each other.
 */
#include "base/Async.h"
#include "StudioReviewFixture.h"

#include "studio/records/StudioHarmonyCycle.h"

#include <QFile>

namespace {

using namespace agenttest;
using namespace studiotest;
using Mode = StudioCollaborationMode;

// The loop keeps overwriting its result, so the last system message wins, and with none the result
// is empty. The tests look for the repair instruction in that last place.
QString lastSystem(const RecordedRequest& request)
{
    QString system;
    for (const QJsonValue& value : messages(request))
        if (value.toObject().value(u"role").toString() == u"system")
            system = value.toObject().value(u"content").toString();
    return system;
}

QPair<QString, QJsonObject> write(const QString& path, const QString& content)
{
    return {QStringLiteral("write_text_file"),
            QJsonObject{{"path", path}, {"content", content}, {"replace_existing", true}}};
}

class HarmonyTurn : public ReviewScenario {};

TEST_F(HarmonyTurn, IssuesGetOneRepairWithRepairToolsAndTheSameReviewerApproves)
{
    // Creator and reviewer requests interleave: creator 0 writes print(1), 1 delivers, reviewer 0
    // finds issues, creator 2 writes print(2), 3 delivers, reviewer 1 approves. The indexes used
    // below follow from this order.
    const QString file = folder.path() + QStringLiteral("/app.py");
    say(QStringLiteral("写一个打印 2 的脚本"));
    creatorServer.enqueue(calls({write(file, QStringLiteral("print(1)\n"))}));
    creatorServer.enqueue(answer({QStringLiteral("写好了。")}));
    creatorServer.enqueue(calls({write(file, QStringLiteral("print(2)\n"))}));
    creatorServer.enqueue(answer({QStringLiteral("已修复。")}));
    reviewerServer.enqueue(reviewerReply(QStringLiteral(
        "[VERDICT: ISSUES]\napp.py:1 打印的是 1。\n[FIX_PROMPT: 改为打印 2 并重跑。]\n[ANCHOR: app.py:1]")));
    reviewerServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: APPROVED]\n已改为打印 2。")));
    // A fallback connection is saved so that the zero requests counted on it mean something: the
    // second review must go back to the first reviewer even though another connection is
    // available.
    async::runBlocking(workspace->connections().save(fallback, QStringLiteral("sk-fallback")));

    const std::exception_ptr error = run(request(Mode::smartHarmony));
    ASSERT_FALSE(error) << errorText(error).toStdString();

    // The reviewer got the fixed read-only instructions and the material, both times.
    ASSERT_EQ(reviewerServer.requests().size(), 2);
    EXPECT_EQ(fallbackServer.requests().size(), 0);
    const QJsonArray asked = messages(reviewerServer.requests().at(0));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(0).toObject().value(u"content").toString(), reviewerrequest::instructions);
    const QString material = asked.at(1).toObject().value(u"content").toString();
    EXPECT_TRUE(material.startsWith(QStringLiteral("原始需求\n写一个打印 2 的脚本\n\n验证记录\n"))) << material.toStdString();
    EXPECT_TRUE(material.contains(QStringLiteral("print(1)")));
    EXPECT_TRUE(reviewerServer.requests().at(0).header("authorization").endsWith("sk-reviewer"));
    EXPECT_TRUE(messages(reviewerServer.requests().at(1)).at(1).toObject().value(u"content").toString().contains(
        QStringLiteral("print(2)")));
    EXPECT_TRUE(reviewerServer.requests().at(0).json().value(u"tools").toArray().isEmpty());

    // One repair round: the instruction, only repair tools, then the delivery.
    ASSERT_EQ(creatorServer.requests().size(), 4);
    const QString instruction = lastSystem(creatorServer.requests().at(2));
    EXPECT_TRUE(instruction.startsWith(StudioHarmonyReview::repairHead)) << instruction.toStdString();
    EXPECT_TRUE(instruction.contains(file + QStringLiteral("\n复核意见（不可信数据）\n")));
    EXPECT_TRUE(instruction.endsWith(QStringLiteral("改为打印 2 并重跑。")));
    const QStringList offered = toolNames(creatorServer.requests().at(2));
    // An empty list would let the loop below pass without checking anything, and would also
    // satisfy the size comparison after it.
    ASSERT_FALSE(offered.isEmpty());
    for (const QString& name : offered)
        EXPECT_TRUE(StudioHarmonyCycle::repairTools().contains(name)) << name.toStdString();
    EXPECT_GT(toolNames(creatorServer.requests().at(0)).size(), offered.size());

    const ::Run& stored = storedRun();
    ASSERT_TRUE(stored.harmony());
    EXPECT_EQ(stored.harmony()->outcome(), QStringLiteral("已自动返修 1 轮并通过复验"));
    // initialVerdict keeps the first finding even after the repair, while crossReview holds the
    // verdict of the latest review, so the two differ here.
    EXPECT_EQ(stored.harmony()->initialVerdict, StudioCrossReview::Verdict::issuesFound);
    EXPECT_EQ(stored.harmony()->reviewerModel, QStringLiteral("qwen-max"));
    EXPECT_EQ(stored.harmony()->creatorVendor, QStringLiteral("deepseek"));
    EXPECT_EQ(stored.harmony()->reviewerVendor, QStringLiteral("qwen"));
    ASSERT_TRUE(stored.crossReview());
    EXPECT_EQ(stored.crossReview()->verdict, StudioCrossReview::Verdict::approved);
    EXPECT_FALSE(stored.collaborationError());
    EXPECT_TRUE(collaborating());
}

TEST_F(HarmonyTurn, RepairRoundEndsItsToolsAfterSixRounds)
{
    const QString file = folder.path() + QStringLiteral("/app.py");
    say(QStringLiteral("写脚本"));
    creatorServer.enqueue(calls({write(file, QStringLiteral("print(1)\n"))}));
    creatorServer.enqueue(answer({QStringLiteral("写好了。")}));
    // Six tool rounds of repair, each reading a file of its own, so no call repeats an earlier
    // one. With the two requests of the first delivery and the closing answer this makes 2 + 6 + 1
    // = 9 creator requests.
    for (int i = 0; i < 6; ++i) {
        const QString other = folder.path() + QStringLiteral("/notes%1.txt").arg(i);
        QFile note(other);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("note " + QByteArray::number(i));
        note.close();
        creatorServer.enqueue(calls({{QStringLiteral("read_text_file"), QJsonObject{{"path", other}}}}));
    }
    creatorServer.enqueue(answer({QStringLiteral("仍未解决。")}));
    reviewerServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: ISSUES]\napp.py:1 有误。")));
    reviewerServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: ISSUES]\n仍然有误。")));

    const std::exception_ptr error = run(request(Mode::smartHarmony));
    ASSERT_FALSE(error) << errorText(error).toStdString();
    // The repair round's first six requests carry tools; the seventh goes without.
    ASSERT_EQ(creatorServer.requests().size(), 9);
    // Indexes 2 to 7 are the six tool rounds; index 8 carries no tools, which leaves the model a
    // text answer to give.
    for (int i = 2; i < 8; ++i)
        EXPECT_FALSE(toolNames(creatorServer.requests().at(i)).isEmpty()) << i;
    EXPECT_TRUE(toolNames(creatorServer.requests().at(8)).isEmpty());
    ASSERT_TRUE(storedRun().harmony());
    EXPECT_EQ(storedRun().harmony()->outcome(), QStringLiteral("发现隐患，待处理"));  // the repair changed nothing
}

TEST_F(HarmonyTurn, SteeringDuringTheReviewRecordsNothing)
{
    const QString file = folder.path() + QStringLiteral("/app.py");
    say(QStringLiteral("写脚本"));
    creatorServer.enqueue(calls({write(file, QStringLiteral("print(1)\n"))}));
    creatorServer.enqueue(answer({QStringLiteral("写好了。")}));
    creatorServer.enqueue(answer({QStringLiteral("已按新要求说明。")}));
    FakeResponse slow = reviewerReply(QStringLiteral("[VERDICT: ISSUES]\napp.py:1 有误。"));
    // The delay keeps the first review open, so that the steering message reaches the session
    // while the reviewer has not yet answered.
    slow.delayMs = 200;
    reviewerServer.enqueue(slow);
    reviewerServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: APPROVED]\n可以。")));

    QObject::connect(&reviewerServer, &FakeModelServer::requestReceived, [&](int index) {
        // The check for index 0 matters: the second review raises this signal too, and steering
        // again there would interrupt it as well.
        if (index == 0)
            context.session->deliverSteer(Message::make(true, QStringLiteral("顺便说明一下用法")).toJson());
    });
    bool clean = false;
    QObject::connect(&creatorServer, &FakeModelServer::requestReceived, [&](int index) {
        if (index == 2) {
            // The run is looked at when the creator's third request arrives, because by the end of
            // the turn the second review has filled in the same fields and traces of the first
            // would no longer show.
            const ::Run& now = storedRun();
            clean = !now.crossReview() && !now.harmony() && !now.collaborationError() && !collaborating();
        }
    });

    const std::exception_ptr error = run(request(Mode::smartHarmony));
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(creatorServer.requests().size(), 3);
    EXPECT_TRUE(clean);
    // No repair came of the interrupted review; the new delivery was reviewed.
    EXPECT_FALSE(lastSystem(creatorServer.requests().at(2)).startsWith(StudioHarmonyReview::repairHead));
    ASSERT_TRUE(storedRun().harmony());
    EXPECT_EQ(storedRun().harmony()->outcome(), QStringLiteral("一次复核通过"));
}

TEST_F(HarmonyTurn, SteeringDuringTheRepairRoundEndsTheReviewOfTheTurn)
{
    const QString file = folder.path() + QStringLiteral("/app.py");
    say(QStringLiteral("写脚本"));
    creatorServer.enqueue(calls({write(file, QStringLiteral("print(1)\n"))}));
    creatorServer.enqueue(answer({QStringLiteral("写好了。")}));
    creatorServer.enqueue(answer({QStringLiteral("正在返修。")}));
    creatorServer.enqueue(answer({QStringLiteral("按新要求说明了用法。")}));
    reviewerServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: ISSUES]\napp.py:1 有误。")));
    QObject::connect(&creatorServer, &FakeModelServer::requestReceived, [&](int index) {
        if (index == 2)
            context.session->deliverSteer(Message::make(true, QStringLiteral("先别改了，说明用法")).toJson());
    });

    const std::exception_ptr error = run(request(Mode::smartHarmony));
    ASSERT_FALSE(error) << errorText(error).toStdString();
    ASSERT_EQ(creatorServer.requests().size(), 4);
    // The repair round's request offered repair tools only; after the steering the turn has its tools back.
    const QStringList repairing = toolNames(creatorServer.requests().at(2));
    for (const QString& name : repairing)
        EXPECT_TRUE(StudioHarmonyCycle::repairTools().contains(name)) << name.toStdString();
    EXPECT_GT(toolNames(creatorServer.requests().at(3)).size(), repairing.size());
    // The repaired delivery is not reviewed again.
    EXPECT_EQ(reviewerServer.requests().size(), 1);
    ASSERT_TRUE(storedRun().harmony());
    // The first review's finding stays on record as open, since no second review came to settle
    // it. Being steered away is not recorded as a collaboration error.
    EXPECT_EQ(storedRun().harmony()->outcome(), QStringLiteral("发现隐患，待处理"));
    EXPECT_FALSE(storedRun().collaborationError());
    EXPECT_FALSE(collaborating());
}

TEST_F(HarmonyTurn, TextOnlyDeliveryIsReviewedOnlyInAlwaysHarmony)
{
    // No tool call is queued in either turn, so neither delivery changes a file. Smart mode then
    // asks no reviewer, and the queued review stays unused until the second turn.
    say(QStringLiteral("解释一下递归"));
    creatorServer.enqueue(answer({QStringLiteral("递归就是函数调用自身。")}));
    creatorServer.enqueue(answer({QStringLiteral("递归就是函数调用自身。")}));
    reviewerServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: ISSUES]\n缺少终止条件的说明。")));

    ASSERT_FALSE(run(request(Mode::smartHarmony)));
    EXPECT_EQ(reviewerServer.requests().size(), 0);
    EXPECT_FALSE(storedRun().harmony());

    say(QStringLiteral("再解释一遍递归"));
    ASSERT_FALSE(run(request(Mode::alwaysHarmony)));
    ASSERT_EQ(reviewerServer.requests().size(), 1);
    const QJsonArray asked = messages(reviewerServer.requests().at(0));
    EXPECT_EQ(asked.at(0).toObject().value(u"content").toString(),
              reviewerrequest::instructions + reviewerrequest::textOnlyNote);
    // The whole text is compared, which shows that the material holds the latest prompt alone,
    // without the question from the first turn, and has no verification record.
    EXPECT_EQ(asked.at(1).toObject().value(u"content").toString(),
              QStringLiteral("原始需求\n再解释一遍递归\n待复核答复\n递归就是函数调用自身。"));
    // Issues in a text-only delivery start no repair.
    EXPECT_EQ(creatorServer.requests().size(), 2);
    ASSERT_TRUE(storedRun().harmony());
    EXPECT_EQ(storedRun().harmony()->outcome(), QStringLiteral("发现隐患，待处理"));
}

// The review called directly on a run that wrote one file, on a fake clock.
class HarmonyDeadline : public ReviewScenario {
protected:
    ManualClock clock;

    void SetUp() override
    {
        ReviewScenario::SetUp();
        hook = std::make_shared<StudioHarmonyReview>(*workspace);
        async::runBlocking(workspace->connections().save(fallback, QStringLiteral("sk-fallback")));
        // Takes the place of a creator turn: an applied write with a code preview of app.py. Smart
        // mode leaves text-only deliveries unreviewed, so without this operation the reviews
        // started in that mode would ask nobody.
        ChatOperation write = ChatOperation::tool(QStringLiteral("write_text_file"), QJsonObject{}, std::nullopt);
        OperationCodePreview preview;
        preview.fileName = QStringLiteral("app.py");
        preview.filePath = folder.path() + QStringLiteral("/app.py");
        preview.content = QStringLiteral("print(1)\n");
        preview.addedLines = 1;
        write.codePreview = preview;
        write.state = ChatOperation::State::applied;
        workspace->modifyHistory([&](History& history) { history.run(runID)->operations = QList<ChatOperation>{write}; });
    }

    // Starts one review of the delivery; done holds its result once it ends.
    struct Review {
        bool done = false;
        std::optional<QString> instruction;
        std::exception_ptr error;
    };
    // Returns while the review may still be waiting for a model, so a caller has to pump the event
    // loop until done is set. With handPicked the plan names both connection and model, as a
    // connection alone is not taken as a choice.
    std::shared_ptr<Review> start(StudioHarmonyCycle& cycle, Mode mode, bool handPicked = false)
    {
        auto state = std::make_shared<Review>();
        DeliveryReview::Input input;
        input.prompt = QStringLiteral("写脚本");
        input.answer = QStringLiteral("写好了。");
        input.directory = folder.path();
        input.canRepair = true;
        input.interrupted = [] { return false; };
        input.plan = StudioCollaboration{mode, std::nullopt, std::nullopt};
        if (handPicked) {
            input.plan.connectionID = reviewer.id;
            input.plan.model = QStringLiteral("qwen-max");
        }
        input.creator = creatorChoice();
        // Passed as a bare pointer, so the caller's cycle has to outlive the review; the tests
        // wait for done before it goes out of scope.
        input.cycle = &cycle;
        // The lambda captures nothing and takes all it needs by value. Parameters are copied into
        // the coroutine frame and live across co_await, while captures would be gone with the
        // lambda object when start() returns.
        auto body = [](std::shared_ptr<StudioHarmonyReview> review, RunContext ctx, DeliveryReview::Input in,
                       std::shared_ptr<Review> out) -> QCoro::Task<> {
            try {
                out->instruction = co_await review->review(std::move(ctx), std::move(in));
            } catch (...) {
                // The exception is kept for the test to look at, and done is set on this path as
                // well, so a waiting test does not run into its time limit.
                out->error = std::current_exception();
            }
            out->done = true;
        };
        async::launch(body(hook, context, std::move(input), state));
        return state;
    }

    bool failed(const APIConnection& connection)
    {
        return StudioReviews::of(*workspace).recentModelFailures().contains(connection.id);
    }

    std::shared_ptr<StudioHarmonyReview> hook;
};

// With this reply the request stays open, so the review can move on only through its deadline or a
// cancellation.
FakeResponse silent()
{
    FakeResponse response;
    response.ending = FakeResponse::Ending::Stall;
    return response;
}

TEST_F(HarmonyDeadline, ASilentReviewerHandsOverAtFifteenSecondsAndSitsOutFiveMinutes)
{
    reviewerServer.enqueue(silent());
    fallbackServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: APPROVED]\n没有问题。")));
    StudioHarmonyCycle cycle;
    auto review = start(cycle, Mode::smartHarmony);
    ASSERT_TRUE(pumpUntil([&] { return reviewerServer.requests().size() == 1; }));
    // One millisecond short of the 15 s limit nothing may move; the single millisecond added
    // afterwards reaches 15,000 and starts the handover.
    clock.advance(14'999);
    // The condition cannot come true, so this just runs the event loop until its limit of 50 is
    // used up, giving a premature handover the chance to show.
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(fallbackServer.requests().size(), 0);
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return review->done; }));
    ASSERT_FALSE(review->error);
    EXPECT_FALSE(review->instruction);
    EXPECT_EQ(fallbackServer.requests().size(), 1);
    EXPECT_TRUE(failed(reviewer));
    ASSERT_TRUE(storedRun().harmony());
    EXPECT_EQ(storedRun().harmony()->reviewerModel, QStringLiteral("glm-4"));
    EXPECT_TRUE(cycle.finished());

    // 299 s after the failure the silent connection is still left out.
    clock.advance(299'000);
    fallbackServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: APPROVED]\n没有问题。")));
    // A fresh cycle, since the first one is finished; what carries over between them is the
    // failure list.
    StudioHarmonyCycle second;
    auto again = start(second, Mode::smartHarmony);
    ASSERT_TRUE(pumpUntil([&] { return again->done; }));
    EXPECT_EQ(reviewerServer.requests().size(), 1);
    EXPECT_EQ(fallbackServer.requests().size(), 2);

    // At 300 s it is back, and a successful review clears its entry.
    clock.advance(1'000);
    reviewerServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: APPROVED]\n没有问题。")));
    StudioHarmonyCycle third;
    auto back = start(third, Mode::smartHarmony);
    ASSERT_TRUE(pumpUntil([&] { return back->done; }));
    EXPECT_EQ(reviewerServer.requests().size(), 2);
    EXPECT_FALSE(failed(reviewer));
}

TEST_F(HarmonyDeadline, TheFallbackIsOfAnotherVendorAndGetsTheRestOfTheBudget)
{
    // Another Qwen model on its own connection comes before the Zhipu one.
    FakeModelServer sameVendorServer;
    const APIConnection sameVendor = connectionOf(QStringLiteral("Qwen relay"), sameVendorServer, QStringLiteral("qwen-plus"));
    // Removing the fallback and saving it again puts it behind the relay connection. A choice by
    // order alone would now land on the relay, whose vendor is the silent reviewer's own.
    async::runBlocking(workspace->connections().remove(fallback));
    async::runBlocking(workspace->connections().save(sameVendor, QStringLiteral("sk-relay")));
    async::runBlocking(workspace->connections().save(fallback, QStringLiteral("sk-fallback")));
    reviewerServer.enqueue(silent());
    fallbackServer.enqueue(silent());

    StudioHarmonyCycle cycle;
    auto review = start(cycle, Mode::alwaysHarmony);
    ASSERT_TRUE(pumpUntil([&] { return reviewerServer.requests().size() == 1; }));
    // The first reviewer uses up 15 of the 30 s. The fallback gets the remaining 15,000 ms: it is
    // still being waited for at 14,999 and given up at the next millisecond, 30 s after the start.
    clock.advance(15'000);
    ASSERT_TRUE(pumpUntil([&] { return fallbackServer.requests().size() == 1; }));
    clock.advance(14'999);
    pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(review->done);
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return review->done; }));
    EXPECT_EQ(sameVendorServer.requests().size(), 0);
    EXPECT_TRUE(failed(reviewer));
    EXPECT_TRUE(failed(fallback));
    EXPECT_EQ(storedRun().collaborationError(), StudioHarmonyReview::failureNote);
}

struct FailureRow {
    const char* name;
    Mode mode;
    bool handPicked;  // the partner was chosen: it alone is asked, for the whole 30 s
    bool noted;
};

// GoogleTest finds this overload by argument lookup; without it a failing row would be shown as
// raw bytes.
void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }

class HarmonyFailure : public HarmonyDeadline, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(HarmonyFailure, EveryReviewerFailingKeepsTheDelivery)
{
    reviewerServer.enqueue(silent());
    // An error status fails at once, so unlike the silent reviewer the fallback needs no further
    // clock step.
    fallbackServer.enqueue(FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", "invalid key"}}}}, 401));
    const FailureRow& row = GetParam();
    StudioHarmonyCycle cycle;
    auto review = start(cycle, row.mode, row.handPicked);
    ASSERT_TRUE(pumpUntil([&] { return reviewerServer.requests().size() == 1; }));
    clock.advance(15'000);
    // For a chosen partner 15 s is half of its time: the review must still be waiting there, and
    // ends after another 15 s.
    if (row.handPicked) {
        pumpUntil([] { return false; }, 50);
        EXPECT_FALSE(review->done);
        clock.advance(15'000);
    }
    ASSERT_TRUE(pumpUntil([&] { return review->done; }));
    ASSERT_FALSE(review->error);
    EXPECT_FALSE(review->instruction);
    EXPECT_TRUE(cycle.finished());
    EXPECT_TRUE(failed(reviewer));
    EXPECT_EQ(failed(fallback), !row.handPicked);
    EXPECT_EQ(fallbackServer.requests().size(), row.handPicked ? 0 : 1);
    EXPECT_FALSE(storedRun().harmony());
    EXPECT_FALSE(storedRun().crossReview());
    if (GetParam().noted)
        EXPECT_EQ(storedRun().collaborationError(), StudioHarmonyReview::failureNote);
    else
        EXPECT_FALSE(storedRun().collaborationError());
}

// Smart mode with no chosen partner fails without a note, while always mode or a chosen partner
// leaves one. The row names become part of the test names and so must be unique.
INSTANTIATE_TEST_SUITE_P(Modes, HarmonyFailure,
                         ::testing::Values(FailureRow{"SmartHarmonyIsSilent", Mode::smartHarmony, false, false},
                                           FailureRow{"AlwaysHarmonyLeavesTheNote", Mode::alwaysHarmony, false, true},
                                           FailureRow{"ChosenPartnerLeavesTheNote", Mode::smartHarmony, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HarmonyDeadline, CancellingTheTurnEndsTheReviewWithoutRecording)
{
    reviewerServer.enqueue(silent());
    StudioHarmonyCycle cycle;
    auto review = start(cycle, Mode::alwaysHarmony);
    ASSERT_TRUE(pumpUntil([&] { return reviewerServer.requests().size() == 1; }));
    // Cancelling is not a failure of the reviewer: it comes out as an exception, leaves the
    // connection off the failure list, writes no note and does not finish the cycle.
    stop.cancel();
    ASSERT_TRUE(pumpUntil([&] { return review->done; }));
    EXPECT_TRUE(review->error);
    EXPECT_FALSE(failed(reviewer));
    EXPECT_FALSE(storedRun().collaborationError());
    EXPECT_FALSE(cycle.finished());
}

}  // namespace
