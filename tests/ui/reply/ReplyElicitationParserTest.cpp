/*
 * Checks how suggestion tags are taken out of a reply, giving the text left to show, an optional
 * group title and the list of suggestions. Each fixture row is parsed once and all three results
 * are compared, so a row also shows what must stay empty. The streaming flag matters only for text
 * that ends in the middle of a possible tag.
 */
#include "ui/reply/ReplyElicitationParser.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* name;
    const char* input;
    // True while the reply is still arriving. "答案<Elicit" then shows as "答案", because the rest of
    // the tag may follow; in a finished reply the same characters are kept as text.
    bool streaming;
    const char* body;
    // No value means no group gave a title.
    std::optional<QString> title;
    QList<ReplyElicitation> items;
    friend void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
};

class ElicitationParse : public testing::TestWithParam<Row> {};

TEST_P(ElicitationParse, Result)
{
    const Row& row = GetParam();
    const auto parsed = ReplyElicitationParser::parse(QString::fromUtf8(row.input), row.streaming);
    EXPECT_EQ(parsed.cleanBody, QString::fromUtf8(row.body));
    EXPECT_EQ(parsed.title, row.title);
    EXPECT_EQ(parsed.items, row.items);
}

// Text without a tag keeps its outer spaces, while a removed tag leaves the body trimmed. Of
// several groups the first message becomes the title. In EntitiesAndDuplicates four tags give two
// suggestions: the second repeats both label and query of the first, and the fourth has a blank
// label, but the third stays because its query differs. Tags inside a fence are left as text, even
// if the fence is never closed; four spaces before the backticks mean it is no fence, so the tag
// after it is taken. A "<" followed by b cannot begin one of these tags, so "a <b" stays even
// while streaming.
const Row kRows[] = {
    {"NoAngleKeepsSpace", "  hi  \n", false, "  hi  \n", std::nullopt, {}},
    {"NoTagUntrimmed", " a < b \n", false, " a < b \n", std::nullopt, {}},
    {"OneSuggestion", "段落\n<Elicitation label=\"再来\" query=\"再讲一个\" />\n", false, "段落", std::nullopt, {{"再来", "再讲一个"}}},
    {"CaseAndQuotes", "x<ELICITATION QUERY='q \"1\"' Label=\" L \"/>", false, "x", std::nullopt, {{"L", "q \"1\""}}},
    {"EntitiesAndDuplicates",
     "<Elicitation label=\"a&amp;b\" query=\"&lt;x&gt;\"/><Elicitation label=\"a&amp;b\" query=\"&lt;x&gt;\"/>"
     "<Elicitation label=\"a&amp;b\" query=\"y\"/><Elicitation label=\" \" query=\"z\"/>",
     false, "", std::nullopt, {{"a&b", "<x>"}, {"a&b", "y"}}},
    {"SelfLink", "<Elicitation label=\"l\" query=\"[https://a.io/x](https://a.io/x)\"/>", false, "", std::nullopt, {{"l", "https://a.io/x"}}},
    {"OtherLinkStays", "<Elicitation label=\"l\" query=\"[site](https://a.io)\"/>", false, "", std::nullopt, {{"l", "[site](https://a.io)"}}},
    {"GroupTitleAndInnerProse",
     "正文\n<ElicitationsGroup>\n<ElicitationsGroup message=\"你可能还想问\">\n说明文字\n<Elicitation label=\"a\" query=\"b\"/>\n</ElicitationsGroup>\n尾巴",
     false, "正文\n\n尾巴", QString::fromUtf8("你可能还想问"), {{"a", "b"}}},
    {"SecondGroupTitle",
     "<ElicitationsGroup/><ElicitationsGroup message=\"一\"/><ElicitationsGroup message=\"二\"/><Elicitation label=\"a\" query=\"b\" message=\"m\"/>",
     false, "", QString::fromUtf8("一"), {{"a", "b"}}},
    {"TagsInFenceStay", "```\n<Elicitation label=\"a\" query=\"b\"/>\n```\n<Elicitation label=\"c\" query=\"d\"/>", false,
     "```\n<Elicitation label=\"a\" query=\"b\"/>\n```", std::nullopt, {{"c", "d"}}},
    {"UnclosedFenceStays", "x\n````\n<Elicitation label=\"a\" query=\"b\"/>\n```", false,
     "x\n````\n<Elicitation label=\"a\" query=\"b\"/>\n```", std::nullopt, {}},
    {"IndentedFenceIsNot", "    ```\n<Elicitation label=\"a\" query=\"b\"/>", false, "```", std::nullopt, {{"a", "b"}}},
    {"StreamingHidesTagStart", "答案<Elicit", true, "答案", std::nullopt, {}},
    {"StreamingHidesLoneLt", "答案 <", true, "答案", std::nullopt, {}},
    {"FinalKeepsTagStart", "答案<Elicit", false, "答案<Elicit", std::nullopt, {}},
    {"UnfinishedTagCutBothModes", "答案<Elicitation label=\"a", false, "答案", std::nullopt, {}},
    {"ComparisonStays", "a <b", true, "a <b", std::nullopt, {}},
    {"AmongOtherTags", "<b>x</b><i><Elicitation label=\"a\" query=\"b\"/></i>", false, "<b>x</b><i></i>", std::nullopt, {{"a", "b"}}},
    {"LowerCaseGroupAmongTags", "<elicitationsgroup message=\"t\">in</elicitationsgroup><b>b</b>", false, "<b>b</b>",
     QString::fromUtf8("t"), {}},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, ElicitationParse, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
