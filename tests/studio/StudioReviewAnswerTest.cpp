/*
 * Checks how a reviewing model's free-form answer becomes a cross-review record with a verdict, a
 * summary, a suggested fix and an anchor. Each table row passes one answer through
 * reviewanswer::parse() and compares these four results. The later tests cover answers with no
 * review text, which must throw, and the length limits. Models vary in how they follow the
 * requested form, so the rows mix tagged lines, plain prose, JSON and broken JSON.
 */
#include "studio/StudioReviewAnswer.h"

#include "base/Errors.h"
#include "base/Text.h"

#include <gtest/gtest.h>

namespace {

using Verdict = StudioCrossReview::Verdict;

// Used when the answer needs a fix but names none. It ends in a line break because the start of
// the summary is appended directly.
const QString defaultFix = QStringLiteral("请核实并修复交叉审查指出的问题，补充回归测试并验证。\n");

// Sets only the connection name and the model, which the last test expects to find in the review.
ModelChoice reviewer()
{
    ModelChoice choice;
    choice.connection.name = QStringLiteral("Relay");
    choice.model = QStringLiteral("vendor/qwen-max");
    return choice;
}

struct AnswerRow {
    const char* name;
    QString answer;
    Verdict verdict;
    QString summary;
    std::optional<QString> fix;     // nullopt: none expected
    QString anchor;                 // "path:line", or empty for none
};

void PrintTo(const AnswerRow& row, std::ostream* os) { *os << row.name; }

class ReviewAnswer : public testing::TestWithParam<AnswerRow> {};

// PASS and APPROVED count as approved, FAIL, ISSUES and issues_found as issuesFound, WARN or no
// verdict as suggestions. Case does not matter, and the colon may be full-width. Recognised tag
// lines and the think block are removed from the summary.
TEST_P(ReviewAnswer, ReadsVerdictSummaryFixAndAnchor)
{
    const AnswerRow& row = GetParam();
    const StudioCrossReview review = reviewanswer::parse(row.answer, reviewer());
    // Compares the stored names, so a failure prints a readable word and not a number.
    EXPECT_EQ(StudioCrossReview::rawValue(review.verdict), StudioCrossReview::rawValue(row.verdict));
    EXPECT_EQ(review.summary, row.summary);
    EXPECT_EQ(review.suggestedFixPrompt, row.fix);
    EXPECT_EQ(review.suggestedAnchor ? review.suggestedAnchor->reference() : QString(), row.anchor);
    // An anchor from an answer carries a path and a line but no quoted text.
    if (review.suggestedAnchor)
        EXPECT_FALSE(review.suggestedAnchor->text);
}

INSTANTIATE_TEST_SUITE_P(
    StudioReviewAnswer, ReviewAnswer,
    testing::Values(
        AnswerRow{"bracketedApproved", QStringLiteral("[VERDICT: APPROVED]\n## 结论\n- 改动正确，见 src/a.cpp:3"),
                  Verdict::approved, QStringLiteral("## 结论\n- 改动正确，见 src/a.cpp:3"), std::nullopt, QString()},
        AnswerRow{"lowerFullWidthIssues", QStringLiteral("verdict：issues_found\n空指针未检查。"), Verdict::issuesFound,
                  QStringLiteral("空指针未检查。"), defaultFix + QStringLiteral("空指针未检查。"), QString()},
        AnswerRow{"warnIsSuggestions", QStringLiteral("VERDICT: WARN\n可以更好。"), Verdict::suggestions,
                  QStringLiteral("可以更好。"), defaultFix + QStringLiteral("可以更好。"), QString()},
        AnswerRow{"noVerdict", QStringLiteral("看起来还行。"), Verdict::suggestions, QStringLiteral("看起来还行。"),
                  defaultFix + QStringLiteral("看起来还行。"), QString()},
        AnswerRow{"allTags", QStringLiteral("<think>想想</think>VERDICT: FAIL\nFIX_PROMPT: 修复 a.cpp 的越界\n[ANCHOR: `src/a.cpp:12`]\n越界。"),
                  Verdict::issuesFound, QStringLiteral("越界。"), QStringLiteral("修复 a.cpp 的越界"), QStringLiteral("src/a.cpp:12")},
        AnswerRow{"anchorFromBody", QStringLiteral("VERDICT: ISSUES\n见 docs/guide.md#L12 一处错字"), Verdict::issuesFound,
                  QStringLiteral("见 docs/guide.md#L12 一处错字"), defaultFix + QStringLiteral("见 docs/guide.md#L12 一处错字"),
                  QStringLiteral("docs/guide.md:12")},
        AnswerRow{"lineZeroNoAnchor", QStringLiteral("VERDICT: ISSUES\nANCHOR: docs/guide.md:0\n错字"), Verdict::issuesFound,
                  QStringLiteral("错字"), defaultFix + QStringLiteral("错字"), QString()},
        AnswerRow{"credentialNoAnchor", QStringLiteral("VERDICT: ISSUES\nANCHOR: config/.env:3\n泄露"), Verdict::issuesFound,
                  QStringLiteral("泄露"), defaultFix + QStringLiteral("泄露"), QString()},
        AnswerRow{"hiddenFolderNoAnchor", QStringLiteral("VERDICT: ISSUES\nANCHOR: .github/ci.yml:3\n坏"), Verdict::issuesFound,
                  QStringLiteral("坏"), defaultFix + QStringLiteral("坏"), QString()},
        AnswerRow{"fencedJson",
                  QStringLiteral("```json\n{\"verdict\":\"issuesFound\",\"summary\":\"少测试\",\"fix_prompt\":\"补测试\","
                                 "\"suggestedAnchor\":{\"path\":\"docs/guide.md\",\"line\":12}}\n```"),
                  Verdict::issuesFound, QStringLiteral("少测试"), QStringLiteral("补测试"), QStringLiteral("docs/guide.md:12")},
        AnswerRow{"jsonTextAnchorAndApproved", QStringLiteral("{\"verdict\":\"pass\",\"summary\":\"好\",\"anchor\":\"a.cpp:1\"}"),
                  Verdict::approved, QStringLiteral("好"), std::nullopt, QString()},
        AnswerRow{"jsonIgnoresTagLines", QStringLiteral("{\"summary\":\"VERDICT: PASS\"}"), Verdict::suggestions,
                  QStringLiteral("VERDICT: PASS"), defaultFix + QStringLiteral("VERDICT: PASS"), QString()},
        AnswerRow{"jsonWithoutSummaryIsText", QStringLiteral("VERDICT: PASS\n{\"verdict\":\"fail\"}"), Verdict::approved,
                  QStringLiteral("{\"verdict\":\"fail\"}"), std::nullopt, QString()},
        AnswerRow{"brokenJsonIsText", QStringLiteral("VERDICT: FAIL\n{summary: 坏}"), Verdict::issuesFound,
                  QStringLiteral("{summary: 坏}"), defaultFix + QStringLiteral("{summary: 坏}"), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StudioReviewAnswer, RejectsAnAnswerWithoutReviewText)
{
    // Four ways to say nothing: a verdict alone, blank text, an empty code fence, and JSON whose
    // summary is only spaces.
    for (const QString& answer : {QStringLiteral("[VERDICT: PASS]"), QStringLiteral("  \n"), QStringLiteral("```\n```"),
                                  QStringLiteral("{\"summary\":\"  \"}")}) {
        try {
            reviewanswer::parse(answer, reviewer());
            // Reached only when parse() returned normally, which would otherwise let the test pass
            // without a check.
            ADD_FAILURE() << answer.toStdString();
        } catch (const WorkspaceError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("副模型未返回审查说明，请重新审查。"));
        }
    }
}

TEST(StudioReviewAnswer, CutsLongTextsByCharacters)
{
    // This character is a single UTF-16 unit, so size() equals the number of characters in the
    // checks below.
    const QString longBody = QString(7000, QChar(0x5B57));
    const QString longFix = QString(1500, QLatin1Char('f'));
    const StudioCrossReview review =
        reviewanswer::parse(QStringLiteral("VERDICT: FAIL\nFIX_PROMPT: ") + longFix + QLatin1Char('\n') + longBody, reviewer());
    // The summary is cut from 7000 to 6000 characters, and the fix has its own limit, from 1500 to
    // 1000.
    EXPECT_EQ(review.summary.size(), 6000);
    EXPECT_EQ(*review.suggestedFixPrompt, longFix.left(1000));

    const StudioCrossReview defaulted = reviewanswer::parse(QStringLiteral("VERDICT: FAIL\n") + longBody, reviewer());
    // Without a FIX_PROMPT line the default sentence is followed by the first 500 characters of
    // the summary. The sentence itself does not count towards the 500.
    EXPECT_EQ(*defaulted.suggestedFixPrompt, defaultFix + longBody.left(500));
    // An emoji with a modifier is one character.
    const QString emoji = QStringLiteral("👍🏽");
    // Each emoji takes four UTF-16 units, so 600 of them are 2400 units and the 500 kept are 2000.
    // Cutting by units would leave only 125.
    const StudioCrossReview emojis = reviewanswer::parse(QStringLiteral("VERDICT: FAIL\n") + emoji.repeated(600), reviewer());
    EXPECT_EQ(text::graphemeCount(emojis.suggestedFixPrompt->mid(defaultFix.size())), 500);

    EXPECT_EQ(review.reviewerModel, QStringLiteral("vendor/qwen-max"));
    EXPECT_EQ(review.connectionName, QStringLiteral("Relay"));
    // Only checked for being present, so the test does not depend on how a display name is formed
    // from the model name.
    EXPECT_FALSE(review.reviewerDisplayName.isEmpty());
}

}  // namespace
