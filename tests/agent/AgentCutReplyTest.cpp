// A reply stream that breaks off after some answer text: the text is kept as
// an interrupted assistant message and the turn ends saying so.
#include "AgentScenario.h"

#include "agent/PartialReplyFailure.h"
#include "provider/ConnectionError.h"

using namespace agenttest;

namespace {

// One row per kind of conversation: the user's text and whether tools are on. PrintTo makes
// failure output show the row's name instead of raw bytes.
struct CutCase {
    const char* name;
    const char* text;
    bool useTools;
    friend void PrintTo(const CutCase& row, std::ostream* out) { *out << row.name; }
};

// AgentScenario already is a gtest fixture, so WithParamInterface adds the parameter without a
// second Test base.
class CutReplyTest : public AgentScenario, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutReplyTest, TheStreamedTextIsKeptAsAnInterruptedMessage)
{
    say(QString::fromUtf8(GetParam().text));
    // The sentence is split over two chunks, so the text checked below also proves that they were
    // joined in order.
    server.enqueue(FakeResponse::eventStream(
        FakeResponse::sseEvents({chunk({{"content", "春天来了，"}}), chunk({{"content", "花开了"}})}, false),
        FakeResponse::Ending::Cut));

    const auto error = run(request(GetParam().useTools));
    ASSERT_TRUE(error);
    const QString cut = ConnectionError::interruptedStream().message();
    bool partial = false;
    // Another exception type leaves partial false, and the expectation after the block then prints
    // the error that really came.
    try {
        std::rethrow_exception(error);
    } catch (const PartialReplyFailure& failure) {
        partial = true;
        EXPECT_EQ(failure.message(), cut);
        EXPECT_EQ(errorText(failure.cause()), cut);
    } catch (...) {
    }
    EXPECT_TRUE(partial) << errorText(error).toStdString();
    // One request means that the cut stream was not retried.
    ASSERT_EQ(server.requests().size(), 1);
    const Message& kept = chat().messages.last();
    EXPECT_FALSE(kept.fromUser);
    EXPECT_EQ(kept.text, QStringLiteral("春天来了，花开了"));
    EXPECT_EQ(kept.interrupted, true);
    // The message carries the same text that the turn's error reports.
    EXPECT_EQ(kept.deliveryIssue(), cut);
    EXPECT_EQ(kept.model, QStringLiteral("test-model"));
    EXPECT_EQ(storedRun().streamInterrupted, true);
    EXPECT_FALSE(workspace->sessions().of(context).session().modelRequest.respondingModel);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutReplyTest,
    ::testing::Values(CutCase{"plain_chat", "你好，写一句关于春天的话", false},
                      CutCase{"conversation_with_tools_on", "你好，写一句关于春天的话", true},
                      CutCase{"agent_round", "帮我看看这个项目的构建脚本", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
