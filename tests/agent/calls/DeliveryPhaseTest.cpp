// checkDelivery on built rounds: the one verification repair round, the
// review hook and the loop reminder after a reply's last call.
#include "PhaseFixture.h"

#include "agent/calls/DeliveryChecks.h"

using namespace callscenario;

namespace {

// Fails every check, so a test can tell whether the phase stops asking for repairs by itself. It
// also records the project it was given and counts its calls.
class FailingVerifier : public AutoVerifier {
public:
    std::optional<QString> lastProject;
    int checks = 0;
    QCoro::Task<std::optional<Failure>> check(RunContext, std::optional<QString>, std::optional<QString> project) override
    {
        ++checks;
        lastProject = project;
        // The report contains a token so that a test can see whether it is masked before it
        // reaches the model.
        co_return Failure{{QStringLiteral("/p/a.html"), QStringLiteral("/p/b.js")}, QStringLiteral("token=abc 语法错误")};
    }
    // QString::replace edits in place, so the const report is copied first.
    QString redacted(const QString& report) const override
    {
        QString masked = report;
        return masked.replace(QStringLiteral("token=abc"), QStringLiteral("[敏感内容已隐藏]"));
    }
};

// Records each input it is asked to review and answers with the instruction set by the test; an
// empty optional means no repair is wanted.
class RepairingReview : public DeliveryReview {
public:
    QList<Input> seen;
    std::optional<QString> instruction;
    QCoro::Task<std::optional<QString>> review(RunContext, Input input) override
    {
        seen.append(input);
        const std::optional<QString> answer = instruction;
        co_return answer;
    }
};

// Blocks until the decision is made and returns only its kind; the messages added along the way
// are read from the round's state. Without a reply argument there is no reasoning to carry over.
DeliveryDecision::Kind decide(AgentToolCallPhase& phase, AgentRound& round, const QString& answer, const QJsonObject& reply = {})
{
    return async::runBlocking(phase.checkDelivery(round, answer, reply)).kind;
}

}  // namespace

TEST_F(PhaseFixture, AFailedCheckGetsOneRepairRoundThenTheReplyIsDelivered)
{
    auto verifier = std::make_shared<FailingVerifier>();
    hooks.verifier = verifier;
    // The phase receives its hooks at construction, so it is rebuilt after the verifier is set.
    phase = std::make_unique<AgentToolCallPhase>(hooks);
    request.mode = Access::full;
    AgentRound r = round({definition(QStringLiteral("write_text_file"))});

    EXPECT_EQ(decide(*phase, r, QStringLiteral("页面做好了。")), DeliveryDecision::Kind::nextRound);
    EXPECT_EQ(verifier->lastProject, folder);  // full access, tools on: the project's tests may run
    EXPECT_TRUE(state.repairToolsOnly);
    // Guards the index size() - 2 below: the repair round adds the model's own answer and then the
    // repair message.
    ASSERT_GE(state.modelMessages.size(), 2);
    const QJsonObject assistant = state.modelMessages.at(state.modelMessages.size() - 2).toObject();
    // The comparison covers the whole object, so an empty reply must not leave a reasoning field
    // in the message.
    EXPECT_EQ(assistant, (QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), QStringLiteral("页面做好了。")}}));
    const QString repair = state.modelMessages.last().toObject().value(QStringLiteral("content")).toString();
    // The expected report is the masked one: "token=abc 语法错误" must reach the model as "[敏感内容已隐藏]
    // 语法错误".
    EXPECT_EQ(repair, deliverychecks::verificationRepair({QStringLiteral("/p/a.html"), QStringLiteral("/p/b.js")},
                                                         QStringLiteral("[敏感内容已隐藏] 语法错误")));

    // The repaired reply fails the check again: it is delivered, no second repair.
    const int before = int(state.modelMessages.size());
    // The verifier still fails here, but the single repair is spent. The unchanged message count
    // shows that no further request was prepared, and the count of 2 shows that the check itself
    // still ran.
    EXPECT_EQ(decide(*phase, r, QStringLiteral("修好了。")), DeliveryDecision::Kind::deliver);
    EXPECT_EQ(state.modelMessages.size(), before);
    EXPECT_EQ(verifier->checks, 2);
}

TEST_F(PhaseFixture, TheCheckRunsWithoutAProjectWhenEveryActionAsks)
{
    auto verifier = std::make_shared<FailingVerifier>();
    hooks.verifier = verifier;
    phase = std::make_unique<AgentToolCallPhase>(hooks);
    workspace->setAccess(Access::ask);
    AgentRound r = round({definition(QStringLiteral("write_text_file"))});
    decide(*phase, r, QStringLiteral("好了。"));
    // lastProject is empty from the start, so this count is what proves the check took place and
    // was given no project.
    EXPECT_EQ(verifier->checks, 1);
    EXPECT_FALSE(verifier->lastProject.has_value());
}

TEST_F(PhaseFixture, TheReviewMayStartOneRepairWithTheRepliesReasoning)
{
    auto review = std::make_shared<RepairingReview>();
    review->instruction = QStringLiteral("合璧返修（仅此一轮）。请修正标题。");
    hooks.review = review;
    phase = std::make_unique<AgentToolCallPhase>(hooks);
    AgentRound r = round({definition(QStringLiteral("write_text_file"))});
    // The reasoning must return with the assistant message in the repair round, so it is looked
    // for there below.
    const QJsonObject reply{{QStringLiteral("reasoning_content"), QStringLiteral("想法")}};

    EXPECT_EQ(decide(*phase, r, QStringLiteral("完成。"), reply), DeliveryDecision::Kind::nextRound);
    ASSERT_EQ(review->seen.size(), 1);
    EXPECT_EQ(review->seen.first().answer, QStringLiteral("完成。"));
    EXPECT_TRUE(review->seen.first().canRepair);
    EXPECT_EQ(state.modelMessages.at(state.modelMessages.size() - 2).toObject().value(QStringLiteral("reasoning_content")).toString(),
              QStringLiteral("想法"));
    // The review's instruction is passed to the model word for word, as the last message.
    EXPECT_EQ(state.modelMessages.last().toObject().value(QStringLiteral("content")).toString(), *review->instruction);
    EXPECT_TRUE(state.repairing());

    // Without an instruction the review has no objection, so the second answer goes out although
    // it was reviewed too.
    review->instruction.reset();
    EXPECT_EQ(decide(*phase, r, QStringLiteral("改好了标题。")), DeliveryDecision::Kind::deliver);

    // A side-panel turn is never reviewed.
    request.chromeSession = QStringLiteral("panel");
    // The review would let this answer through anyway, so the decision alone proves little; the
    // count staying at 2 shows that the review was not called.
    EXPECT_EQ(decide(*phase, r, QStringLiteral("好的。")), DeliveryDecision::Kind::deliver);
    EXPECT_EQ(review->seen.size(), 2);
}

TEST_F(PhaseFixture, SevenCallsOnOneApplicationGetOneReminderAfterTheLastToolMessage)
{
    UIAutomationLock lock;
    hooks.lock = &lock;
    // Reports the same desktop application for each call, which is what makes the seven calls
    // count as one repeated target.
    hooks.initialVisual = [](const RunContext&, const ChatOperation&, const QJsonObject&, const std::optional<QString>&) {
        OperationVisualSnapshot snapshot;
        snapshot.source = OperationVisualSnapshot::Source::desktopApp;
        snapshot.bundleID = QStringLiteral("org.gnome.Calculator");
        return std::optional<OperationVisualSnapshot>(snapshot);
    };
    phase = std::make_unique<AgentToolCallPhase>(hooks);
    runtime->dispatcher().add(std::make_unique<ScriptedFamily>(ToolPlace::desktop, QStringList{QStringLiteral("inspect_window")},
                                                               [](ToolCall&) { return QStringLiteral("窗口控件"); }));
    // The ids and arguments differ from 0 to 6, so the calls have the tool and the application in
    // common but are not identical.
    QList<QJsonObject> calls;
    for (int i = 0; i < 7; ++i)
        calls.append(toolCall(QString::number(i), "inspect_window", {{QStringLiteral("n"), i}}));
    AgentRound r = round({definition(QStringLiteral("inspect_window"))});
    EXPECT_EQ(runCalls(r, calls), QString());
    // Seven tool messages and one reminder make 8. Index 6 is the last tool result and index 7 the
    // system message, so the reminder does not split the results that answer one reply.
    ASSERT_EQ(state.modelMessages.size(), 8);
    EXPECT_EQ(state.modelMessages.at(6).toObject().value(QStringLiteral("role")).toString(), QStringLiteral("tool"));
    EXPECT_EQ(state.modelMessages.last().toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
    EXPECT_TRUE(state.modelMessages.last().toObject().value(QStringLiteral("content")).toString().startsWith(QStringLiteral("【系统巡检提醒】")));
    EXPECT_TRUE(state.usedUIActions);
    EXPECT_TRUE(state.lightFollowUp);
}
