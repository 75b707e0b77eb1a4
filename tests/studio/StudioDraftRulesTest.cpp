/*
 * Checks the draft rules on values alone, with no files or server: which paths a draft may use,
 * which command counts as its verification, and how its patch text begins. The paths are rows of
 * one parameterised test. The other tests build candidates from hand-made command and write
 * operations, whose start times decide which check is the latest and whether a change came after
 * it.
 */
#include "studio/StudioDraftRules.h"

#include "base/Errors.h"
#include "studio/StudioSource.h"

#include <gtest/gtest.h>

namespace {

using State = ChatOperation::State;

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct PathRow {
    const char* name;
    QString path;
    bool safe;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of PathRow.
void PrintTo(const PathRow& row, std::ostream* os) { *os << row.name; }

class DraftPath : public testing::TestWithParam<PathRow> {};

TEST_P(DraftPath, AcceptsOnlySafeRelativePaths)
{
    const PathRow& row = GetParam();
    if (row.safe) {
        EXPECT_NO_THROW(studiodraft::validate(row.path)) << row.path.toStdString();
        return;
    }
    try {
        studiodraft::validate(row.path);
        // Reached only when validate did not throw. An exception of another type passes the
        // handler below and fails the test as well.
        ADD_FAILURE() << "accepted " << row.path.toStdString();
    } catch (const WorkspaceError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("草稿仅允许项目内的安全相对路径。"));
    }
}

// Builds a path of count pieces, the file name included: pieces(3) gives d1/d2/f.txt. The rows
// with 20 and 21 pieces sit on either side of the limit.
QString pieces(int count)
{
    QStringList parts;
    for (int i = 1; i < count; ++i)
        parts.append(QStringLiteral("d%1").arg(i));
    parts.append(QStringLiteral("f.txt"));
    return parts.join(QLatin1Char('/'));
}

// Some refused rows would still resolve to a place inside the project, such as src/../a.c; the
// rule judges the spelling, not the destination. The formatCharacter row holds U+200E, a mark that
// is invisible when shown to a user.
INSTANTIATE_TEST_SUITE_P(
    StudioDraftRules, DraftPath,
    testing::Values(PathRow{"nested", QStringLiteral("src/app/main.cpp"), true},
                    PathRow{"twentyPieces", pieces(20), true},
                    PathRow{"chinese", QStringLiteral("文档/说明.md"), true},
                    PathRow{"twentyOnePieces", pieces(21), false},
                    PathRow{"absolute", QStringLiteral("/etc/passwd"), false},
                    PathRow{"trailingSlash", QStringLiteral("src/"), false},
                    PathRow{"doubleSlash", QStringLiteral("src//a.c"), false},
                    PathRow{"dot", QStringLiteral("./a.c"), false},
                    PathRow{"dotDot", QStringLiteral("src/../a.c"), false},
                    PathRow{"tilde", QStringLiteral("~/a.c"), false},
                    PathRow{"backslash", QStringLiteral("src\\a.c"), false},
                    PathRow{"colon", QStringLiteral("c:a.c"), false},
                    PathRow{"tab", QStringLiteral("a\tb.c"), false},
                    PathRow{"lineFeed", QStringLiteral("a\nb.c"), false},
                    PathRow{"formatCharacter", QStringLiteral("a\u200Eb.c"), false},
                    PathRow{"empty", QString(), false},
                    PathRow{"hiddenAtRoot", QStringLiteral(".env"), false},
                    PathRow{"credentialFile", QStringLiteral("config/secrets.json"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// A finished shell command that succeeded with exit code 0; only its start time and its random id
// differ between calls.
ChatOperation command(double started)
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.started = Timestamp{started};
    op.title = QStringLiteral("执行命令");
    op.icon = QStringLiteral("terminal");
    op.detail = QStringLiteral("make test");
    op.isShell = true;
    op.exitCode = 0;
    op.outputPreview = QStringLiteral("Ran 3 tests\nOK");
    op.state = State::applied;
    return op;
}

// A finished file change. The code preview ties it to a file, and the start time places it before
// or after a command.
ChatOperation write(double started, const QString& file)
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.started = Timestamp{started};
    op.title = QStringLiteral("写入文件");
    op.icon = QStringLiteral("doc");
    op.detail = QStringLiteral("write_text_file  ") + file;
    op.state = State::applied;
    OperationCodePreview code;
    code.fileName = file;
    code.filePath = file;
    code.content = CompactText(QStringLiteral("new\n"));
    code.addedLines = 1;
    code.removedLines = 0;
    op.codePreview = code;
    return op;
}

StudioDraftCandidate candidate(QList<ChatOperation> operations)
{
    StudioDraftCandidate c;
    c.slot = QStringLiteral("B");
    c.displayName = QStringLiteral("审稿人");
    c.summaryText = QStringLiteral("改好了");
    c.operations = std::move(operations);
    return c;
}

TEST(StudioDraftRules, WithoutOperationsThereIsNoVerification)
{
    const StudioDraftCandidate empty = candidate({});
    EXPECT_FALSE(studiodraft::verification(empty));
    // Without a check, a fixed line saying so stands where the summary would be. The ending is
    // built by the same helper, so the test does not repeat its wording.
    EXPECT_EQ(studiodraft::patch(empty), QStringLiteral("B 稿 · 审稿人\n改好了\n尚未验证\n") + StudioSource::changedFiles({}, 40000));
}

TEST(StudioDraftRules, TheLatestCommandCountsAndALaterWriteMakesItOutdated)
{
    const ChatOperation early = command(10);
    const ChatOperation late = command(20);
    // The write at 5 precedes both commands, so the one at 20 is chosen and still holds for the
    // current files.
    const QList<ChatOperation> checkedLast{write(5, QStringLiteral("a.txt")), early, late};
    const auto fresh = studiodraft::verification(candidate(checkedLast));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->id(), late.id);
    EXPECT_FALSE(fresh->outdated);

    // The only command ran at 10 and the write came at 30, so the command is still returned but
    // marked outdated.
    const QList<ChatOperation> changedAfter{early, write(30, QStringLiteral("a.txt"))};
    const auto stale = studiodraft::verification(candidate(changedAfter));
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->id(), early.id);
    EXPECT_EQ(stale->outdated, StudioVerification::needsRetest(early, changedAfter, std::nullopt));
    // The line above would also pass if both sides were false, so the value itself is checked too.
    EXPECT_TRUE(stale->outdated);

    const QString patch = studiodraft::patch(candidate(changedAfter));
    EXPECT_TRUE(patch.startsWith(QStringLiteral("B 稿 · 审稿人\n改好了\n") + stale->summary() + QLatin1Char('\n')));
}

}  // namespace
