/*
 * Checks the text LocalFiles hands back when it reads one file, lists a folder or reads several
 * files at once. The tests write real files into a temporary folder, call the reader and compare
 * the result, header line included, or the message of the error thrown. The table of single reads
 * passes a real path and a different shown path, so a header naming the real one fails. The later
 * tests pin the size limits: 24,000 characters for one file, 200 entries for a folder and 48,000
 * characters for a batch.
 */
#include "FileTestSupport.h"

#include "base/Errors.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFileReading.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace filetest;

namespace {

// Malformed JSON gives an empty object here, so a typo in a row's arguments runs the call as if
// none were passed.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QByteArray eightLines()
{
    return "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\n";
}

struct ReadRow {
    const char* name;
    QByteArray content;
    const char* arguments;
    QString expected;  // after "文件：<path>\n"; or the error message
    bool error;
    // Found by GoogleTest through argument-dependent lookup; without it a failing row would be
    // printed as the raw bytes of the struct.
    friend void PrintTo(const ReadRow& row, std::ostream* out) { *out << row.name; }
};

}  // namespace

class ReadTextFileTest : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ReadTextFileTest, ReadsPlainOrNumbered)
{
    const ReadRow& row = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    writeAll(path, row.content);
    const QString shown = QStringLiteral("/shown/f.txt");
    if (row.error) {
        // messageOf gives "<no error>" when nothing is thrown, so a row that should fail but reads
        // the file is caught by the comparison.
        EXPECT_EQ(messageOf([&] { LocalFiles::readTextFile(path, shown, json(row.arguments)); }), row.expected);
        return;
    }
    EXPECT_EQ(LocalFiles::readTextFile(path, shown, json(row.arguments)), QStringLiteral("文件：/shown/f.txt\n") + row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reading, ReadTextFileTest,
    ::testing::Values(
        ReadRow{"Whole", "a\nb\n", "{}", QStringLiteral("a\nb\n"), false},
        ReadRow{"PlainFromLineThree", eightLines(), R"({"start_line":3})", QStringLiteral("l3\nl4\nl5\nl6\nl7\nl8\n"), false},
        ReadRow{"NumberedRange", eightLines(), R"({"start_line":3,"end_line":5})",
                QStringLiteral("3 | l3\n4 | l4\n5 | l5\n\n（共 8 行，当前显示第 3–5 行；可传 start_line=6 继续读取）"), false},
        ReadRow{"OneLine", eightLines(), R"({"start_line":4,"end_line":4})",
                QStringLiteral("4 | l4\n\n（共 8 行，当前显示第 4–4 行；可传 start_line=5 继续读取）"), false},
        ReadRow{"OneLineAtTheEnd", eightLines(), R"({"start_line":8,"end_line":8})", QStringLiteral("8 | l8\n\n（共 8 行）"), false},
        ReadRow{"NumberedWhole", "a\r\nb\r\n", R"({"line_numbers":true})", QStringLiteral("1 | a\n2 | b\n\n（共 2 行）"), false},
        ReadRow{"NumberedEmpty", "", R"({"line_numbers":true})", QStringLiteral("1 | \n\n（共 1 行）"), false},
        ReadRow{"LineNumbersTextIsOff", "a\nb", R"({"line_numbers":"true"})", QStringLiteral("a\nb"), false},
        ReadRow{"StartAsTextCountsAsOne", "a\nb", R"({"start_line":"2"})", QStringLiteral("a\nb"), false},
        ReadRow{"PlainCountsEveryNewline", "a\rb\u2028c", R"({"start_line":3})", QStringLiteral("c"), false},
        ReadRow{"StartZero", "a", R"({"start_line":0})", QStringLiteral("起始行从 1 开始。"), true},
        ReadRow{"EndBeforeStart", "a\nb\nc", R"({"start_line":3,"end_line":2})", QStringLiteral("结束行 end_line 不能小于 start_line。"), true},
        ReadRow{"PlainBeyondTheFile", "a\nb", R"({"start_line":4})", QStringLiteral("起始行超出文件范围。"), true},
        ReadRow{"NumberedBeyondTheFile", "a\nb\nc", R"({"start_line":9,"line_numbers":true})",
                QStringLiteral("起始行 9 超出文件总行数（共 3 行）。"), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadTextFile, CutsLongTextsWithANote)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    // These 30,000 characters take 90,000 bytes in UTF-8; the 24,000 kept show that the limit
    // counts characters, and that the header and the note come on top of it.
    writeAll(path, QString(30000, u'字').toUtf8());
    const QString result = LocalFiles::readTextFile(path, path, {});
    EXPECT_EQ(result, QStringLiteral("文件：") + path + QLatin1Char('\n') + QString(24000, u'字')
                          + QStringLiteral("\n（剩余内容已截断，可使用 start_line / end_line 分段读取）"));

    // Numbered: lines stop before the 24,000-character listing overflows.
    QByteArray lines;
    for (int i = 0; i < 3000; ++i)
        lines += QByteArray(20, 'x') + '\n';
    writeAll(path, lines);
    const QString numbered = LocalFiles::readTextFile(path, path, json(R"({"line_numbers":true})"));
    EXPECT_TRUE(numbered.contains(QStringLiteral("\n（共 3000 行，当前显示第 1–")));
    // The 200 spare characters leave room for the header with its path and for the closing note.
    EXPECT_LE(numbered.size(), 24000 + 200);
}

TEST(ListDirectory, SortsCountsAndCuts)
{
    QTemporaryDir dir;
    EXPECT_EQ(LocalFiles::listDirectory(dir.path(), QStringLiteral("/shown")), QStringLiteral("目录：/shown\n共 0 项\n"));
    for (int i = 0; i < 250; ++i)
        writeAll(dir.filePath(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'))), "");
    writeAll(dir.filePath(QStringLiteral(".hidden")), "");
    writeAll(dir.filePath(QStringLiteral("B")), "");
    const QString listing = LocalFiles::listDirectory(dir.path(), QStringLiteral("/shown"));
    const QStringList lines = listing.split(QLatin1Char('\n'));
    EXPECT_EQ(lines[1], QStringLiteral("共 252 项"));
    // Two header lines and 200 entries, with no trailing newline and no note; the 252 above still
    // counts what was cut.
    ASSERT_EQ(lines.size(), 2 + 200);
    EXPECT_EQ(lines[2], QStringLiteral(".hidden"));
    EXPECT_EQ(lines[3], QStringLiteral("B"));
    EXPECT_EQ(lines[4], QStringLiteral("f000"));
    // .hidden and B take two of the 200 places, which leaves 198 for f000 to f197. The zero
    // padding makes the order of names the order of numbers.
    EXPECT_EQ(lines.last(), QStringLiteral("f197"));
}

TEST(ReadMultipleFiles, JoinsFilesAndKeepsTheBudget)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    writeAll(a, "one");
    writeAll(b, "x\ry\n");
    EXPECT_EQ(LocalFiles::readMultipleFiles({{a, QStringLiteral("/A")}, {b, QStringLiteral("/B")}}, false),
              QStringLiteral("文件：/A\none\n\n文件：/B\nx\ry\n"));
    // Numbering splits at every newline character, a lone CR included.
    EXPECT_EQ(LocalFiles::readMultipleFiles({{a, QStringLiteral("/A")}, {b, QStringLiteral("/B")}}, true),
              QStringLiteral("文件：/A\n1 | one\n\n\n文件：/B\n1 | x\n2 | y\n"));

    const QString big = dir.filePath(QStringLiteral("big.txt"));
    writeAll(big, QByteArray(30000, 'z'));
    const QString cut = LocalFiles::readMultipleFiles({{big, QStringLiteral("/1")}, {big, QStringLiteral("/2")}, {big, QStringLiteral("/3")}}, false);
    // The budget includes the note itself. Two files of 30,000 already exceed it, so the third
    // adds not even a header.
    EXPECT_EQ(cut.size(), 48000);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\n（批量输出已截断）")));
    EXPECT_FALSE(cut.contains(QStringLiteral("文件：/3")));

    // Files after the cut are not read at all; a bad file before it fails the batch.
    EXPECT_EQ(messageOf([&] {
                  LocalFiles::readMultipleFiles({{big, QStringLiteral("/1")}, {big, QStringLiteral("/2")}, {dir.path(), QStringLiteral("/d")}}, false);
              }),
              QStringLiteral("<no error>"));
    // The folder fails the whole batch although /A was readable, and the message names the real
    // path, not the shown one.
    EXPECT_EQ(messageOf([&] { LocalFiles::readMultipleFiles({{a, QStringLiteral("/A")}, {dir.path(), QStringLiteral("/d")}}, false); }),
              QStringLiteral("请选择常规文本文件：") + dir.path());
}
