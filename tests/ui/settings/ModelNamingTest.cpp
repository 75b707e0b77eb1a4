/*
 * Checks how a model id is shortened to a label and how a user's own name overrides it. The table
 * sends id and expected pairs through shortName, and the last test builds a ModelChoice by hand to
 * see when displayName and settings use the per-model entries of its connection.
 */
#include "provider/ModelNaming.h"

#include <gtest/gtest.h>

namespace {

struct NameRow {
    const char* name;
    QString id;
    QString expected;
    friend void PrintTo(const NameRow& row, std::ostream* out) { *out << row.name; }
};

class ShortName : public testing::TestWithParam<NameRow> {};

TEST_P(ShortName, FollowsTheNamingRule)
{
    EXPECT_EQ(modelnaming::shortName(GetParam().id), GetParam().expected);
}

// A trailing four-digit group is cut only if it reads as month and day: 0613 goes, 1300 stays. A
// full date is cut by its shape alone, so x-2025-13-45 becomes x. Where cutting would leave
// nothing, as with -0101 or ///, the id comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShortName,
    testing::Values(NameRow{"PathPart", "openai/gpt-4o", "gpt-4o"}, NameRow{"TrailingSlash", "a/b/", "b"},
                    NameRow{"FullDate", "gpt-4o-2024-08-06", "gpt-4o"}, NameRow{"MonthDay", "gpt-4-0613", "gpt-4"},
                    NameRow{"MonthDayQwen", "qwen-max-0919", "qwen-max"},
                    NameRow{"Turbo", "gpt-3.5-turbo-1106", "gpt-3.5-turbo"},
                    NameRow{"EightDigitsStay", "model-20240806", "model-20240806"},
                    NameRow{"NoMonth13", "model-1300", "model-1300"}, NameRow{"FullDateUnchecked", "x-2025-13-45", "x"},
                    NameRow{"DeepSeekChat", "deepseek-chat", "DeepSeek chat"},
                    NameRow{"DeepSeekV3Dated", "DeepSeek-V3-0324", "DeepSeek V3"},
                    NameRow{"DeepSeekPath", "deepseek-ai/DeepSeek-R1", "DeepSeek R1"},
                    NameRow{"DeepSeekBare", "deepseek-", "DeepSeek "}, NameRow{"OnlyDate", "-0101", "-0101"},
                    NameRow{"Empty", "", ""}, NameRow{"Slashes", "///", "///"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelNaming, AliasWinsEvenWhenBlank)
{
    ModelChoice choice;
    choice.model = QStringLiteral("gpt-4o-2024-08-06");
    EXPECT_EQ(modelnaming::displayName(choice), QStringLiteral("gpt-4o"));
    choice.connection.modelSettings = QMap<QString, ConnectionModelSettings>{{choice.model, {QStringLiteral("  "), {}, true}}};
    EXPECT_EQ(modelnaming::displayName(choice), QStringLiteral("  "));
    // Keys match by exact case, so this entry is not found and default settings come back.
    choice.connection.modelSettings = QMap<QString, ConnectionModelSettings>{{QStringLiteral("GPT-4O-2024-08-06"), {QStringLiteral("x"), {}, false}}};
    EXPECT_EQ(modelnaming::settings(choice), ConnectionModelSettings{});
}

}  // namespace
