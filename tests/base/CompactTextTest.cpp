#include "base/CompactText.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* name;
    QString text;
    bool keptAsUtf8;
    friend void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }
};

class CompactTextRoundTrip : public ::testing::TestWithParam<TextCase> {};

// Every text comes back unchanged, with QString's length, and compares equal
// only to the same text.
TEST_P(CompactTextRoundTrip, GivesTheSameTextBack)
{
    const TextCase& row = GetParam();
    const CompactText text(row.text);
    EXPECT_EQ(text.toString(), row.text);
    EXPECT_EQ(QString(text), row.text);
    EXPECT_EQ(text.size(), row.text.size());
    EXPECT_EQ(text.isEmpty(), row.text.isEmpty());
    EXPECT_EQ(text.utf8() != nullptr, row.keptAsUtf8);
    EXPECT_EQ(text.wide() != nullptr, !row.keptAsUtf8);
    EXPECT_TRUE(text == CompactText(row.text));
    EXPECT_TRUE(text == row.text);
    EXPECT_FALSE(text == CompactText(row.text + u'x'));
    if (row.keptAsUtf8) {
        EXPECT_EQ(*text.utf8(), row.text.toUtf8());
        // Held compact: no room left over from the conversion.
        EXPECT_LE(text.utf8()->capacity(), text.utf8()->size() + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CompactTextRoundTrip,
    ::testing::Values(TextCase{"empty", QString(), true}, TextCase{"ascii", QStringLiteral("int x = 1;\n"), true},
                      TextCase{"longCode", QStringLiteral("    value = compute(index) + offset;\n").repeated(200), true},
                      TextCase{"han", QStringLiteral("名称 = 值"), true},
                      TextCase{"astral", QStringLiteral("🇨🇳 x 😀"), true},
                      TextCase{"loneHighSurrogate", QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"), false},
                      TextCase{"loneLowSurrogateAtEnd", QStringLiteral("a") + QChar(0xdc00), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompactText, FromUtf8KeepsTheBytes)
{
    const CompactText text = CompactText::fromUtf8(QByteArray("汉字 ok"));
    EXPECT_EQ(text.toString(), QStringLiteral("汉字 ok"));
    EXPECT_EQ(text, CompactText(QStringLiteral("汉字 ok")));
    EXPECT_EQ(text.size(), 5);
}

}  // namespace
