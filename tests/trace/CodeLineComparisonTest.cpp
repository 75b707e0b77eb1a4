/*
 * Checks line comparison against hand-written answers, against an independent
 * longest-common-subsequence table and, where the tool is installed, against diff --minimal. With
 * exact comparison, every kept old item pairs with one kept new item, so the removed count is the
 * old size minus the common length and the added count is the new size minus it. Removed indices
 * point into the old list and added indices into the new one, both from zero. Generated inputs
 * come from fixed seeds, so the order of the random draws is part of the test data: adding or
 * moving a draw changes every later value.
 */
#include "trace/CodeLineComparison.h"
#include "trace/OperationCodePreview.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <vector>

namespace {

using Set = QSet<qsizetype>;

// Makes each character an item of its own, so "abc" stands for a three-line text and "" for an
// empty list.
QStringList chars(const char* letters)
{
    QStringList out;
    for (const char* p = letters; *p; ++p)
        out.append(QString(QChar(*p)));
    return out;
}

// One table row. The removed set indexes oldItems and the added set indexes newItems, so the same
// number in both sets can refer to unrelated items.
struct CompareRow {
    const char* name;
    const char* oldItems;
    const char* newItems;
    bool exact;
    Set removed;
    Set added;
    // GoogleTest finds this through argument-dependent lookup and shows the row's name in messages
    // instead of a dump of its bytes.
    friend void PrintTo(const CompareRow& row, std::ostream* out) { *out << row.name; }
};

class Comparison : public ::testing::TestWithParam<CompareRow> {};

TEST_P(Comparison, GivesSets)
{
    const CompareRow& row = GetParam();
    const auto result = CodeLineComparison::compare(chars(row.oldItems), chars(row.newItems), row.exact);
    // Must be an assert, because a skipped result has no sets for the next lines to dereference.
    ASSERT_FALSE(result.skipped());
    EXPECT_EQ(*result.removed, row.removed);
    EXPECT_EQ(*result.added, row.added);
}

// A move counts as one removal plus one addition: from "abcde" to "bcdea" the run bcde is kept, so
// old index 0 is removed and new index 4 is added. For "aa" against "a" the single new item may be
// matched only once, by the leading old item, which leaves old index 1 removed. GoogleTest builds
// test names from the row names, so these must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, Comparison,
    ::testing::Values(CompareRow{"EqualLists", "abc", "abc", false, {}, {}},
                      CompareRow{"EmptyLists", "", "", false, {}, {}},
                      CompareRow{"ChangedMiddle", "abc", "axc", false, {1}, {1}},
                      CompareRow{"AppendedItem", "ab", "abc", false, {}, {2}},
                      CompareRow{"TailNeverOverlapsHead", "aa", "a", false, {1}, {}},
                      CompareRow{"NoSharedItem", "xy", "zw", false, {0, 1}, {0, 1}},
                      CompareRow{"InsertedInMiddle", "abcd", "abXYcd", true, {}, {2, 3}},
                      CompareRow{"MovedItem", "abcde", "bcdea", true, {0}, {4}},
                      CompareRow{"UniqueChangesAmongRepeats", "a}a}a}", "a}b}a}", false, {2}, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

// The lists share only their first and last lines, which leaves a middle of 400 by 400 lines with
// nothing in common. Without exact that middle is given up and the result is skipped; with exact
// it has to be worked through.
TEST(CodeLineComparison, LargeMiddleSkippedUnlessExact)
{
    QStringList oldLines{QStringLiteral("head")};
    QStringList newLines{QStringLiteral("head")};
    // The remainder gives ten distinct texts per side, each occurring 40 times, so no middle line
    // is unique within its list.
    for (int i = 0; i < 400; ++i) {
        oldLines.append(QStringLiteral("old %1").arg(i % 10));
        newLines.append(QStringLiteral("new %1").arg(i % 10));
    }
    oldLines.append(QStringLiteral("tail"));
    newLines.append(QStringLiteral("tail"));
    EXPECT_TRUE(CodeLineComparison::compare(oldLines, newLines, false).skipped());
    const auto exact = CodeLineComparison::compare(oldLines, newLines, true);
    ASSERT_FALSE(exact.skipped());
    EXPECT_EQ(exact.removedCount(), 400);
    EXPECT_EQ(exact.addedCount(), 400);
    // Index 0 is the shared head, and index 401 is the shared tail after one head and 400 middle
    // lines. Neither may be reported as changed.
    EXPECT_FALSE(exact.removed->contains(0));
    EXPECT_FALSE(exact.added->contains(401));
}

// Length of a longest common subsequence by dynamic programming.
qsizetype lcsLength(const std::vector<int>& a, const std::vector<int>& b)
{
    // A single row replaces the full table. After round i, row[j] is the common length of the
    // first i items of a and the first j items of b. The extra column 0 stays zero and stands for
    // an empty prefix, so empty inputs give 0 without a special case.
    std::vector<qsizetype> row(b.size() + 1, 0);
    for (size_t i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = 0;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old value must be saved before row[j] is overwritten, since the next column
            // needs it as its diagonal. With a = {1, 2} and b = {2, 1}, the first round leaves {0,
            // 0, 1} and the second {0, 1, 1}, so the result is 1.
            const qsizetype above = row[j];
            row[j] = a[i - 1] == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Compares each strategy with the table's common length on 600 small random inputs. The counts
// prove that a script is as short as possible, and the kept items prove that it is a real
// alignment; neither check is enough alone.
TEST(CodeLineComparison, RandomListsGetShortestValidScript)
{
    using Strategy = CodeLineComparison::Strategy;
    QRandomGenerator random(42);
    for (int round = 0; round < 600; ++round) {
        // The upper bound of bounded() is exclusive, so every third round has 1 to 40 distinct
        // values and the others 1 to 6. With an alphabet of 1 all items are equal and the shorter
        // list is kept whole.
        const int alphabet = 1 + int(random.bounded(round % 3 == 0 ? 40 : 6));
        // Sizes run from 0 to 149 in every fifth round and from 0 to 39 otherwise, so empty lists
        // can occur on either side.
        std::vector<int> a(size_t(random.bounded(round % 5 == 0 ? 150 : 40)));
        std::vector<int> b(size_t(random.bounded(round % 5 == 0 ? 150 : 40)));
        for (int& x : a)
            x = int(random.bounded(alphabet));
        for (int& x : b)
            x = int(random.bounded(alphabet));
        const qsizetype common = lcsLength(a, b);
        for (Strategy strategy : {Strategy::automatic, Strategy::editScript, Strategy::bitParallel}) {
            const auto result = CodeLineComparison::compareIds(a, b, true, strategy);
            const std::string where = "round " + std::to_string(round) + " strategy " + std::to_string(int(strategy));
            ASSERT_FALSE(result.skipped());
            // With 5 old items, 7 new items and a common length of 4, exactly 1 removal and 3
            // additions are expected. A larger count means the script is valid perhaps, but not
            // shortest.
            ASSERT_EQ(result.removedCount(), qsizetype(a.size()) - common) << where;
            ASSERT_EQ(result.addedCount(), qsizetype(b.size()) - common) << where;
            // The kept items, in order, are the same on both sides.
            std::vector<int> keptA, keptB;
            // Dropping the removed items from a and the added items from b must leave the same
            // sequence. This catches index sets of the right size that name the wrong positions.
            for (size_t i = 0; i < a.size(); ++i)
                if (!result.removed->contains(qsizetype(i)))
                    keptA.push_back(a[i]);
            for (size_t i = 0; i < b.size(); ++i)
                if (!result.added->contains(qsizetype(i)))
                    keptB.push_back(b[i]);
            ASSERT_EQ(keptA, keptB) << where;
            // Several shortest scripts may exist for one input, so equal counts would not show
            // that repeated calls choose the same one. The whole result is compared instead.
            EXPECT_EQ(CodeLineComparison::compareIds(a, b, true, strategy), result) << "deterministic";
        }
    }
}

TEST(CodeLineComparison, ManyDifferencesTakeTheBitParallelPath)
{
    // Long lists of few distinct items with a large edit distance.
    QRandomGenerator random(7);
    // With only four values over 3000 positions, nearly every item has many possible partners,
    // while independent draws keep the lists far from equal.
    std::vector<int> a(3000), b(3000);
    for (int& x : a)
        x = int(random.bounded(4));
    for (int& x : b)
        x = int(random.bounded(4));
    const qsizetype common = lcsLength(a, b);
    // No strategy is passed, so the choice is left to the function's default.
    const auto result = CodeLineComparison::compareIds(a, b, true);
    EXPECT_EQ(result.removedCount(), qsizetype(a.size()) - common);
    EXPECT_EQ(result.addedCount(), qsizetype(b.size()) - common);
}

// Code-like id lists: a few items that repeat everywhere (closing braces,
// blank lines) among items seen once, and a copy with scattered edits and
// moved blocks. Long enough that the alignment works inside diagonal bands.
struct BandedCase {
    // Also steers the test: the row named longerNew gets an extra block inserted into its new
    // list.
    const char* name;
    int length;
    // Chance out of 1000, drawn anew at each visited position, that the position is edited.
    int editsPerThousand;
    // Chance out of 100 that a generated item is one of the three repeating values rather than a
    // new unique one.
    int repeatedPercent;
    quint32 seed;
};

TEST(CodeLineComparison, BandedAlignmentStaysShortest)
{
    using Strategy = CodeLineComparison::Strategy;
    const BandedCase cases[] = {
        {"sparse", 4000, 2, 30, 11},      {"tenPerThousand", 4000, 10, 30, 12}, {"fiftyPerThousand", 3000, 50, 30, 13},
        {"mostlyRepeated", 3000, 20, 85, 14}, {"heavyChurn", 2000, 300, 40, 15}, {"longerNew", 3000, 30, 30, 16},
    };
    for (const BandedCase& row : cases) {
        QRandomGenerator random(row.seed);
        // Starts above the repeating values 0 to 2, so a unique item can never equal one of them.
        int nextUnique = 10;
        // The counter is captured by reference and runs on through the edits below, so a unique
        // item inserted into b has no equal in a.
        const auto item = [&] { return int(random.bounded(100)) < row.repeatedPercent ? int(random.bounded(3)) : nextUnique++; };
        std::vector<int> a(size_t(row.length));
        for (int& x : a)
            x = item();
        std::vector<int> b = a;
        // The size is read again at each step because edits change it. After an insertion the next
        // step visits the item that was pushed along, and after an erasure it passes over the item
        // that slid into place, so the edit rate is approximate.
        for (size_t i = 0; i < b.size(); ++i) {
            if (int(random.bounded(1000)) >= row.editsPerThousand)
                continue;
            switch (random.bounded(4)) {
            case 0: b[i] = item(); break;
            case 1: b.insert(b.begin() + qsizetype(i), item()); break;
            case 2: b.erase(b.begin() + qsizetype(i)); break;
            default: {
                // The margin of 40 keeps the 30-item block inside the list: the largest start is
                // size - 41, so the block ends at size - 11 at the latest. The subtraction is
                // unsigned and needs a list longer than 40; the shortest case starts at 2000.
                const size_t from = random.bounded(quint32(b.size() - 40));
                // The block is copied before the erase, which would invalidate iterators into it.
                // The target is then drawn from the shortened list, so it is a valid position
                // there.
                const std::vector<int> block(b.begin() + qsizetype(from), b.begin() + qsizetype(from + 30));
                b.erase(b.begin() + qsizetype(from), b.begin() + qsizetype(from + 30));
                const size_t to = random.bounded(quint32(b.size()));
                b.insert(b.begin() + qsizetype(to), block.begin(), block.end());
            }
            }
        }
        // Repeats the first 700 items of a one third of the way into b. The new list becomes
        // clearly longer, and items that were unique in a can now occur twice in b.
        if (std::string(row.name) == "longerNew")
            b.insert(b.begin() + qsizetype(b.size() / 3), a.begin(), a.begin() + 700);
        const qsizetype common = lcsLength(a, b);
        for (Strategy strategy : {Strategy::automatic, Strategy::bitParallel}) {
            const std::string where = std::string(row.name) + " strategy " + std::to_string(int(strategy));
            const auto result = CodeLineComparison::compareIds(a, b, true, strategy);
            // Stops before the sets are dereferenced. The checks after it only record failures, so
            // the remaining strategies and cases still run.
            ASSERT_FALSE(result.skipped()) << where;
            EXPECT_EQ(result.removedCount(), qsizetype(a.size()) - common) << where;
            EXPECT_EQ(result.addedCount(), qsizetype(b.size()) - common) << where;
            std::vector<int> keptA, keptB;
            for (size_t i = 0; i < a.size(); ++i)
                if (!result.removed->contains(qsizetype(i)))
                    keptA.push_back(a[i]);
            for (size_t i = 0; i < b.size(); ++i)
                if (!result.added->contains(qsizetype(i)))
                    keptB.push_back(b[i]);
            EXPECT_EQ(keptA, keptB) << where;
        }
    }
}

// Uses EXPECT because a fatal GoogleTest assertion returns without a value and so cannot stand in
// a function that returns one. If opening fails, the failure is recorded and the caller goes on
// with an empty text.
QString readFixture(const QString& name)
{
    QFile file(QStringLiteral(TAMSEL_TEST_DATA "/diff/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

TEST(CodeLineComparison, CountsMatchDiffMinimalOnFixtures)
{
    // An empty path means the tool was not found. The test is then reported as skipped rather than
    // failed.
    const QString diff = QStandardPaths::findExecutable(QStringLiteral("diff"));
    if (diff.isEmpty())
        GTEST_SKIP() << "diff is not installed";
    for (const char* pair : {"source", "repeated", "shuffled", "chinese", "rewritten"}) {
        const QString oldName = QLatin1String(pair) + QStringLiteral(".old");
        const QString newName = QLatin1String(pair) + QStringLiteral(".new");
        QProcess process;
        process.start(diff, {QStringLiteral("--minimal"), QStringLiteral(TAMSEL_TEST_DATA "/diff/") + oldName,
                             QStringLiteral(TAMSEL_TEST_DATA "/diff/") + newName});
        ASSERT_TRUE(process.waitForFinished(30000));
        qsizetype expectedRemoved = 0, expectedAdded = 0;
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            // In diff's normal format, removed lines start with "<" and added lines with ">",
            // while headers and separators start with neither. The output "3c3", "< a", "---", ">
            // b" therefore adds 1 to each count.
            expectedRemoved += line.startsWith("< ") || line == "<";
            expectedAdded += line.startsWith("> ") || line == ">";
        }
        const QStringList oldLines = OperationCodePreview::splitLines(readFixture(oldName));
        const QStringList newLines = OperationCodePreview::splitLines(readFixture(newName));
        const auto lines = CodeLineComparison::compare(oldLines, newLines, true);
        EXPECT_EQ(lines.removedCount(), expectedRemoved) << pair;
        EXPECT_EQ(lines.addedCount(), expectedAdded) << pair;
        // Digests of the lines compare like the lines.
        const auto digests = CodeLineComparison::compare(OperationCodePreview::lineDigests(readFixture(oldName)),
                                                         OperationCodePreview::lineDigests(readFixture(newName)), true);
        // Compares the results as a whole, so digests must lead to the same changed lines and not
        // merely to equal counts.
        EXPECT_EQ(digests, lines) << pair;
    }
}

// Generated code-like files with scattered edits, insertions, deletions and
// moved blocks, from sparse to dense: the counts are those of diff --minimal.
struct GeneratedPair {
    const char* name;
    // Length of the old file; the edits then make the new one longer or shorter.
    int lines;
    int editsPerThousand;
    quint32 seed;
    friend void PrintTo(const GeneratedPair& row, std::ostream* out) { *out << row.name; }
};

class GeneratedComparison : public ::testing::TestWithParam<GeneratedPair> {};

// Draws twice per line, first the shape and then the number for %2, even when the shape has no
// placeholder. With i = 7, shape 1 and the number 12, the result is "    if (value_7 > 12) {".
// Shapes without %1 recur throughout a file, while those with it are tied to the index.
QString generatedLine(QRandomGenerator& random, int i)
{
    static const char* const shapes[] = {"    int value_%1 = compute(%2);", "    if (value_%1 > %2) {", "    }", "",
                                         "        return value_%2;", "// step %1", "    total += items[%2];"};
    // The bound must equal the number of entries in shapes, as a larger one would read past the
    // array.
    return QString::fromLatin1(shapes[random.bounded(7)])
        .replace(QStringLiteral("%1"), QString::number(i))
        .replace(QStringLiteral("%2"), QString::number(random.bounded(50)));
}

// Counts the lines on one side of the diff: '<' for removed and '>' for added. Each call starts
// its own diff process, so both files must still exist when it runs.
qsizetype diffMinimalCount(const QString& diff, const QString& oldPath, const QString& newPath, char side)
{
    QProcess process;
    process.start(diff, {QStringLiteral("--minimal"), oldPath, newPath});
    EXPECT_TRUE(process.waitForFinished(60000));
    const QByteArray mark = QByteArray(1, side);
    qsizetype count = 0;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        count += line.startsWith(mark + ' ') || line == mark;
    return count;
}

TEST_P(GeneratedComparison, CountsMatchDiffMinimal)
{
    const QString diff = QStandardPaths::findExecutable(QStringLiteral("diff"));
    if (diff.isEmpty())
        GTEST_SKIP() << "diff is not installed";
    const GeneratedPair& row = GetParam();
    QRandomGenerator random(row.seed);
    QStringList lines;
    for (int i = 0; i < row.lines; ++i)
        lines.append(generatedLine(random, i));
    QStringList changed = lines;
    // Edits shift the lines behind them while the loop moves on by one, so an inserted line is not
    // visited itself and the line after a removed one is passed over.
    for (qsizetype i = 0; i < changed.size(); ++i) {
        if (int(random.bounded(1000)) >= row.editsPerThousand)
            continue;
        switch (random.bounded(4)) {
        case 0: changed[i] += QStringLiteral(" // edited"); break;
        case 1: changed.insert(i, generatedLine(random, int(i))); break;
        case 2: changed.removeAt(i); break;
        default: {
            // For 400 lines the start is at most 359 and the block's last line at most 388. The
            // list must stay longer than 40 lines for the bound to be positive.
            const qsizetype from = random.bounded(changed.size() - 40);
            const QStringList block = changed.mid(from, 30);
            changed.remove(from, 30);
            const qsizetype to = random.bounded(changed.size());
            // Adding k to the target keeps the block in its original order; inserting each line at
            // the same position would reverse it.
            for (qsizetype k = 0; k < block.size(); ++k)
                changed.insert(to + k, block[k]);
        }
        }
    }
    // The folder is deleted when this object goes out of scope, so it has to live until both diff
    // runs below have finished.
    QTemporaryDir folder;
    const QString oldPath = folder.filePath(QStringLiteral("old.txt"));
    const QString newPath = folder.filePath(QStringLiteral("new.txt"));
    // Each file object is destroyed at the end of its pass, which closes the file and flushes its
    // content before diff reads it.
    for (const auto& [path, list] : {std::pair{oldPath, lines}, std::pair{newPath, changed}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The final newline ends the last line, so an empty last item still counts as a line: "a"
        // and "" are written as "a\n\n", which diff reads as two lines.
        file.write((list.join(u'\n') + u'\n').toUtf8());
    }
    const auto result = CodeLineComparison::compare(lines, changed, true);
    EXPECT_EQ(result.removedCount(), diffMinimalCount(diff, oldPath, newPath, '<'));
    EXPECT_EQ(result.addedCount(), diffMinimalCount(diff, oldPath, newPath, '>'));
}

// At 1000 per thousand each visited position is edited, because the draw is at most 999. That row
// is also the shortest, with 400 lines.
INSTANTIATE_TEST_SUITE_P(Densities, GeneratedComparison,
                         ::testing::Values(GeneratedPair{"onePerThousand", 20000, 1, 1},
                                           GeneratedPair{"tenPerThousand", 20000, 10, 2},
                                           GeneratedPair{"fiftyPerThousand", 20000, 50, 3},
                                           GeneratedPair{"twoHundredPerThousand", 6000, 200, 4},
                                           GeneratedPair{"everyLineShort", 400, 1000, 5},
                                           GeneratedPair{"tenPerThousandOtherSeed", 12000, 10, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The views must match the split strings line by line for mixed, doubled and unfinished line
// endings, and comparing views must give the same result as comparing strings.
TEST(CodeLineComparison, LineViewsAreTheSplitLines)
{
    const char* const texts[] = {"", "a", "a\n", "a\n\n", "\n", "a\r\nb", "a\rb\r\n", "\r\r\n", "\r\n\r\n", "x\ny\r\nz\r",
                                 "tail\r"};
    for (const char* text : texts) {
        const QString whole = QString::fromLatin1(text);
        const QStringList lines = OperationCodePreview::splitLines(whole);
        // String views do not own their characters, so the text they were made from must outlive
        // them; it is kept in a named variable for that reason.
        const QList<QStringView> views = OperationCodePreview::lineViews(whole);
        // Equal sizes are required first, since the loop below uses the indices of one list on the
        // other.
        ASSERT_EQ(views.size(), lines.size()) << text;
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_EQ(views[i].toString(), lines[i]) << text << " line " << i;
        EXPECT_EQ(CodeLineComparison::compare(views, OperationCodePreview::lineViews(u"a\nq"), true),
                  CodeLineComparison::compare(lines, OperationCodePreview::splitLines(u"a\nq"), true))
            << text;
    }
}
