#include "store/HistoryJsonReader.h"
#include "store/JsonCursor.h"

#include <gtest/gtest.h>

namespace {

// Keys come out as UTF-8; an escaped key the cursor cannot hand out that way
// (a lone surrogate, which Qt's reader keeps) stops it, so Qt reads that piece.
TEST(JsonCursorKey, EscapedKeysDecodeOrStopForQt)
{
    const struct {
        const char* name;
        QByteArray json;
        bool taken;
        std::string key;
    } rows[] = {
        {"plain", R"({"id":1})", true, "id"},
        {"escaped letters", R"({"\u0069d":1})", true, "id"},
        {"escaped pair", R"({"\ud83d\ude00":1})", true, "\xF0\x9F\x98\x80"},
        {"lone low surrogate", R"({"ad\ude0c":1})", false, ""},
        {"lone high surrogate", R"({"\ud83d":1})", false, ""},
    };
    for (const auto& row : rows) {
        JsonCursor cursor(row.json.constData(), row.json.constData() + row.json.size());
        ASSERT_TRUE(cursor.beginObject()) << row.name;
        bool first = true;
        std::string_view key;
        EXPECT_EQ(cursor.member(first, key), row.taken) << row.name;
        EXPECT_EQ(cursor.ok(), row.taken) << row.name;
        if (row.taken)
            EXPECT_EQ(std::string(key), row.key) << row.name;
    }
}

// A history whose object holds such a key reads as Qt's tree reads it.
TEST(JsonCursorKey, AHistoryWithALoneSurrogateKeyReadsAsTheTreeDoes)
{
    const QByteArray bytes = R"({"ad\ude0c":{"":""}})";
    const auto outcome = [](auto read) -> std::pair<bool, QString> {
        try {
            read();
            return {true, QString()};
        } catch (const JsonDecodeError& error) {
            return {false, error.message()};
        }
    };
    const auto tree = outcome([&] { return historyjsonreader::decodeTree(bytes); });
    const auto fast = outcome([&] { return historyjsonreader::decode(bytes, 1); });
    EXPECT_EQ(fast, tree);
}

}  // namespace
