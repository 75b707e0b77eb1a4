/*
 * Checks how retainThought() folds successive pieces of reasoning into a run's thought. Each row
 * gives the thought before, the pieces retained in order, and the thought expected at the end.
 */
#include "store/Run.h"

#include <gtest/gtest.h>

namespace {

struct ThoughtCase {
    const char* name;
    std::optional<const char*> before;
    std::vector<const char*> retained;
    std::optional<const char*> after;
    friend void PrintTo(const ThoughtCase& row, std::ostream* out) { *out << row.name; }
};

class RetainThought : public testing::TestWithParam<ThoughtCase> {};

TEST_P(RetainThought, FoldsReasoningIntoTheRun)
{
    ::Run run;
    // An absent thought and an empty one are separate starting points, so the field is left
    // untouched when the row has none.
    if (GetParam().before)
        run.thought = QString::fromUtf8(*GetParam().before);
    // Pieces build on each other: from "A", the piece "A\n\nB" replaces it, "B" adds nothing, and
    // "C" is appended after a blank line.
    for (const char* text : GetParam().retained)
        run.retainThought(QString::fromUtf8(text));
    ASSERT_EQ(run.thought.has_value(), GetParam().after.has_value());
    if (GetParam().after) {
        EXPECT_EQ(*run.thought, QString::fromUtf8(*GetParam().after));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetainThought,
    testing::Values(ThoughtCase{"blankLeavesAbsent", std::nullopt, {" \n\t "}, std::nullopt},
                    ThoughtCase{"blankLeavesKept", "A", {"  \n"}, "A"},
                    ThoughtCase{"firstIsTrimmed", std::nullopt, {"  想一想 \n"}, "想一想"},
                    ThoughtCase{"emptyIsReplaced", "", {"B"}, "B"},
                    ThoughtCase{"extensionReplaces", "A", {"A\n\nB"}, "A\n\nB"},
                    ThoughtCase{"extendThenRepeatThenNew", "A", {"A\n\nB", "B", "C"}, "A\n\nB\n\nC"},
                    ThoughtCase{"sameTextChangesNothing", "A", {"A"}, "A"},
                    ThoughtCase{"singleLineFeedIsNoExtension", "A", {"A\nB"}, "A\n\nA\nB"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
