// Whole turns through the round loop and the tool-call phase against a
// scripted model server, over real temporary folders.
#include "CallScenario.h"

#include "agent/calls/DeliveryChecks.h"
#include "agent/calls/RepeatReadGuard.h"
#include "trace/TaskCheckpoint.h"

#include "base/FileError.h"
#include "tools/ToolFamily.h"

#include <QFile>
#include <cerrno>

using namespace callscenario;

namespace {

// A tool family of the test: handles names with perform, offers schemas of
// offered at the local-file slot.
class TestFamily : public ToolFamily {
public:
    using Perform = std::function<QString(ToolCall&)>;
    // The offered names default to none: a family can then handle a call without adding a schema
    // to the request.
    TestFamily(ToolPlace place, Perform perform, QStringList names, QStringList offered = {})
        : m_place(place), m_perform(std::move(perform)), m_names(std::move(names)), m_offered(std::move(offered)) {}
    ToolPlace place() const override { return m_place; }
    // Goes by the handled names alone, whatever definitions() offers.
    bool handles(const QString& name) const override { return m_names.contains(name); }
    QList<SlottedSchema> definitions(const ToolListRequest&) const override
    {
        return testSchemas(m_offered);
    }
    // Runs the callback within the coroutine, so an exception it throws, such as a FileError,
    // reaches whoever awaits the task.
    QCoro::Task<QString> perform(ToolCall& call) override { co_return m_perform(call); }

private:
    ToolPlace m_place;
    Perform m_perform;
    QStringList m_names;
    QStringList m_offered;
};

}  // namespace

namespace {

// A missing file reads as empty, which fails the comparison with the expected text.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Counts messages whose role and whole text match exactly. Content that is an array converts to an
// empty string and so does not match the non-empty texts looked for here.
int countRole(const QJsonArray& messages, const QString& role, const QString& content)
{
    int n = 0;
    for (const QJsonValue& value : messages) {
        const QJsonObject m = value.toObject();
        if (m.value(QStringLiteral("role")).toString() == role && m.value(QStringLiteral("content")).toString() == content)
            ++n;
    }
    return n;
}

}  // namespace

// Three scripted replies make three requests: the write, the command that reads the file back, and
// the closing text. The checks then follow the results through the requests, the run's record and
// the stored conversation.
TEST_F(CallScenario, ATwoRoundTurnWritesAFileRunsACommandAndStoresTheReply)
{
    const QUuid chat = addConversation();
    const QString path = folder + QStringLiteral("/hello.txt");
    // Replies are served in the order they are queued, so cat runs after the write and can find
    // the file.
    server.enqueue(toolReply({{QStringLiteral("w1"), QStringLiteral("write_text_file"),
                               {{QStringLiteral("path"), path}, {QStringLiteral("content"), QStringLiteral("你好，世界\n")}}}}));
    server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                               {{QStringLiteral("command"), QStringLiteral("cat hello.txt")}, {QStringLiteral("cwd"), folder}}}}));
    server.enqueue(textReply(QStringLiteral("文件已写好，命令也跑过了。")));
    user.answers = {QStringLiteral("yes"), QStringLiteral("yes")};

    QUuid runID;
    const TurnResult result = runTurn(chat, QStringLiteral("在项目里写一个 hello.txt 然后用 cat 看看"), &runID);
    ASSERT_FALSE(result.failed) << result.error.toStdString();

    EXPECT_EQ(readFile(path), QByteArray("你好，世界\n"));
    EXPECT_EQ(user.cards.size(), 2);  // the write and the command, both asked in the ask mode
    // An ASSERT, because the checks below index into the requests.
    ASSERT_EQ(server.requests().size(), 3);
    // One tool message per call, each in the request after its reply.
    EXPECT_EQ(toolMessages(1).size(), 1);
    EXPECT_EQ(toolMessages(1).first().first, QStringLiteral("w1"));
    const auto last = toolMessages(2);
    // The third request carries the whole history: the answer to w1 first, then the one to r1.
    ASSERT_EQ(last.size(), 2);
    EXPECT_EQ(last[1].first, QStringLiteral("r1"));
    EXPECT_TRUE(last[1].second.startsWith(QStringLiteral("退出码 0"))) << last[1].second.toStdString();
    EXPECT_TRUE(last[1].second.contains(QStringLiteral("你好，世界")));

    // The leading :: is needed because the fixture derives from testing::Test, whose own member
    // Run would be found first.
    const ::Run* record = run(runID);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->operations.has_value());
    ASSERT_EQ(record->operations->size(), 2);
    for (const ChatOperation& operation : *record->operations)
        EXPECT_NE(operation.state, ChatOperation::State::failed);
    // Both calls are recorded as operations, but only the write leaves a checkpoint.
    ASSERT_TRUE(record->checkpoints() && record->checkpoints()->size() == 1);
    EXPECT_EQ(record->checkpoints()->first().kind, TaskCheckpoint::Kind::write);
    EXPECT_EQ(record->checkpoints()->first().outcome, TaskCheckpoint::Outcome::succeeded);

    const Conversation* stored = conversation(chat);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->messages.last().text, QStringLiteral("文件已写好，命令也跑过了。"));
    EXPECT_FALSE(stored->messages.last().fromUser);
}

// The same file is read three times without a change in between. The second read brings the nudge,
// the third ends the turn.
TEST_F(CallScenario, ARepeatedReadIsNudgedThenStopped)
{
    const QUuid chat = addConversation();
    const QString path = folder + QStringLiteral("/notes.md");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("一行笔记\n");
    // Closing flushes the text to disk before the turn reads it.
    file.close();
    workspace->setAccess(Access::full);
    for (int i = 0; i < 3; ++i)
        server.enqueue(toolReply({{QStringLiteral("c%1").arg(i), QStringLiteral("read_text_file"), {{QStringLiteral("path"), path}}}}));

    const TurnResult result = runTurn(chat, QStringLiteral("读一下 notes.md"));
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, RepeatReadGuard::stop);
    // No fourth request is made, since the third read is stopped before the model is asked again.
    ASSERT_EQ(server.requests().size(), 3);
    // Request 1 follows the first read and has no nudge yet; request 2 follows the second and has
    // exactly one.
    EXPECT_EQ(countRole(requestMessages(1), QStringLiteral("system"), RepeatReadGuard::nudge), 0);
    EXPECT_EQ(countRole(requestMessages(2), QStringLiteral("system"), RepeatReadGuard::nudge), 1);
}

// The first refusal opens a card, and the user allows it. The same read is refused again, and this
// time the turn fails without a second card.
TEST_F(CallScenario, ADeniedFileAccessRaisesOneCardAndASecondRefusalEndsTheTurn)
{
    // The system refuses every read of the locked file, root or not.
    runtime->dispatcher().add(std::make_unique<TestFamily>(ToolPlace::webLookup, [](ToolCall& call) -> QString {
        if (call.name() != u"read_text_file")
            return {};
        throw FileError(QStringLiteral("打开"), call.arguments().value(QStringLiteral("path")).toString(), EACCES);
    }, QStringList{QStringLiteral("read_text_file")}));
    const QUuid chat = addConversation();
    const QString path = folder + QStringLiteral("/locked.txt");
    // Full access rules out an approval card, so the one card counted below is about the file's
    // permissions.
    workspace->setAccess(Access::full);
    for (int i = 0; i < 2; ++i)
        server.enqueue(toolReply({{QStringLiteral("c%1").arg(i), QStringLiteral("read_text_file"), {{QStringLiteral("path"), path}}}}));
    // One answer is enough, because the second refusal does not ask.
    user.answers = {QStringLiteral("yes")};

    QUuid runID;
    const TurnResult result = runTurn(chat, QStringLiteral("读一下 locked.txt"), &runID);
    ASSERT_EQ(user.cards.size(), 1);
    EXPECT_EQ(user.cards.first().action, QStringLiteral("调整文件访问权限后继续？"));
    EXPECT_EQ(user.cards.first().icon, QStringLiteral("folder.badge.questionmark"));
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("仍然没有文件访问权限，这一步未完成。\n"))) << result.error.toStdString();
    // After the card the model was given the refusal itself, and the run shows it as a step.
    ASSERT_EQ(server.requests().size(), 2);
    ASSERT_EQ(toolMessages(1).size(), 1);
    const QString refusal = toolMessages(1).first().second;
    // The card shows the same refusal the model is given, followed by the hint to the user.
    EXPECT_EQ(user.cards.first().target,
              refusal + QStringLiteral("\n请先确认目标文件或文件夹允许访问，再点「允许一次」继续。"));
    EXPECT_TRUE(run(runID)->steps.contains(refusal));
}

// Listing a folder changes nothing, so the claim of an edit has no write behind it. The first
// claim earns a nudge and another round; repeating it fails the turn.
TEST_F(CallScenario, AReplyClaimingAnUnmadeEditGetsTheVerificationNudge)
{
    const QUuid chat = addConversation();
    workspace->setAccess(Access::full);
    server.enqueue(toolReply({{QStringLiteral("l1"), QStringLiteral("list_directory"), {{QStringLiteral("path"), folder}}}}));
    server.enqueue(textReply(QStringLiteral("已修改 index.html 文件，标题改好了。")));
    server.enqueue(textReply(QStringLiteral("已修改 index.html 文件。")));

    const TurnResult result = runTurn(chat, QStringLiteral("把 index.html 的标题改一下"));
    ASSERT_EQ(server.requests().size(), 3);
    // Request 2 is the one sent after the first false claim.
    EXPECT_EQ(countRole(requestMessages(2), QStringLiteral("system"), deliverychecks::claimNudge), 1);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, deliverychecks::claimFailure);
}

namespace {

// A check that delivers a steering message the first time it runs.
class SteeringVerifier : public AutoVerifier {
public:
    std::function<void()> steer;
    int checks = 0;
    QCoro::Task<std::optional<Failure>> check(RunContext, std::optional<QString>, std::optional<QString>) override
    {
        // The counter is raised before the comparison, so the message goes out on the first check
        // only. Sending it again on the second would call for yet another round.
        if (++checks == 1 && steer)
            steer();
        // Reports no failure, which leaves the steering message as the only cause for another
        // round.
        co_return std::nullopt;
    }
    QString redacted(const QString& report) const override { return report; }
};

}  // namespace

// The user adds a request while the first answer is being checked. That answer is dropped, and a
// second round answers with the addition in view.
TEST_F(CallScenario, SteeringDuringDeliveryStartsAnotherRound)
{
    const QUuid chat = addConversation();
    auto verifier = std::make_shared<SteeringVerifier>();
    verifier->steer = [this, chat] {
        Message steer;
        steer.id = QUuid::createUuid();
        steer.fromUser = true;
        steer.text = QStringLiteral("再加一句问候");
        steer.createdAt = Timestamp::now();
        // ASSERT_TRUE can be used here because the lambda returns nothing. It also proves that the
        // turn still accepts messages at this point.
        ASSERT_TRUE(workspace->sessions().deliverSteer(chat, steer));
    };
    hooks.verifier = verifier;
    // Called after the hook is set, so that the phase is built with this verifier.
    installPhase();
    server.enqueue(textReply(QStringLiteral("第一版答案")));
    server.enqueue(textReply(QStringLiteral("按补充要求的答案")));

    const TurnResult result = runTurn(chat, QStringLiteral("写一句话"));
    ASSERT_FALSE(result.failed) << result.error.toStdString();
    ASSERT_EQ(server.requests().size(), 2);
    // The added message reaches the model once, as a user message, in the second request.
    EXPECT_EQ(countRole(requestMessages(1), QStringLiteral("user"), QStringLiteral("再加一句问候")), 1);
    const Conversation* stored = conversation(chat);
    EXPECT_EQ(stored->messages.last().text, QStringLiteral("按补充要求的答案"));
    // The superseded answer must not remain in the stored conversation, not even before the final
    // one.
    for (const Message& message : stored->messages)
        EXPECT_NE(message.text, QStringLiteral("第一版答案"));
    // One check per answer: the one that was steered and the one that was delivered.
    EXPECT_EQ(verifier->checks, 2);
}
