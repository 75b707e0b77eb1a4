#include "base/CompactText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct TextCase {
    const char* name;
    QString text;
    bool keptAsUtf8;
    bool packed = false;  // held in under half its UTF-8
    friend void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }
};

// Long text that does not pack: every byte drawn at random from a wide range.
QString unpackableText(int units)
{
    QString text;
    quint32 state = 28;
    for (int i = 0; i < units; ++i) {
        state = state * 1664525u + 1013904223u;
        text += QChar(char16_t(0x4e00 + (state >> 16) % 0x5000));
    }
    return text;
}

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
    EXPECT_EQ(!text.isWide(), row.keptAsUtf8);
    EXPECT_TRUE(text == CompactText(row.text));
    EXPECT_TRUE(text == row.text);
    EXPECT_FALSE(text == CompactText(row.text + u'x'));
    EXPECT_FALSE(text == CompactText(u'x' + row.text));
    if (row.keptAsUtf8) {
        const QByteArray utf8 = row.text.toUtf8();
        EXPECT_EQ(text.utf8(), utf8);
        EXPECT_EQ(CompactText::fromUtf8(utf8), text);
        // Held compact: no room left over from the conversion.
        EXPECT_LE(text.heldBytes(), utf8.size() + 1);
        EXPECT_EQ(text.heldBytes() < utf8.size() / 2, row.packed);
    } else {
        EXPECT_TRUE(text.utf8().isEmpty());
    }
    // Copies compare equal and come back the same.
    const CompactText copy = text;
    EXPECT_EQ(copy, text);
    EXPECT_EQ(copy.toString(), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CompactTextRoundTrip,
    ::testing::Values(TextCase{"empty", QString(), true}, TextCase{"ascii", QStringLiteral("int x = 1;\n"), true},
                      TextCase{"longCode", QStringLiteral("    value = compute(index) + offset;\n").repeated(200), true,
                               true},
                      TextCase{"longHan", QStringLiteral("名称 = 值；\n").repeated(300), true, true},
                      TextCase{"longUnpackable", unpackableText(4000), true},
                      TextCase{"longWithLoneSurrogate",
                               QStringLiteral("x = 1;\n").repeated(300) + QChar(0xd800), false},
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

// A text made from bytes it does not own (a view of a reused buffer) holds a
// copy of its own, at its size, whether it packs or not.
TEST(CompactText, FromUtf8OverABorrowedBufferKeepsItsOwnCopy)
{
    const QString texts[] = {QString(), QStringLiteral("名称 = 值"),
                             QStringLiteral("    value = compute(index) + offset;\n").repeated(200), unpackableText(4000)};
    for (const QString& original : texts) {
        const QByteArray utf8 = original.toUtf8();
        std::vector<char> buffer(utf8.begin(), utf8.end());
        buffer.resize(buffer.size() + 64, ' ');
        const CompactText text = CompactText::fromUtf8(QByteArray::fromRawData(buffer.data(), utf8.size()));
        std::fill(buffer.begin(), buffer.end(), 'x');
        EXPECT_EQ(text.toString(), original) << original.size();
        EXPECT_LE(text.heldBytes(), utf8.size() + 1) << original.size();
    }
}

}  // namespace
