/*
 * Pins down the live status wording a user sees while a reply is being produced. A fence cursor
 * tells whether streamed text currently ends inside a code block, a headline is picked from the
 * latest usable sentence of the reasoning, and LiveTurnStatus merges that headline with pause,
 * operation, preparation and answer state into one line. The remaining cases fix the time texts
 * and the helpers that join, measure and trim reasoning. Expected strings are exact, so a change
 * of wording must be made here too.
 */
#include "trace/LiveThoughtHeadline.h"
#include "trace/LiveTurnStatus.h"
#include "trace/ThinkingTimeFormat.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

using LiveThoughtHeadline::FenceCursor;

// consume() takes the whole text so far, not a delta. The cursor remembers how many bytes it has
// seen and the current backtick run, so a growing text is scanned from where the last call
// stopped.
TEST(FenceCursor, TracksFencesIncrementally)
{
    FenceCursor cursor;
    cursor.consume(QStringLiteral("```py"));
    EXPECT_TRUE(cursor.inside);
    EXPECT_EQ(cursor.consumed, 5);
    // Nine bytes now, of which the first five were already counted; the new closing fence flips
    // inside back to false.
    cursor.consume(QStringLiteral("```py\n```"));
    EXPECT_FALSE(cursor.inside);
    // Two bytes are fewer than the nine consumed, so the text was replaced rather than extended
    // and the scan starts over from zero.
    cursor.consume(QStringLiteral("``"));
    EXPECT_EQ(cursor.consumed, 2);
    EXPECT_EQ(cursor.ticks, 2);
    EXPECT_FALSE(cursor.inside);
    // Backticks split across republished texts still count as one run.
    cursor.consume(QStringLiteral("```"));
    EXPECT_TRUE(cursor.inside);
    // The third backtick flips the state and resets the run, so a fourth would begin a new run.
    EXPECT_EQ(cursor.ticks, 0);
    // Multi-byte characters count in UTF-8 bytes and break runs.
    FenceCursor wide;
    wide.consume(QStringLiteral("\u4e2d``\U0001F600`"));
    EXPECT_EQ(wide.consumed, 3 + 2 + 4 + 1);
    // The emoji ended the run of two, leaving just the final backtick. Had the run survived, it
    // would have reached three and opened a fence.
    EXPECT_EQ(wide.ticks, 1);
    EXPECT_FALSE(wide.inside);
    // The same growth in one step or many gives the same cursor.
    const QString text = QStringLiteral("a ```x``` b ``` c `` d");
    FenceCursor whole;
    whole.consume(text);
    FenceCursor stepwise;
    // Starts with the empty prefix and ends with the full text, so each fence is also seen cut
    // after one and two backticks.
    for (qsizetype i = 0; i <= text.size(); ++i)
        stepwise.consume(text.left(i));
    EXPECT_EQ(stepwise, whole);
}

// title() tries sentences from the end backwards and falls back to the bare 正在思考 when none
// qualifies.
TEST(LiveThoughtHeadline, Titles)
{
    using LiveThoughtHeadline::title;
    EXPECT_EQ(title(QStringLiteral("先读取配置文件。然后检查构建脚本")), QStringLiteral("正在构思 · 然后检查构建脚本"));
    // The trailing "ok" is too short to be a headline, so the sentence before it is used, without
    // its full stop.
    EXPECT_EQ(title(QStringLiteral("Now check the build files. ok")), QStringLiteral("正在构思 · Now check the build files"));
    // The last sentence is inside an open fence.
    EXPECT_EQ(title(QStringLiteral("检查输入参数的类型\n```\n这一句在代码块里面")), QStringLiteral("正在构思 · 检查输入参数的类型"));
    // Passing false turns off fence handling, so the same text now yields the sentence after the
    // backticks.
    EXPECT_EQ(title(QStringLiteral("检查输入参数的类型\n```\n这一句在代码块里面"), false),
              QStringLiteral("正在构思 · 这一句在代码块里面"));
    // Too short, too technical, too long.
    EXPECT_EQ(title(QStringLiteral("检查输入参数的类型。好的好的")), QStringLiteral("正在构思 · 检查输入参数的类型"));
    EXPECT_EQ(title(QStringLiteral("检查输入参数的类型。令 x = 计算结果")), QStringLiteral("正在构思 · 检查输入参数的类型"));
    EXPECT_EQ(title(QStringLiteral("then return the value now")), QStringLiteral("正在思考"));
    EXPECT_EQ(title(QString(40, QChar(0x4e2d))), QStringLiteral("正在思考"));
    // Heading and bold marks are stripped first. The five characters left are enough, whereas the
    // four of 好的好的 above are not.
    EXPECT_EQ(title(QStringLiteral("## **计划下一步**")), QStringLiteral("正在构思 · 计划下一步"));
    EXPECT_EQ(title(QString()), QStringLiteral("正在思考"));
    // A long text: the cut first sentence of the tail is not used.
    const QString longText = QStringLiteral("前面的句子很长") + QString(1100, u'x') + QStringLiteral("尾部残句。");
    EXPECT_EQ(title(longText), QStringLiteral("正在思考"));
}

TEST(ThinkingTimeFormat, Texts)
{
    // Zero is shown as one second, whole minutes drop the seconds part, and from one hour on
    // seconds vanish: 3725 is 1 h 2 min 5 s and reads 1 小时 2 分.
    const std::pair<qint64, const char*> elapsed[] = {{0, "1 秒"}, {5, "5 秒"}, {59, "59 秒"}, {60, "1 分钟"},
                                                      {125, "2 分 5 秒"}, {120, "2 分钟"}, {3599, "59 分 59 秒"},
                                                      {3600, "1 小时 0 分"}, {3725, "1 小时 2 分"}};
    for (const auto& [seconds, text] : elapsed)
        EXPECT_EQ(ThinkingTimeFormat::elapsedText(seconds), QString::fromUtf8(text)) << seconds;
    // Negative input is clamped to 0s. Minutes run past 59 instead of rolling into hours, so 3605
    // gives 60:05.
    const std::pair<qint64, const char*> clock[] = {{-3, "0s"}, {59, "59s"}, {60, "1:00"}, {75, "1:15"}, {3605, "60:05"}};
    for (const auto& [seconds, text] : clock)
        EXPECT_EQ(ThinkingTimeFormat::liveClock(seconds), QString::fromUtf8(text)) << seconds;
}

ChatOperation operation(const char* tool, const char* arguments)
{
    return ChatOperation::tool(QString::fromUtf8(tool), QJsonDocument::fromJson(arguments).object());
}

// Each Input sets just the fields its case needs; where several are set, the expected line shows
// which one takes precedence.
TEST(LiveTurnStatus, FirstLineThatApplies)
{
    using LiveTurnStatus::Input;
    // A pause outranks an operation that is still set.
    Input paused;
    paused.paused = true;
    paused.currentOperation = operation("web_search", R"({"query":"x"})");
    EXPECT_EQ(LiveTurnStatus::line(paused), QStringLiteral("已暂停"));

    Input writing;
    writing.currentOperation = operation("write_text_file", R"({"path":"a/b.md","content":"x"})");
    EXPECT_EQ(LiveTurnStatus::line(writing), QStringLiteral("正在编写 b.md"));

    Input preparingEdit;
    preparingEdit.preparingProgress = ReplyProgress::preparing(QStringLiteral("edit_text_file"), 10);
    preparingEdit.preparingCodePreview =
        OperationCodePreview::makeEdit(QStringLiteral("c.py"), std::nullopt, QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(LiveTurnStatus::line(preparingEdit), QStringLiteral("正在修改 c.py"));

    Input searching;
    searching.currentOperation = operation("web_search", R"({"query":"天气"})");
    EXPECT_EQ(LiveTurnStatus::line(searching), QStringLiteral("正在联网检索 · 天气"));
    // Without arguments there is no query to show, so the separator goes too.
    searching.currentOperation = ChatOperation::tool(QStringLiteral("web_search"), std::nullopt);
    EXPECT_EQ(LiveTurnStatus::line(searching), QStringLiteral("正在联网检索"));

    Input preparing;
    preparing.preparingProgress = ReplyProgress::preparing(QStringLiteral("open_page"), 10);
    preparing.preparingTarget = QStringLiteral("example.com");
    EXPECT_EQ(LiveTurnStatus::line(preparing), QStringLiteral("正在准备访问网页 · example.com"));

    Input settled;
    // A settled lead-in hides the reasoning, though this same sentence would make a valid
    // headline.
    settled.settledLeadIn = true;
    settled.reasoningText = QStringLiteral("检查输入参数的类型");
    EXPECT_EQ(LiveTurnStatus::line(settled), QStringLiteral("正在准备操作与生成内容"));

    Input thinking;
    thinking.inUnclosedThink = true;
    thinking.inlineThought = QStringLiteral("x");
    thinking.reasoningText = QStringLiteral("检查输入参数的类型\n```\n代码块里面的句子");
    thinking.reasoningEndsInsideFence = true;
    // With both flags true the text counts as outside a fence, so the sentence after the backticks
    // is eligible.
    thinking.answerEndsInsideFence = true;  // both set: not inside
    EXPECT_EQ(LiveTurnStatus::line(thinking), QStringLiteral("正在构思 · 代码块里面的句子"));
    // With one flag unknown the fence state comes from the text itself, whose fence is still open,
    // so the earlier sentence wins.
    thinking.answerEndsInsideFence = std::nullopt;  // scanned from the text
    EXPECT_EQ(LiveTurnStatus::line(thinking), QStringLiteral("正在构思 · 检查输入参数的类型"));

    Input answering;
    answering.answerShown = true;
    answering.reasoningText = QStringLiteral("检查输入参数的类型");
    EXPECT_EQ(LiveTurnStatus::line(answering), QStringLiteral("正在生成回复"));
    answering.completedSteps = 3;
    EXPECT_EQ(LiveTurnStatus::line(answering), QStringLiteral("已执行 3 步 · 正在生成回复"));

    Input idle;
    // Leading and trailing dots are trimmed from the activity before it is shown.
    idle.fallbackActivity = QStringLiteral("…正在连接模型...");
    EXPECT_EQ(LiveTurnStatus::line(idle), QStringLiteral("正在连接模型"));
    // This activity is not passed through; the generic line appears instead, and it changes once a
    // step has completed.
    idle.fallbackActivity = QStringLiteral("等待回复");
    EXPECT_EQ(LiveTurnStatus::line(idle), QStringLiteral("正在思考"));
    idle.completedSteps = 1;
    EXPECT_EQ(LiveTurnStatus::line(idle), QStringLiteral("正在整理结果"));
}

TEST(LiveTurnStatus, ReasoningHelpers)
{
    EXPECT_EQ(LiveTurnStatus::combinedReasoning(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a\n\nb"));
    // The second text already closes the first, so it is not added twice.
    EXPECT_EQ(LiveTurnStatus::combinedReasoning(QStringLiteral("a\n\nb"), QStringLiteral("b")), QStringLiteral("a\n\nb"));
    EXPECT_EQ(LiveTurnStatus::combinedReasoning(QStringLiteral("a"), std::nullopt), QStringLiteral("a"));

    EXPECT_TRUE(LiveTurnStatus::shortLeadIn(QStringLiteral("好的，我来看看。")));
    EXPECT_TRUE(LiveTurnStatus::shortLeadIn(QStringLiteral("a\nb")));
    // 180 characters and two lines are the largest lead-in accepted; one more of either, a fence
    // or an empty text fails.
    EXPECT_TRUE(LiveTurnStatus::shortLeadIn(QString(180, QLatin1Char('a'))));
    EXPECT_FALSE(LiveTurnStatus::shortLeadIn(QString(181, QLatin1Char('a'))));
    EXPECT_FALSE(LiveTurnStatus::shortLeadIn(QStringLiteral("a\nb\nc")));
    EXPECT_FALSE(LiveTurnStatus::shortLeadIn(QStringLiteral("```")));
    EXPECT_FALSE(LiveTurnStatus::shortLeadIn(QString()));

    ChatOperation first = operation("web_search", R"({"query":"x"})");
    first.extras().reasoning = QStringLiteral("step one");
    ChatOperation second = operation("web_search", R"({"query":"y"})");
    second.extras().reasoning = QStringLiteral("step two");
    ChatOperation unrelated = operation("web_search", R"({"query":"z"})");
    unrelated.extras().reasoning = QStringLiteral("other");
    // Finished steps are peeled off the front in order, ignoring whitespace between them. "other"
    // does not match at its turn and is skipped without stopping the search, so "step two" is
    // still removed.
    EXPECT_EQ(LiveTurnStatus::pendingReasoning(QStringLiteral("step one\n\n step two  now this"),
                                               {first, unrelated, second}),
              QStringLiteral("now this"));
    EXPECT_EQ(LiveTurnStatus::pendingReasoning(QStringLiteral("fresh"), {first}), QStringLiteral("fresh"));
}

}  // namespace
