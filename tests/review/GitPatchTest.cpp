/*
 * Pins how the diff of one file is cut into hunks and what may then be done with them. Each
 * parsing test wraps diff text in a ProjectResult, builds a GitPatchSection from it with a side
 * and a pair of status letters, and reads the result. One table looks at whole sections, the other
 * at a single hunk's numbers and position, and the tests after them cover changed lines, the apply
 * header, the review prompt and the side labels. Line review and the apply header are separate
 * answers: a symlink's hunk can be reviewed but has no header.
 */
#include "review/GitPatch.h"

#include "projects/process/ProjectResult.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// The flags are given apart from the text and not worked out from it, so a test can mark sound
// text as truncated or badly encoded and see the effect of the flag alone.
ProjectResult output(const char* text, bool truncated = false, bool validUtf8 = true)
{
    ProjectResult result;
    result.output = QString::fromUtf8(text);
    result.truncated = truncated;
    result.isValidUTF8 = validUtf8;
    return result;
}

// Both letters are M, so it serves the index side and the working side. Rows about run.sh and l
// use it too, though its path is a.txt; their expected results don't need the paths to agree.
const GitChange kModified{QStringLiteral("a.txt"), QLatin1Char('M'), QLatin1Char('M')};

// applyHeader says only whether a header is there; its text is checked in
// ApplyHeaderIsTheThreeFileLines. An empty modeChange means that the diff has no mode line.
struct ParseRow {
    const char* name;
    const char* text;
    GitPatchSide side;
    GitChange change;
    bool truncated;
    QList<qint64> ids;
    bool canReviewLines;
    bool applyHeader;
    std::optional<QString> modeChange;
};

void PrintTo(const ParseRow& row, std::ostream* os)
{
    *os << row.name;
}

class Parse : public testing::TestWithParam<ParseRow> {};

TEST_P(Parse, FindsHunksHeaderAndModes)
{
    const ParseRow& row = GetParam();
    const GitPatchSection section(output(row.text, row.truncated), row.side, row.change);
    // The raw text stays whole whatever the parse makes of it, including a refused hunk and the
    // notice at the end of truncated output.
    EXPECT_EQ(section.raw, QString::fromUtf8(row.text));
    QList<qint64> ids;
    for (const GitPatchHunk& hunk : section.hunks)
        ids.append(hunk.id);
    // Comparing the whole list checks the count, the order and the numbering at once, so a gap
    // such as {0, 2} counts.
    EXPECT_EQ(ids, row.ids);
    EXPECT_EQ(section.canReviewLines, row.canReviewLines);
    EXPECT_EQ(section.applyHeader.has_value(), row.applyHeader);
    EXPECT_EQ(section.modeChange, row.modeChange);
}

// Shared by several tests. Its index line matters: the apply header is expected without it.
const char* kModifiedDiff = "diff --git a/a.txt b/a.txt\n"
                            "index 5626abf..f719efd 100644\n"
                            "--- a/a.txt\n"
                            "+++ b/a.txt\n"
                            "@@ -1,3 +1,3 @@\n"
                            " one\n"
                            "-two\n"
                            "+zwei\n"
                            " three\n";

// In bad_header_between_good_ones the unreadable second header yields no hunk but still uses up id
// 1, which leaves {0, 2}, and the section loses both line review and the apply header. Truncated
// output loses both as well, though its hunk is listed. Added, deleted, untracked and symlink
// (mode 120000) changes lose only the header, as does a diff with a warning ahead of its first
// line. A mode change beside a hunk keeps it.
INSTANTIATE_TEST_SUITE_P(
    GitPatch, Parse,
    testing::Values(
        ParseRow{"empty", "", GitPatchSide::working, kModified, false, {}, false, false, std::nullopt},
        ParseRow{"modified", kModifiedDiff, GitPatchSide::working, kModified, false, {0}, true, true, std::nullopt},
        ParseRow{"staged_added_has_no_apply_header",
                 "diff --git a/n.txt b/n.txt\nnew file mode 100644\nindex 0000000..5626abf\n--- /dev/null\n+++ b/n.txt\n"
                 "@@ -0,0 +1 @@\n+one\n",
                 GitPatchSide::index, GitChange{QStringLiteral("n.txt"), QLatin1Char('A'), QLatin1Char(' ')}, false, {0},
                 true, false, QStringLiteral("new file mode 100644")},
        ParseRow{"deleted",
                 "diff --git a/a.txt b/a.txt\ndeleted file mode 100644\nindex 5626abf..0000000\n--- a/a.txt\n+++ /dev/null\n"
                 "@@ -1,3 +0,0 @@\n-one\n-two\n-three\n",
                 GitPatchSide::working, GitChange{QStringLiteral("a.txt"), QLatin1Char(' '), QLatin1Char('D')}, false,
                 {0}, true, false, QStringLiteral("deleted file mode 100644")},
        ParseRow{"mode_change_only", "diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\n",
                 GitPatchSide::working, kModified, false, {}, false, false,
                 QStringLiteral("old mode 100644\nnew mode 100755")},
        ParseRow{"mode_change_with_hunk_can_be_staged",
                 "diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\nindex 1111111..2222222\n--- a/run.sh\n"
                 "+++ b/run.sh\n@@ -1 +1 @@\n-a\n+b\n",
                 GitPatchSide::working, kModified, false, {0}, true, true,
                 QStringLiteral("old mode 100644\nnew mode 100755")},
        ParseRow{"symlink_is_not_stageable",
                 "diff --git a/l b/l\nindex 1111111..2222222 120000\n--- a/l\n+++ b/l\n@@ -1 +1 @@\n-x\n\\ No newline at end of file\n+y\n\\ No newline at end of file\n",
                 GitPatchSide::working, kModified, false, {0}, true, false, std::nullopt},
        ParseRow{"bad_header_between_good_ones",
                 "diff --git a/a.txt b/a.txt\nindex 1..2 100644\n--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-a\n+b\n"
                 "@@ -x +1 @@\n-c\n+d\n@@ -9 +9 @@\n-e\n+f\n",
                 GitPatchSide::working, kModified, false, {0, 2}, false, false, std::nullopt},
        ParseRow{"three_at_signs_start_no_hunk", "@@@ -1,2 -1,2 +1,2 @@@\n- a\n", GitPatchSide::working, kModified,
                 false, {}, false, false, std::nullopt},
        ParseRow{"binary", "diff --git a/p.png b/p.png\nindex 1111111..2222222 100644\nBinary files a/p.png and b/p.png differ\n",
                 GitPatchSide::working, kModified, false, {}, false, false, std::nullopt},
        ParseRow{"truncated", "diff --git a/a.txt b/a.txt\nindex 1..2 100644\n--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-a\n+b\n"
                 "\n（其余输出已截断）",
                 GitPatchSide::working, kModified, true, {0}, false, false, std::nullopt},
        ParseRow{"untracked_never_stageable", kModifiedDiff, GitPatchSide::untracked,
                 GitChange{QStringLiteral("a.txt"), QLatin1Char('?'), QLatin1Char('?')}, false, {0}, true, false,
                 std::nullopt},
        ParseRow{"warning_before_diff_loses_the_header",
                 "warning: in the working copy of 'a.txt', LF will be replaced by CRLF\n"
                 "diff --git a/a.txt b/a.txt\nindex 1..2 100644\n--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-a\n+b\n",
                 GitPatchSide::working, kModified, false, {0}, true, false, std::nullopt}),
    [](const testing::TestParamInfo<ParseRow>& info) { return std::string(info.param.name); });

// With accepted false the fields after it are not read, so those rows fill them with zeros.
struct HunkRow {
    const char* name;
    const char* header;
    const char* lines;
    bool accepted;
    qint64 oldStart, newStart, contextLines;
    bool deletionsOnly;
    const char* position;
};

void PrintTo(const HunkRow& row, std::ostream* os)
{
    *os << row.name;
}

class Hunk : public testing::TestWithParam<HunkRow> {};

TEST_P(Hunk, ReadsItsHeaderAndPosition)
{
    const HunkRow& row = GetParam();
    // The text starts straight at the hunk header with no file lines before it, so a hunk must be
    // found without them.
    const QByteArray text = QByteArray(row.header) + "\n" + row.lines;
    const GitPatchSection section(output(text.constData()), GitPatchSide::working, kModified);
    if (!row.accepted) {
        EXPECT_TRUE(section.hunks.isEmpty());
        EXPECT_FALSE(section.canReviewLines);
        return;
    }
    // Must be an ASSERT: front() on an empty list is undefined.
    ASSERT_EQ(section.hunks.size(), 1);
    const GitPatchHunk& hunk = section.hunks.front();
    EXPECT_EQ(hunk.oldStart, row.oldStart);
    EXPECT_EQ(hunk.newStart, row.newStart);
    EXPECT_EQ(hunk.contextLines, row.contextLines);
    EXPECT_EQ(hunk.deletionsOnly, row.deletionsOnly);
    EXPECT_EQ(hunk.position(), QString::fromUtf8(row.position));
    // The body is the hunk's full text, its @@ line and last line feed included.
    EXPECT_EQ(hunk.body, QString::fromUtf8(text));
}

// The position is a start plus the context lines ahead of the first change. In three_context_lines
// that is 10 + 3 = 13, and the context after the change isn't counted. A hunk that only deletes
// counts in the original file: 7 + 1 = 8 in deletion_after_context. A no-newline marker ends the
// count, so marker_ends_context stays at 3 + 0 although a context line follows. The start in
// overflowing_start doesn't fit a qint64 and the hunk is refused, not clamped.
INSTANTIATE_TEST_SUITE_P(
    GitPatch, Hunk,
    testing::Values(
        HunkRow{"new_file", "@@ -0,0 +1,3 @@", "+a\n+b\n+c\n", true, 0, 1, 0, false, "第 1 行"},
        HunkRow{"whole_deletion", "@@ -1,3 +0,0 @@", "-a\n-b\n-c\n", true, 1, 0, 0, true, "原文件第 1 行"},
        HunkRow{"no_counts", "@@ -5 +5 @@", "-a\n+b\n", true, 5, 5, 0, false, "第 5 行"},
        HunkRow{"function_heading", "@@ -10,6 +10,7 @@ func run()", " a\n+b\n", true, 10, 10, 1, false, "第 11 行"},
        HunkRow{"three_context_lines", "@@ -10,4 +10,5 @@", " a\n b\n c\n+d\n e\n", true, 10, 10, 3, false,
                "第 13 行"},
        HunkRow{"marker_ends_context", "@@ -3 +3,2 @@", "\\ No newline at end of file\n a\n+b\n", true, 3, 3, 0,
                false, "第 3 行"},
        HunkRow{"deletion_after_context", "@@ -7,3 +7,2 @@", " a\n-b\n c\n", true, 7, 7, 1, true, "原文件第 8 行"},
        HunkRow{"letters_instead_of_digits", "@@ -x +1 @@", "-a\n", false, 0, 0, 0, false, ""},
        HunkRow{"missing_closing_part", "@@ -1 +1", "-a\n", false, 0, 0, 0, false, ""},
        HunkRow{"overflowing_start", "@@ -99999999999999999999 +1 @@", "-a\n", false, 0, 0, 0, false, ""},
        HunkRow{"signs_swapped", "@@ +1 -1 @@", "-a\n", false, 0, 0, 0, false, ""}),
    [](const testing::TestParamInfo<HunkRow>& info) { return std::string(info.param.name); });

TEST(GitPatch, NumbersChangedLinesInTheirImages)
{
    const GitPatchSection section(output("@@ -4,5 +4,5 @@\n a\n-b\n-\n+B\n c\n\\ No newline at end of file\n+d\n"),
                                  GitPatchSide::working, kModified);
    ASSERT_EQ(section.hunks.size(), 1);
    const QList<GitChangedLine> lines = section.hunks.front().changedLines();
    const QList<GitChangedLine> expected{
        {GitChangedLine::Image::original, 5, QStringLiteral("b")},
        {GitChangedLine::Image::original, 6, QString()},
        {GitChangedLine::Image::revised, 5, QStringLiteral("B")},
        {GitChangedLine::Image::revised, 7, QStringLiteral("d")},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines.at(0).location(), QStringLiteral("原文件第 5 行"));
    EXPECT_EQ(lines.at(3).location(), QStringLiteral("新文件第 7 行"));
}

TEST(GitPatch, ApplyHeaderIsTheThreeFileLines)
{
    const GitPatchSection section(output(kModifiedDiff), GitPatchSide::index, kModified);
    // A staged modification does have a header, unlike the staged addition in the table. It ends
    // in a line feed, so a hunk body can follow it directly.
    EXPECT_EQ(section.applyHeader, QStringLiteral("diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n"));
}

TEST(GitPatch, HunkPromptNamesPathSideAndPosition)
{
    const GitPatchSection section(output("@@ -1,3 +1,4 @@\n a\n b\n c\n+d\n"), GitPatchSide::working, kModified);
    ASSERT_EQ(section.hunks.size(), 1);
    EXPECT_EQ(section.reviewPrompt(QStringLiteral("/work/app/main.c"), section.hunks.front()),
              QStringLiteral("请审查 /work/app/main.c 的工作树改动（第 4 行），给出具体问题和位置。\n\n"
                             "@@ -1,3 +1,4 @@\n a\n b\n c\n+d\n"));
}

TEST(GitPatch, InvalidUtf8IsNotReviewableLineByLine)
{
    // The text itself is sound and only the flag is false. The hunk is still listed for display,
    // but line review and the apply header are gone.
    const GitPatchSection section(output(kModifiedDiff, false, false), GitPatchSide::working, kModified);
    EXPECT_EQ(section.hunks.size(), 1);
    EXPECT_FALSE(section.canReviewLines);
    EXPECT_FALSE(section.applyHeader.has_value());
}

TEST(GitPatch, SidesByLabelAndAnchorsBySideAndId)
{
    EXPECT_EQ(gitpatchside::fromLabel(QStringLiteral("暂存区")), GitPatchSide::index);
    EXPECT_EQ(gitpatchside::fromLabel(QStringLiteral("工作树")), GitPatchSide::working);
    EXPECT_EQ(gitpatchside::fromLabel(QStringLiteral("未跟踪文件")), GitPatchSide::untracked);
    // Only the displayed labels are matched; another word gives nullopt and not a default side.
    EXPECT_EQ(gitpatchside::fromLabel(QStringLiteral("staged")), std::nullopt);
    // Three entries, one of them a repeat, leave two. Equality and hash must both take in the
    // side, or the two anchors with id 0 would not stay apart reliably.
    QSet<HunkAnchor> anchors{{GitPatchSide::index, 0}, {GitPatchSide::working, 0}, {GitPatchSide::index, 0}};
    EXPECT_EQ(anchors.size(), 2);
}

}  // namespace
