#include "trace/InlineThinkParser.h"

#include <gtest/gtest.h>

namespace {

using InlineThinkParser::Result;

struct SplitRow {
    const char* name;
    QString text;
    Result result;
    friend void PrintTo(const SplitRow& row, std::ostream* out) { *out << row.name; }
};

class ThinkSplit : public ::testing::TestWithParam<SplitRow> {};

TEST_P(ThinkSplit, Splits)
{
    EXPECT_EQ(InlineThinkParser::split(GetParam().text), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ThinkSplit,
    ::testing::Values(
        SplitRow{"PlanThenHello", QStringLiteral("<think>plan</think>Hello"), {QStringLiteral("plan"), QStringLiteral("Hello"), false}},
        SplitRow{"TwoBlocksMixedCase", QStringLiteral("  <THINK>a</Think>\n<thought>b</thought> Done "),
                 {QStringLiteral("a\n\nb"), QStringLiteral("Done"), false}},
        SplitRow{"Unclosed", QStringLiteral("<think>abc"), {QStringLiteral("abc"), QString(), true}},
        SplitRow{"EmptyBlock", QStringLiteral("<think></think>Hi"), {std::nullopt, QStringLiteral("Hi"), false}},
        SplitRow{"TagAfterAnswer", QStringLiteral("Hello <think>x</think>"),
                 {std::nullopt, QStringLiteral("Hello <think>x</think>"), false}},
        SplitRow{"ThinkingTag", QStringLiteral("<thinking>deep</thinking>ok"), {QStringLiteral("deep"), QStringLiteral("ok"), false}},
        SplitRow{"ThinkingNotClosedByThink", QStringLiteral("<thinking>deep</think>ok"),
                 {QStringLiteral("deep</think>ok"), QString(), true}},
        SplitRow{"PlainTextKeptExactly", QStringLiteral("  plain \n"), {std::nullopt, QStringLiteral("  plain \n"), false}},
        SplitRow{"PartialTagIsAnswerWhenComplete", QStringLiteral("<thi"), {std::nullopt, QStringLiteral("<thi"), false}},
        SplitRow{"MarkOnTheTagsEndIsNoTag", QStringLiteral("<think\u0301>x</think>"),
                 {std::nullopt, QStringLiteral("<think\u0301>x</think>"), false}},
        SplitRow{"MarkAfterTheTag", QStringLiteral("<THINKING>\u0301x</thinking>y"),
                 {QStringLiteral("\u0301x"), QStringLiteral("y"), false}},
        SplitRow{"KelvinSignLowersToK", QStringLiteral("<thin\u212A>a</think>b"), {QStringLiteral("a"), QStringLiteral("b"), false}}),
    [](const auto& info) { return std::string(info.param.name); });

bool isPrefix(const std::optional<QString>& part, const std::optional<QString>& whole)
{
    if (!part)
        return true;
    return whole && whole->startsWith(*part);
}

// While a text streams in, whatever the chunk boundaries, the shown thought
// and answer only grow towards the final ones: no piece of a tag ever shows.
TEST(InlineThinkParser, StreamedPrefixesNeverShowTags)
{
    const QString texts[] = {
        QStringLiteral("<think>plan the work</think>\n\nHello world"),
        QStringLiteral(" <Thinking>step one\n```\ncode\n```</THINKING><thought>two</thought>Answer: <b>x</b>"),
        QStringLiteral("<think>\u601d\u8003 \U0001F600</think>\u4f60\u597d"),
        QStringLiteral("<div>not a thought</div>"),
    };
    for (const QString& text : texts) {
        const Result final = InlineThinkParser::split(text);
        EXPECT_EQ(InlineThinkParser::splitStreaming(text), final) << text.toStdString();
        for (qsizetype cut = 0; cut < text.size(); ++cut) {
            const Result partial = InlineThinkParser::splitStreaming(text.left(cut));
            const std::string where = text.toStdString() + " cut at " + std::to_string(cut);
            EXPECT_TRUE(isPrefix(partial.thought, final.thought)) << where << " thought " << partial.thought->toStdString();
            EXPECT_TRUE(final.answer.startsWith(partial.answer)) << where << " answer " << partial.answer.toStdString();
            EXPECT_FALSE(partial.answer.contains(u'<') && !final.answer.contains(u'<')) << where;
        }
    }
}

}  // namespace
