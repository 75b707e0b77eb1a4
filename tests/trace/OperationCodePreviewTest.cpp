/*
 * Checks how a tool call, or an old and a new text, becomes a short code preview of a file change,
 * and when there must be none. The line-splitting rules come first because the added and removed
 * counts in the later tests follow from them. Credential paths are refused before anything is
 * shown. A preview must survive encoding to JSON and back, while incomplete or unknown JSON
 * throws.
 */
#include "trace/OperationCodePreview.h"

#include "base/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Malformed JSON gives an empty object, not an error, because fromJson then returns a null
// document. A typo in a row that expects no preview would therefore still pass.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

struct SplitRow {
    const char* name;
    QString text;
    QStringList lines;
    // GoogleTest finds this by argument-dependent lookup, so a failure prints the row name instead
    // of raw bytes.
    friend void PrintTo(const SplitRow& row, std::ostream* out) { *out << row.name; }
};

class SplitLines : public ::testing::TestWithParam<SplitRow> {};

TEST_P(SplitLines, Splits)
{
    EXPECT_EQ(OperationCodePreview::splitLines(GetParam().text), GetParam().lines);
    EXPECT_EQ(OperationCodePreview::lineCount(GetParam().text), GetParam().lines.size());
}

// A feed ends a line without opening another: "a\n" is one line, while "a\n\n" is "a" plus an
// empty line. A carriage return is dropped only right before a feed, so the second line of
// "a\nb\r" keeps its own. The lambda makes test names from the row names, which must therefore be
// unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitLines,
    ::testing::Values(SplitRow{"Empty", QString(), {}},
                      SplitRow{"OneLineWithFeed", QStringLiteral("a\n"), {QStringLiteral("a")}},
                      SplitRow{"TwoFeedsKeepOneEmpty", QStringLiteral("a\n\n"), {QStringLiteral("a"), QString()}},
                      SplitRow{"LoneFeed", QStringLiteral("\n"), {QString()}},
                      SplitRow{"CrLf", QStringLiteral("a\r\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
                      SplitRow{"LoneCrStays", QStringLiteral("a\rb"), {QStringLiteral("a\rb")}},
                      SplitRow{"CrLfAtTheEnd", QStringLiteral("a\r\n"), {QStringLiteral("a")}},
                      SplitRow{"TwoCrLfs", QStringLiteral("\r\n\r\n"), {QString(), QString()}},
                      SplitRow{"LoneCrAtTheEnd", QStringLiteral("a\nb\r"), {QStringLiteral("a"), QStringLiteral("b\r")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OperationCodePreview, DigestsIgnoreLineEnds)
{
    EXPECT_EQ(OperationCodePreview::lineDigests(u"line\r\n"), OperationCodePreview::lineDigests(u"line"));
    EXPECT_EQ(OperationCodePreview::lineDigests(u"line").value(0).size(), 32);
    EXPECT_TRUE(OperationCodePreview::lineDigests(u"").isEmpty());
}

struct SensitiveRow {
    const char* path;
    bool sensitive;
};

TEST(OperationCodePreview, CredentialPaths)
{
    // Letter case does not matter, as .ENV.local shows, and a public key file counts too. A mere
    // resemblance is not enough: .env.example, prod.env and keys.txt keep their previews.
    const SensitiveRow rows[] = {
        {".env", true},
        {".ENV.local", true},
        {"id_rsa.pub", true},
        {"cert.pem", true},
        {"config/app.key", true},
        {"server.keystore", true},
        // Credential folders and files are judged on the whole path.
        {"/home/u/.netrc", true},
        {"/home/u/.npmrc", true},
        {"repo/.git/config", true},
        {"~/.ssh/config", true},
        {"/home/u/.aws/config", true},
        {".env.example", false},
        {"prod.env", false},
        {"keys.txt", false},
        {"src/main.cpp", false},
    };
    for (const SensitiveRow& row : rows)
        EXPECT_EQ(OperationCodePreview::isSensitivePath(QString::fromUtf8(row.path)), row.sensitive) << row.path;
}

TEST(OperationCodePreview, WritePreviewFromToolCall)
{
    // The raw string leaves \n to the JSON parser, so the path really ends in a space and a
    // newline. The path is trimmed, but the content keeps its final feed.
    const auto preview = OperationCodePreview::fromToolCall(
        QStringLiteral("write_text_file"), parse(R"({"path":"  notes.md \n","content":"a\nb\n"})"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->kind, OperationCodePreview::Kind::write);
    EXPECT_EQ(preview->fileName, QStringLiteral("notes.md"));
    EXPECT_EQ(preview->filePath, QStringLiteral("notes.md"));
    EXPECT_EQ(preview->content, QStringLiteral("a\nb\n"));
    EXPECT_EQ(preview->addedLines, 2);
    EXPECT_EQ(preview->removedLines, 0);
    EXPECT_EQ(preview->isTruncated, false);

    const QJsonObject encoded = preview->toJson();
    // Fields that a plain write leaves unset must be missing from the JSON, not present as null;
    // isTruncated is written even when it is false.
    for (const char* key : {"oldText", "newText", "isFileSnapshot", "baselineUnavailable", "createdNewFile"})
        EXPECT_FALSE(encoded.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(encoded.contains(QStringLiteral("isTruncated")));
    EXPECT_EQ(OperationCodePreview::fromJson(encoded), *preview);
}

TEST(OperationCodePreview, NoPreviewCases)
{
    // Each row breaks one condition. In NonTextPath the path has the wrong type, and the usable
    // filename beside it is not taken instead. Credential paths are refused for edits as well as
    // writes, and under either path key.
    const struct {
        const char* name;
        const char* tool;
        const char* arguments;
    } rows[] = {
        {"EmptyContent", "write_text_file", R"({"path":"a.txt","content":""})"},
        {"EnvFile", "write_text_file", R"({"path":".env","content":"A=1"})"},
        {"EnvEdit", "edit_text_file", R"({"path":"x/.env","old_text":"a","new_text":"b"})"},
        {"SshConfigEdit", "edit_text_file", R"({"path":"/home/u/.ssh/config","old_text":"a","new_text":"b"})"},
        {"NetrcWrite", "save_text", R"({"filename":"/home/u/.netrc","content":"machine x"})"},
        {"GitConfigEdit", "edit_text_file", R"({"path":"repo/.git/config","old_text":"a","new_text":"b"})"},
        {"ReadTool", "read_text_file", R"({"path":"a.txt"})"},
        {"NonTextPath", "write_text_file", R"({"path":7,"filename":"a.txt","content":"x"})"},
        {"BlankPath", "write_text_file", R"({"path":"  ","content":"x"})"},
        {"BothEditTextsEmpty", "edit_text_file", R"({"path":"a.txt","old_text":"","new_text":""})"},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(OperationCodePreview::fromToolCall(QString::fromUtf8(row.tool), parse(row.arguments))) << row.name;
    EXPECT_FALSE(OperationCodePreview::fromToolCall(QStringLiteral("write_text_file"), std::nullopt));
}

TEST(OperationCodePreview, EditPreviews)
{
    // Only the first of the three edits is previewed. "x = 1" is common to both sides, so "y = 2"
    // counts as removed, and "y = 3" and "z = 4" as added.
    const auto three = OperationCodePreview::fromToolCall(
        QStringLiteral("edit_text_file"),
        parse(R"({"path":"src/a.py","edits":[{"old_text":"x = 1\ny = 2","new_text":"x = 1\ny = 3\nz = 4"},)"
              R"({"old_text":"q","new_text":"r"},{"old_text":"s","new_text":"t"}]})"));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->kind, OperationCodePreview::Kind::edit);
    EXPECT_EQ(three->oldText, QStringLiteral("x = 1\ny = 2"));
    EXPECT_EQ(three->newText, three->content);
    EXPECT_EQ(three->addedLines, 2);
    EXPECT_EQ(three->removedLines, 1);
    // These texts are far below the length limits, so the flag here reports the two edits that
    // were left out.
    EXPECT_EQ(three->isTruncated, true);

    const auto topLevel = OperationCodePreview::fromToolCall(
        QStringLiteral("edit_text_file"), parse(R"({"path":"a.txt","edits":[],"old_text":"a","new_text":"b"})"));
    ASSERT_TRUE(topLevel);
    EXPECT_EQ(topLevel->oldText, QStringLiteral("a"));
    EXPECT_EQ(topLevel->isTruncated, false);
}

TEST(OperationCodePreview, LongTextsCutByCharacters)
{
    // Each family emoji is one character of several UTF-16 units.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // One family takes eight UTF-16 units: three surrogate pairs and two joiners. A limit of 36000
    // units would keep only 4500 of them, so the expected result proves that whole characters are
    // counted.
    const QString content = family.repeated(36001);
    const auto preview = OperationCodePreview::makeWrite(QStringLiteral("a.txt"), std::nullopt, content);
    EXPECT_EQ(preview.content, family.repeated(36000));
    EXPECT_EQ(preview.isTruncated, true);
    const auto edit = OperationCodePreview::makeEdit(QStringLiteral("a.txt"), std::nullopt, family.repeated(24001),
                                                     QStringLiteral("b"));
    EXPECT_EQ(edit.oldText, family.repeated(24000));
    EXPECT_EQ(edit.isTruncated, true);
}

TEST(OperationCodePreview, EditOfHugeMiddleCountsNothing)
{
    // The two sides share no line, so all 400 by 400 lines remain to be compared. At this size
    // both counts stay at zero, which means "not counted" and not "unchanged"; an exact count
    // would be 400 each.
    QString oldText, newText;
    for (int i = 0; i < 400; ++i) {
        oldText += QStringLiteral("o%1\n").arg(i);
        newText += QStringLiteral("n%1\n").arg(i % 3);
    }
    const auto edit = OperationCodePreview::makeEdit(QStringLiteral("a"), std::nullopt, oldText, newText);
    EXPECT_EQ(edit.addedLines, 0);
    EXPECT_EQ(edit.removedLines, 0);
}

TEST(OperationCodePreview, BaselineFromDigests)
{
    // The old lines are passed in only as digests, so oldText stays unset. Going from a, b, c to
    // a, B, c, d removes b and adds B and d.
    const auto preview = OperationCodePreview::unavailableBaseline(
        QUrl::fromLocalFile(QStringLiteral("/tmp/w/big.log")), OperationCodePreview::lineDigests(u"a\nb\nc\n"),
        QStringLiteral("a\nB\nc\nd\n"));
    EXPECT_EQ(preview.fileName, QStringLiteral("big.log"));
    EXPECT_EQ(preview.filePath, QStringLiteral("/tmp/w/big.log"));
    EXPECT_EQ(preview.addedLines, 2);
    EXPECT_EQ(preview.removedLines, 1);
    EXPECT_EQ(preview.isFileSnapshot, true);
    EXPECT_EQ(preview.baselineUnavailable, true);
    EXPECT_FALSE(preview.isTruncated);
    EXPECT_FALSE(preview.oldText);
}

TEST(OperationCodePreview, LanguageLabels)
{
    // An extension may appear in capitals, as KT does, or under a proper name such as C++. A name
    // without a dot, or with only a leading one as in .env, gets the general label, which means
    // "code".
    const struct {
        const char* file;
        const char* label;
    } rows[] = {{"index.HTML", "HTML"}, {"main.kt", "KT"}, {"Makefile", "代码"}, {"a.yaml", "YAML"},
                {"lib.rs", "Rust"}, {".env", "代码"}, {"x.cpp", "C++"}};
    for (const auto& row : rows) {
        OperationCodePreview preview;
        preview.fileName = QString::fromUtf8(row.file);
        EXPECT_EQ(preview.languageLabel(), QString::fromUtf8(row.label)) << row.file;
    }
}

TEST(OperationCodePreview, DecodingFailures)
{
    const QJsonObject good = OperationCodePreview::makeWrite(QStringLiteral("a"), std::nullopt, QStringLiteral("x")).toJson();
    for (const char* key : {"kind", "fileName", "content", "addedLines", "removedLines"}) {
        // Changing a copy keeps good intact, so each round lacks exactly one key.
        QJsonObject broken = good;
        broken.remove(QLatin1String(key));
        EXPECT_THROW(OperationCodePreview::fromJson(broken), JsonDecodeError) << key;
    }
    QJsonObject badKind = good;
    badKind.insert(QStringLiteral("kind"), QStringLiteral("delete"));
    EXPECT_THROW(OperationCodePreview::fromJson(badKind), JsonDecodeError);
}

}  // namespace
