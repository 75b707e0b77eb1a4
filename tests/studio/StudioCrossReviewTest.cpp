#include "base/Async.h"
#include "StudioReviewFixture.h"

#include "store/ConversationActions.h"
#include "store/RunStatus.h"

#include <QFile>

namespace {

using namespace agenttest;
using namespace studiotest;

// A conversation with two finished coding runs, each replied to by the creator model.
class CrossReview : public ReviewScenario {
protected:
    QUuid second = QUuid::createUuid();

    void SetUp() override
    {
        ReviewScenario::SetUp();
        addTurn(runID, QStringLiteral("写 a.py"), QStringLiteral("a.py"));
        addTurn(second, QStringLiteral("写 b.py"), QStringLiteral("b.py"));
        workspace->modifyHistory([&](History& history) {
            history.run(runID)->status = runstatus::completed;  // no finish time
            history.run(second)->status = runstatus::failed;
            history.run(second)->finishedAt = Timestamp::now();
        });
    }

    void addTurn(const QUuid& run, const QString& request, const QString& name)
    {
        Message asked = Message::make(true, request);
        Message reply = Message::make(false, QStringLiteral("写好了。"));
        reply.runID = run;
        reply.model = QStringLiteral("deepseek-chat");
        ChatOperation write = ChatOperation::tool(QStringLiteral("write_text_file"), QJsonObject{}, std::nullopt);
        OperationCodePreview preview;
        preview.fileName = name;
        preview.filePath = folder.path() + u'/' + name;
        preview.content = QStringLiteral("print(1)\n");
        preview.addedLines = 1;
        write.codePreview = preview;
        write.state = ChatOperation::State::applied;
        workspace->modifyHistory([&](History& history) {
            if (!history.run(run)) {
                ::Run made = ::Run::make(conversation, request, runstatus::running);
                made.id = run;
                history.runs.append(made);
            }
            history.run(run)->requestID = asked.id;
            history.run(run)->operations = QList<ChatOperation>{write};
            history.conversation(conversation)->messages.append({asked, reply});
        });
    }

    StudioReviews& reviews() { return StudioReviews::of(*workspace); }
};

TEST_F(CrossReview, TwoRunsAreReviewedAtOnceAndTheVerdictsAreSaved)
{
    async::runBlocking(workspace->connections().save(fallback, QStringLiteral("sk-fallback")));
    FakeResponse slow = reviewerReply(QStringLiteral("[VERDICT: ISSUES]\na.py:1 应打印 2。\n[FIX_PROMPT: 改为打印 2。]\n[ANCHOR: a.py:1]"));
    slow.delayMs = 300;
    reviewerServer.enqueue(slow);
    fallbackServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: APPROVED]\n没有问题。")));

    ASSERT_TRUE(reviews().runCrossReview(runID, conversation, std::nullopt));
    EXPECT_FALSE(reviews().runCrossReview(runID, conversation, std::nullopt));  // one review per run
    ASSERT_TRUE(reviews().runCrossReview(second, conversation, ModelChoice{fallback, QStringLiteral("glm-4")}));
    EXPECT_EQ(workspace->composer().activeCrossReviews().value(runID), QStringLiteral("qwen-max"));
    EXPECT_EQ(workspace->composer().activeCrossReviews().value(second), QStringLiteral("glm-4"));

    ASSERT_TRUE(pumpUntil([&] { return reviews().reviewTasks().isEmpty(); }));
    EXPECT_TRUE(workspace->composer().activeCrossReviews().isEmpty());
    EXPECT_FALSE(workspace->notice());
    // The reviewer avoided the reply's model and got the run's request and its file.
    ASSERT_EQ(reviewerServer.requests().size(), 1);
    const QJsonObject body = reviewerServer.requests().at(0).json();
    EXPECT_EQ(body.value(u"messages").toArray().at(0).toObject().value(u"content").toString(), reviewerrequest::instructions);
    const QString material = body.value(u"messages").toArray().at(1).toObject().value(u"content").toString();
    EXPECT_TRUE(material.startsWith(QStringLiteral("原始需求\n写 a.py\n\n验证记录\n尚未验证\n\n本轮累计变更\n"))) << material.toStdString();

    const ::Run& first = storedRun();
    ASSERT_TRUE(first.crossReview());
    EXPECT_EQ(first.crossReview()->verdict, StudioCrossReview::Verdict::issuesFound);
    ASSERT_TRUE(first.crossReview()->suggestedAnchor);
    EXPECT_EQ(first.crossReview()->suggestedAnchor->path, folder.path() + QStringLiteral("/a.py"));
    ASSERT_TRUE(workspace->history().run(second)->crossReview());
    EXPECT_EQ(workspace->history().run(second)->crossReview()->connectionName, QStringLiteral("Zhipu"));

    async::runBlocking(workspace->flushed());
    QFile saved(workspace->historyFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonArray runs = QJsonDocument::fromJson(saved.readAll()).object().value(u"runs").toArray();
    int reviewed = 0;
    for (const QJsonValue& run : runs)
        reviewed += run.toObject().contains(u"crossReview") ? 1 : 0;
    EXPECT_EQ(reviewed, 2);
}

TEST_F(CrossReview, RefusesUnfinishedRunsAndReviewersWithoutAKey)
{
    workspace->modifyHistory([&](History& history) { history.run(runID)->status = runstatus::running; });
    EXPECT_FALSE(reviews().runCrossReview(runID, conversation, std::nullopt));
    EXPECT_FALSE(workspace->notice());
    EXPECT_FALSE(reviews().runCrossReview(second, QUuid::createUuid(), std::nullopt));
    EXPECT_FALSE(workspace->notice());

    // A reviewer whose connection changed since it was picked is no candidate.
    APIConnection edited = reviewer;
    edited.name = QStringLiteral("Qwen (old)");
    EXPECT_FALSE(reviews().runCrossReview(second, conversation, ModelChoice{edited, QStringLiteral("qwen-max")}));
    EXPECT_EQ(workspace->notice(), StudioReviews::noReviewer);
    EXPECT_TRUE(reviews().reviewTasks().isEmpty());
}

TEST_F(CrossReview, AFailedReviewKeepsTheEarlierVerdictAndSaysWhy)
{
    reviewerServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: APPROVED]\n可以。")));
    reviewerServer.enqueue(reviewerReply(QStringLiteral("[VERDICT: PASS]")));
    ASSERT_TRUE(reviews().runCrossReview(second, conversation, std::nullopt));
    ASSERT_TRUE(pumpUntil([&] { return !reviews().reviewing(second); }));
    const std::optional<StudioCrossReview> earlier = workspace->history().run(second)->crossReview();
    ASSERT_TRUE(earlier);

    ASSERT_TRUE(reviews().runCrossReview(second, conversation, std::nullopt));
    ASSERT_TRUE(pumpUntil([&] { return !reviews().reviewing(second); }));
    EXPECT_EQ(workspace->notice(), QStringLiteral("交叉审查未完成：副模型未返回审查说明，请重新审查。"));
    EXPECT_EQ(workspace->history().run(second)->crossReview(), earlier);
}

TEST_F(CrossReview, DeletingTheConversationCancelsItsReviews)
{
    FakeResponse slow = reviewerReply(QStringLiteral("[VERDICT: APPROVED]\n可以。"));
    slow.delayMs = 300;
    reviewerServer.enqueue(slow);
    ASSERT_TRUE(reviews().runCrossReview(second, conversation, std::nullopt));
    ASSERT_TRUE(pumpUntil([&] { return reviewerServer.requests().size() == 1; }));
    workspace->sessions().close(context, true);
    ConversationActions::of(*workspace).deleteConversation(conversation);
    EXPECT_TRUE(reviews().reviewTasks().isEmpty());
    EXPECT_TRUE(workspace->composer().activeCrossReviews().isEmpty());
    pumpUntil([] { return false; }, 600);
    EXPECT_FALSE(workspace->notice());
    EXPECT_FALSE(workspace->history().run(second));
}

TEST_F(CrossReview, ApplyingAFixAppendsItToTheDraftAndCitesTheAnchor)
{
    workspace->setSelected(conversation);
    StudioCrossReview review;
    review.suggestedFixPrompt = QStringLiteral("修复它。");
    review.suggestedAnchor = CodeSelectionAnchor{QStringLiteral("a.py"), 3, std::nullopt};
    const struct {
        QString draft;
        QString expected;
    } rows[] = {
        {QString(), QStringLiteral("修复它。")},
        {QStringLiteral("abc"), QStringLiteral("abc\n修复它。")},
        {QStringLiteral("abc\n"), QStringLiteral("abc\n修复它。")},
    };
    for (const auto& row : rows) {
        workspace->setDraft(row.draft);
        reviews().applyReviewFix(review);
        EXPECT_EQ(workspace->draft(), row.expected) << row.draft.toStdString();
    }
    ASSERT_EQ(workspace->composer().contextChips().size(), 1);  // the same anchor replaces its chip
    EXPECT_EQ(workspace->composer().contextChips().first().anchor.path, QStringLiteral("a.py"));

    StudioCrossReview withoutFix;
    withoutFix.suggestedAnchor = CodeSelectionAnchor{QStringLiteral("b.py"), 1, std::nullopt};
    workspace->setDraft(QStringLiteral("abc"));
    reviews().applyReviewFix(withoutFix);
    EXPECT_EQ(workspace->draft(), QStringLiteral("abc"));
    EXPECT_EQ(workspace->composer().contextChips().size(), 1);
}

}  // namespace
