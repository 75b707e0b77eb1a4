/*
 * Checks text cutting, counting, trimming and escaping, and the ICU-backed regular expressions, on
 * strings where characters, UTF-16 units and UTF-8 bytes differ in number. Tables of rows feed the
 * parameterised tests, and the emoji constants near the top are shared by several of them. Where
 * no fixed answer is written down, random mixes of awkward pieces are compared with ICU's own
 * character iterator. The helpers longestCluster and longestStretch measure results by stepping
 * with text::graphemeOffset, so the tests that use them also rest on that function.
 */
#include "base/IcuRegex.h"

#include <optional>
#include "base/Text.h"
#include "base/TextControls.h"

#include <cctype>
#include <gtest/gtest.h>

namespace {

struct GraphemeRow {
    const char* name;
    QString text;
    qsizetype count;
    qsizetype prefix2Utf16;  // UTF-16 length of the first two characters
    // GoogleTest finds this friend by argument-dependent lookup and prints the row's name in
    // messages instead of dumping its bytes.
    friend void PrintTo(const GraphemeRow& row, std::ostream* out) { *out << row.name; }
};

// One character of 8 UTF-16 units (three pairs and two joiners) and 18 UTF-8 bytes, so a count by
// units or bytes shows up at once.
const QString kFamily = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");  // man ZWJ woman ZWJ girl
// Four units: each indicator is a surrogate pair. Later tests take left(2) to get a lone
// indicator, which pairs up only when another one follows it.
const QString kFlag = QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3");  // regional indicators C N
const QString kThumbTone = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // thumbs up + skin tone
const QString kCombining = QStringLiteral("e\u0301");  // e + combining acute
// Three units, one character: the digit, a variation selector and the enclosing keycap.
const QString kKeycap = QStringLiteral("1\uFE0F\u20E3");

}  // namespace

class GraphemeTest : public ::testing::TestWithParam<GraphemeRow> {};

// Both loops include 0 and the full count, so the empty cut and the whole text are covered. For
// "hello", k = 2 must give "he…" and k = 5 must give "hello" with no ellipsis. The Empty row runs
// only k = 0, where nothing is cut and no ellipsis may appear.
TEST_P(GraphemeTest, CountsAndPrefixes)
{
    const GraphemeRow& row = GetParam();
    EXPECT_EQ(text::graphemeCount(row.text), row.count);
    // Asking for more characters than there are gives the whole text, as the Empty row needs with
    // its expected size of 0.
    EXPECT_EQ(text::graphemePrefix(row.text, 2).size(), row.prefix2Utf16);
    // Prefix and suffix of complementary counts rebuild the text.
    for (qsizetype k = 0; k <= row.count; ++k)
        EXPECT_EQ(text::graphemePrefix(row.text, k) + text::graphemeSuffix(row.text, row.count - k), row.text) << k;
    // A shortened text keeps whole characters and is marked where it was cut.
    for (qsizetype k = 0; k <= row.count; ++k)
        EXPECT_EQ(text::shortened(row.text, k), k < row.count ? text::graphemePrefix(row.text, k) + QStringLiteral("…") : row.text)
            << k;
}

// The last number is where the second character ends in units. CrLfIsOne gives 3, because "a" is
// one unit and the line end two; SkinTone gives 5, four units for the thumb and one for the
// Chinese character.
INSTANTIATE_TEST_SUITE_P(
    Text, GraphemeTest,
    ::testing::Values(GraphemeRow{"Ascii", QStringLiteral("hello"), 5, 2},
                      GraphemeRow{"Cjk", QStringLiteral("你好世界"), 4, 2},
                      GraphemeRow{"ZwjFamily", kFamily + kFamily + QStringLiteral("a"), 3, 2 * kFamily.size()},
                      GraphemeRow{"Flags", kFlag + kFlag, 2, 2 * kFlag.size()},
                      GraphemeRow{"SkinTone", kThumbTone + QStringLiteral("好") + kThumbTone, 3, kThumbTone.size() + 1},
                      GraphemeRow{"CombiningMarks", kCombining + kCombining + QStringLiteral("x"), 3, 4},
                      GraphemeRow{"Keycap", kKeycap + QStringLiteral("中"), 2, kKeycap.size() + 1},
                      GraphemeRow{"CrLfIsOne", QStringLiteral("a\r\nb"), 3, 3},
                      GraphemeRow{"Empty", QString(), 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Text, Utf8CutsNeverSplitACharacter)
{
    // The samples mix characters of 1, 3, 8 and 18 UTF-8 bytes, among others, so many budgets fall
    // inside a character.
    const QString samples[] = {QStringLiteral("汉字abc汉字"), kFamily + QStringLiteral("x") + kFamily, kCombining.repeated(5),
                               kFlag + QStringLiteral("中") + kThumbTone};
    for (const QString& sample : samples) {
        const qsizetype total = text::utf8Size(sample);
        // The budget loop takes its upper end from this total, so a disagreement with Qt's encoder
        // stops the test here.
        ASSERT_EQ(total, sample.toUtf8().size());
        // Goes one byte past the full size to cover a budget larger than the text. In the run of
        // accented letters, 3 bytes apiece, a budget of 4 leaves no room for the second letter,
        // and neither its bare "e" nor a part of its mark may appear.
        for (qsizetype budget = 0; budget <= total + 1; ++budget) {
            const QString cut = text::utf8Prefix(sample, budget);
            EXPECT_LE(cut.toUtf8().size(), budget);
            EXPECT_TRUE(sample.startsWith(cut));
            // The cut ends on a character boundary: the rest has whole characters.
            EXPECT_EQ(text::graphemeCount(cut) + text::graphemeCount(sample.mid(cut.size())), text::graphemeCount(sample))
                << sample.toStdString() << " budget " << budget;
        }
    }
}

TEST(Text, CutToBudgetAddsTheMarkerWithinTheBudget)
{
    const QString marker = QStringLiteral("…[已截断]");
    const QString long_ = QStringLiteral("你好").repeated(100);
    // The marker's own bytes count against the budget. It takes 14 bytes (3 for the ellipsis, 9
    // for the Chinese characters, 2 for the brackets), which leaves 36 of the 50, or twelve of the
    // 3-byte characters in the text.
    const QString cut = text::cutToUtf8Bytes(long_, 50, marker);
    EXPECT_TRUE(cut.endsWith(marker));
    EXPECT_LE(cut.toUtf8().size(), 50);
    // Five bytes fit in 50, so the text comes back without a marker.
    EXPECT_EQ(text::cutToUtf8Bytes(QStringLiteral("short"), 50, marker), QStringLiteral("short"));
}

TEST(Text, TrimsUnicodeWhiteSpaceAndNewlines)
{
    // The ends hold an ideographic space, a no-break space and a line separator besides the ASCII
    // ones. The space between the two words must survive, as only the ends are trimmed.
    EXPECT_EQ(text::trimmed(QStringLiteral("\u3000 \t\n你好 世界\r\n\u00A0\u2028")), QStringLiteral("你好 世界"));
    EXPECT_TRUE(text::isBlank(QStringLiteral(" \n\u3000")));
    EXPECT_FALSE(text::isBlank(QStringLiteral(" x ")));
}

// What may not stand in a name, and how a card shows it: one line stays one
// line, and nothing turns the order of what follows.
TEST(Text, LayoutControlsAreFoundAndEscaped)
{
    // The flag and the escaping cover different sets of characters. The joiner and the last row
    // are flagged as invisible, yet both escaped forms leave them untouched.
    const struct {
        const char* name;
        QString text;
        bool invisible;
        QString escaped;
        QString escapedKeepingLines;
    } rows[] = {
        {"plain", QStringLiteral("目录/a b.txt"), false, QStringLiteral("目录/a b.txt"), QStringLiteral("目录/a b.txt")},
        {"line_feed_and_tab", QStringLiteral("a\nb\tc"), true, QStringLiteral("a\\nb\\tc"), QStringLiteral("a\nb\tc")},
        {"carriage_return", QStringLiteral("a\rb"), true, QStringLiteral("a\\u{000D}b"), QStringLiteral("a\\u{000D}b")},
        {"line_separator", QStringLiteral("a\u2028b"), true, QStringLiteral("a\\u{2028}b"), QStringLiteral("a\\u{2028}b")},
        {"paragraph_separator", QStringLiteral("a\u2029b"), true, QStringLiteral("a\\u{2029}b"), QStringLiteral("a\\u{2029}b")},
        {"override", QStringLiteral("a\u202Eb"), true, QStringLiteral("a\\u{202E}b"), QStringLiteral("a\\u{202E}b")},
        {"embedding", QStringLiteral("a\u202Ab"), true, QStringLiteral("a\\u{202A}b"), QStringLiteral("a\\u{202A}b")},
        {"isolates", QStringLiteral("\u2066a\u2069"), true, QStringLiteral("\\u{2066}a\\u{2069}"),
         QStringLiteral("\\u{2066}a\\u{2069}")},
        {"arabic_mark", QStringLiteral("a\u061Cb"), true, QStringLiteral("a\\u{061C}b"), QStringLiteral("a\\u{061C}b")},
        // A joiner is refused in a name but draws an emoji, not a line.
        {"joiner", QStringLiteral("👨\u200D👩"), true, QStringLiteral("👨\u200D👩"), QStringLiteral("👨\u200D👩")},
        {"beyond_the_basic_plane", QStringLiteral("😀\U000E0001"), true, QStringLiteral("😀\U000E0001"),
         QStringLiteral("😀\U000E0001")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(text::hasInvisibleOrBreaking(row.text), row.invisible) << row.name;
        EXPECT_EQ(text::escapedLayoutControls(row.text), row.escaped) << row.name;
        // With true, line feed and tab stay as they are, but a carriage return and the Unicode
        // line and paragraph separators are still escaped.
        EXPECT_EQ(text::escapedLayoutControls(row.text, true), row.escapedKeepingLines) << row.name;
    }
}

TEST(IcuRegex, MatchesHanAndLookBehindAsIcuDoes)
{
    // The look-behind is a condition and not part of the match, so the two results hold only what
    // follows the marker word. The first ends at the space, since a space is not a Han character.
    IcuRegex han(QStringLiteral("(?<=编号)\\p{Han}+"));
    const QString text = QStringLiteral("任务编号甲乙 and 编号丙");
    const auto matches = han.allMatches(text);
    // Must stop the test on failure, because the next lines index both matches.
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].captured(text), QStringLiteral("甲乙"));
    EXPECT_EQ(matches[1].captured(text), QStringLiteral("丙"));

    // \w and \b are Unicode-aware in ICU.
    IcuRegex word(QStringLiteral("\\b\\w+\\b"));
    // An ASCII-only \w would break the first word at its accented letter and find nothing in the
    // Chinese one.
    EXPECT_EQ(word.allMatches(QStringLiteral("naïve 中文")).size(), 2);

    // \X is one user-perceived character.
    IcuRegex cluster(QStringLiteral("^\\X$"));
    // The anchors force the single \X to span all 8 units of the family emoji.
    EXPECT_TRUE(cluster.contains(kFamily));

    // The second group is optional and does not take part in the match on "12-", which sets up the
    // check of an unmatched group below.
    IcuRegex groups(QStringLiteral("(\\d+)-(x)?"), IcuRegex::CaseInsensitive);
    auto match = groups.firstMatch(QStringLiteral("ab 12-"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->captured(QStringLiteral("ab 12-"), 1), QStringLiteral("12"));
    // The groups list starts at the first capture group, while captured() numbers that group 1.
    // Index 1 here is therefore the (x) group, and -1 marks it as not taking part.
    EXPECT_EQ(match->groups[1].first, -1);

    EXPECT_EQ(IcuRegex(QStringLiteral("(\\p{Han})")).replaceAll(QStringLiteral("a中b"), QStringLiteral("[$1]")),
              QStringLiteral("a[中]b"));
    // A pattern that does not compile gives an empty optional here.
    EXPECT_FALSE(IcuRegex::tryCompile(QStringLiteral("(unclosed")).has_value());
}

// A match at the start is the one a search finds when its match starts there,
// alternatives in their order and groups alike; a later match is none.
TEST(IcuRegex, MatchAtStartIsTheSearchsMatchThere)
{
    const struct {
        const char* pattern;
        const char* text;
        // Start and end offsets in UTF-16 units, the end exclusive; nullopt means no match begins
        // at offset 0. An empty match at the start is still a match, written as {0, 0}.
        std::optional<std::pair<qsizetype, qsizetype>> expected;
    } cases[] = {
        {"a|ab", "ab", std::pair<qsizetype, qsizetype>{0, 1}},
        {"(?:把|将)?贴纸", "把贴纸", std::pair<qsizetype, qsizetype>{0, 3}},
        {"(?:把|将)?贴纸", "先把贴纸", std::nullopt},
        {"(?:把|将)?", "先把", std::pair<qsizetype, qsizetype>{0, 0}},
        {"贴纸", "先把贴纸", std::nullopt},
        {"(?<!a)b", "b", std::pair<qsizetype, qsizetype>{0, 1}},
        {"x*", "", std::pair<qsizetype, qsizetype>{0, 0}},
    };
    // The first row shows that order decides and not length: "a|ab" on "ab" takes "a" and ends at
    // 1. An optional prefix that is absent, as in the row with "先把", gives an empty match at 0 and
    // not a failure.
    for (const auto& c : cases) {
        const IcuRegex regex(QString::fromUtf8(c.pattern));
        const QString text = QString::fromUtf8(c.text);
        const auto found = regex.matchAtStart(text);
        if (c.expected) {
            ASSERT_TRUE(found) << c.pattern << " on " << c.text;
            EXPECT_EQ(std::pair(found->start, found->end), *c.expected) << c.pattern << " on " << c.text;
            // Only rows with an expected match are compared with the search. In the others a
            // search may rightly succeed further on: "贴纸" is found at offset 2 of "先把贴纸".
            const auto searched = regex.firstMatch(text);
            ASSERT_TRUE(searched);
            EXPECT_EQ(std::pair(searched->start, searched->end), *c.expected) << "the search agrees";
        } else {
            EXPECT_FALSE(found) << c.pattern << " on " << c.text;
        }
    }
    // The groups are the search's.
    const IcuRegex groups(QStringLiteral("(\\d+)-(x)?"));
    const auto match = groups.matchAtStart(QStringLiteral("12-"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->captured(QStringLiteral("12-"), 1), QStringLiteral("12"));
    EXPECT_EQ(match->groups[1].first, -1);
}

#include <unicode/brkiter.h>

#include <random>

namespace {

// Cluster count straight from ICU over the whole text, no shortcuts.
qsizetype icuClusterCount(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the reference independent of the locale of the machine that runs the
    // tests.
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // This constructor aliases the string's buffer instead of copying it, so the text must stay
    // alive and unchanged while the iterator is used. The false says that no terminating NUL is
    // promised.
    icu::UnicodeString source(false, reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
    it->setText(source);
    qsizetype count = 0;
    // The iterator stands at 0 after setText, and each next() returns the end of one cluster, so
    // the number of steps is the count. An empty text gives DONE at once and a count of 0.
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
        ++count;
    return count;
}

}  // namespace

// The shortcut for plain stretches must agree with ICU on any mix of tricky pieces.
TEST(Text, ClusterShortcutAgreesWithIcuOnRandomMixes)
{
    // Many pieces change meaning with their neighbours: two lone regional indicators join into a
    // flag, CR and LF into one line end, the two jamo into one syllable, and marks or joiners
    // attach to what stands before them.
    const QStringList pieces{QStringLiteral("a"), QStringLiteral("中"), QStringLiteral("。"), QStringLiteral("\u0301"),
                             QStringLiteral("\u200D"), kFamily, kFlag.left(2), kThumbTone, QStringLiteral("\r"),
                             QStringLiteral("\n"), QStringLiteral("\uFE0F"), QStringLiteral("\u302A"),
                             QStringLiteral("\u0600"), QStringLiteral("\u1100"), QStringLiteral("\u1161"),
                             QStringLiteral("가"), QStringLiteral("Ａ"), QStringLiteral(" ")};
    // A fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        QString sample;
        // From 0 to 11 pieces, so the empty text is drawn too.
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i)
            sample += pieces[int(random() % pieces.size())];
        ASSERT_EQ(text::graphemeCount(sample), icuClusterCount(sample)) << sample.toStdString();
    }
}

// Whether a text has more characters than a bound, as counting them all says, at and around the bound.
TEST(Text, LongerThanIsTheCountAgainstTheBound)
{
    const QStringList pieces{QStringLiteral("a"), QStringLiteral("中"), QStringLiteral("\u0301"), kFamily,
                             kFlag.left(2), kThumbTone, QStringLiteral("\r\n"), QStringLiteral("\u1100"),
                             QStringLiteral("\u1161")};
    std::mt19937 random(5);
    for (int round = 0; round < 500; ++round) {
        QString sample;
        const int length = int(random() % 14);
        for (int i = 0; i < length; ++i)
            sample += pieces[int(random() % pieces.size())];
        const qsizetype count = text::graphemeCount(sample);
        // A sample has at most 13 pieces, and none of them adds more than one character, so the
        // bounds reach past the highest possible count as well as below it.
        for (qsizetype bound = 0; bound <= 16; ++bound)
            ASSERT_EQ(text::longerThan(sample, bound), count > bound) << sample.toStdString() << " " << bound;
    }
    EXPECT_FALSE(text::longerThan(QString(), 0));
    // Over a million characters against a small bound.
    EXPECT_TRUE(text::longerThan(QStringLiteral("a").repeated(1 << 20), 180));
    // 180 units but exactly 90 characters: the length in units cannot settle the answer, and a
    // count equal to the bound is not longer.
    EXPECT_FALSE(text::longerThan(QStringLiteral("e\u0301").repeated(90), 90));
}

// The last clusters of a long text, counted from its end, are those ICU finds from its start.
TEST(Text, SuffixOfALongTextIsIcusFromTheStart)
{
    const QStringList pieces{QStringLiteral("a"), QStringLiteral("中"), QStringLiteral("\u0301"), QStringLiteral("\u200D"),
                             kFamily, kFlag.left(2), QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("line 7\n"),
                             QStringLiteral("\u1100"), QStringLiteral("\u1161"), QStringLiteral(" ")};
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        QString sample;
        // Up to 3999 pieces. In one round of five, the pieces after the middle are all combining
        // marks, so the last character can reach back over nearly two thousand units.
        const int length = int(random() % 4000);
        // Some samples end in a long run without a sure boundary.
        for (int i = 0; i < length; ++i)
            sample += round % 5 == 0 && i > length / 2 ? QStringLiteral("\u0301") : pieces[int(random() % pieces.size())];
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        icu::UnicodeString source(false, reinterpret_cast<const char16_t*>(sample.utf16()), int32_t(sample.size()));
        it->setText(source);
        // Begins with 0 and then gathers each boundary ICU reports, the end of the text included.
        QList<qsizetype> starts{0};
        for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
            starts.append(p);
        // The last boundary is the end of the text and starts no cluster. For an empty sample the
        // loop adds nothing, so this removes the initial 0 and leaves the list empty, and the
        // expected suffix is then the empty sample itself.
        starts.removeLast();
        for (const qsizetype count : {qsizetype(1), qsizetype(3), qsizetype(50), qsizetype(1024)}) {
            // With five clusters and a count of 3, the suffix begins at starts[2]. A count that
            // reaches the number of clusters asks for the whole text, and the test comes first
            // because the index would otherwise be negative.
            const QString expected = count >= starts.size() ? sample : sample.mid(starts[starts.size() - count]);
            ASSERT_EQ(text::graphemeSuffix(sample, count), expected) << round << " " << count;
        }
    }
}

namespace {

struct CappedRow {
    const char* name;
    QString text;
    // The longest character left, in code units.
    qsizetype longest;
    friend void PrintTo(const CappedRow& row, std::ostream* out) { *out << row.name; }
};

// Returns 0 for an empty text. The loop moves on by the length of the first character of what is
// left, so it ends only if graphemeOffset returns more than 0 for a text that is not empty.
qsizetype longestCluster(const QString& text)
{
    qsizetype longest = 0;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype length = text::graphemeOffset(QStringView(text).mid(start), 1);
        longest = qMax(longest, length);
        start += length;
    }
    return longest;
}

}  // namespace

class ClustersCapped : public ::testing::TestWithParam<CappedRow> {};

TEST_P(ClustersCapped, KeepTheLengthAndEveryShortCharacter)
{
    const CappedRow& row = GetParam();
    const QString capped = text::clustersCapped(row.text);
    // Capping replaces units and does not remove them, so offsets taken in the original text still
    // fit the capped one.
    EXPECT_EQ(capped.size(), row.text.size());
    EXPECT_EQ(longestCluster(capped), row.longest);
    // What is kept is the text's own start, and only zero-width spaces come after it.
    qsizetype same = 0;
    while (same < capped.size() && capped[same] == row.text[same])
        ++same;
    // If the filler began right after a high surrogate, half of a pair would be left standing
    // alone.
    EXPECT_FALSE(same > 0 && capped[same - 1].isHighSurrogate() && same < capped.size()) << "a pair split";
    for (qsizetype i = same; i < capped.size(); ++i)
        ASSERT_EQ(capped[i], QChar(0x200B)) << i;
}

// The limit behind these numbers is 64 units for one character. The marks outside the first plane
// take two units apiece, so the letter and 31 of them make 63, and one more would make 65. In the
// first row the longest character is the family emoji with its 8 units.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClustersCapped,
    ::testing::Values(CappedRow{"ordinary", QStringLiteral("plain 中文 ") + kFamily + kKeycap + kCombining, 8},
                      CappedRow{"a letter under endless marks", QStringLiteral("a") + QString(5000, QChar(0x0301)), 64},
                      CappedRow{"joiners with nothing to join", QString(5000, QChar(0x200D)), 64},
                      CappedRow{"marks outside the first plane", QStringLiteral("a") + QString::fromUtf8("\xF0\x9D\x85\xA5").repeated(900), 63},
                      CappedRow{"leading jamo", QString(5000, QChar(0x1100)), 64},
                      CappedRow{"sixty-four units stay whole", QStringLiteral("a") + QString(63, QChar(0x0301)), 64}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "sixty-four
        // units stay whole" becomes sixty_four_units_stay_whole. Two rows whose names differ only
        // in replaced characters would clash.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

namespace {

struct MeasurableRow {
    const char* name;
    QString text;
    // Says which part must survive: the start, the end, or both ends.
    Qt::TextElideMode mode;
    QString expected;
    friend void PrintTo(const MeasurableRow& row, std::ostream* out) { *out << row.name; }
};

const QString kPair = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character of two units

}  // namespace

class Measurable : public ::testing::TestWithParam<MeasurableRow> {};

TEST_P(Measurable, KeepsWhatTheModeShowsAndNeverSplitsACharacter)
{
    const MeasurableRow& row = GetParam();
    // The limit of 8 counts UTF-16 units, and the ellipsis comes on top of it.
    EXPECT_EQ(text::measurable(row.text, row.mode, 8), row.expected);
}

// The short row has exactly 8 units and stays unchanged. In the rows with a pair the limit falls
// between its two halves, so the pair goes whole and 7 units remain. The marks row shows that a
// longer cluster may be cut inside: the letter and 7 of its 100 marks are kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, Measurable,
    ::testing::Values(
        MeasurableRow{"short", QStringLiteral("周报 12345"), Qt::ElideRight, QStringLiteral("周报 12345")},
        MeasurableRow{"right", QStringLiteral("abcdefghijkl"), Qt::ElideRight, QStringLiteral("abcdefgh…")},
        MeasurableRow{"left", QStringLiteral("abcdefghijkl"), Qt::ElideLeft, QStringLiteral("…efghijkl")},
        MeasurableRow{"middle", QStringLiteral("abcdefghijkl"), Qt::ElideMiddle, QStringLiteral("abcd…ijkl")},
        MeasurableRow{"right at a pair", QStringLiteral("abcdefg") + kPair + QStringLiteral("xyz"), Qt::ElideRight,
                      QStringLiteral("abcdefg…")},
        MeasurableRow{"left at a pair", QStringLiteral("xyz") + kPair + QStringLiteral("abcdefg"), Qt::ElideLeft,
                      QStringLiteral("…abcdefg")},
        MeasurableRow{"marks", QStringLiteral("a") + QString(100, QChar(0x0301)), Qt::ElideRight,
                      QStringLiteral("a") + QString(7, QChar(0x0301)) + QChar(0x2026)}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

namespace {

struct BreakableRow {
    const char* name;
    QString text;
    // The most characters left between two break chances.
    qsizetype longest;
    friend void PrintTo(const BreakableRow& row, std::ostream* out) { *out << row.name; }
};

// The longest stretch of characters with no white space and no zero-width space in it.
qsizetype longestStretch(const QString& text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype length = text::graphemeOffset(QStringView(text).mid(start), 1);
        // The first unit decides for the whole character, and a space or zero-width space sets the
        // run back to 0. For "ab cde" the runs reach 2 and then 3, so the result is 3.
        run = text[start].isSpace() || text[start] == QChar(0x200B) ? 0 : run + 1;
        longest = qMax(longest, run);
        start += length;
    }
    return longest;
}

}  // namespace

class LongWordsBreakable : public ::testing::TestWithParam<BreakableRow> {};

// Only the breaks are added: every character stays, whole and in order.
TEST_P(LongWordsBreakable, BreakOnlyTheLongWords)
{
    const BreakableRow& row = GetParam();
    const QString broken = text::longWordsBreakable(row.text);
    // Zero-width spaces are taken out of both sides, since the input may hold some of its own.
    EXPECT_EQ(QString(broken).remove(QChar(0x200B)), QString(row.text).remove(QChar(0x200B)));
    EXPECT_EQ(longestStretch(broken), row.longest);
    // A zero-width space always forms a cluster of its own, so it can be subtracted. One put
    // between a letter and its mark would give three clusters, less one, where the original has
    // one.
    EXPECT_EQ(text::graphemeCount(broken) - broken.count(QChar(0x200B)),
              text::graphemeCount(row.text) - row.text.count(QChar(0x200B)))
        << "a character was split";
}

// Long runs are limited to 40, counted in characters: the letters under marks have 4 units apiece
// and still reach 40. The path in the first row is 38 characters and the Chinese title 16 times
// 40, or 640, which shows that no break was added there.
INSTANTIATE_TEST_SUITE_P(
    Texts, LongWordsBreakable,
    ::testing::Values(BreakableRow{"ordinary", QStringLiteral("src/ui/live/CompletedThinkingTrace.cpp 中文"), 38},
                      BreakableRow{"a title without a space", QStringLiteral("TitleWithoutSpace").repeated(30), 40},
                      BreakableRow{"a file name of 255 bytes", QStringLiteral("file_name_").repeated(25) + QStringLiteral(".txt"), 40},
                      // A line may break between any two of these already: nothing is added.
                      BreakableRow{"emoji families", kFamily.repeated(100), 100},
                      BreakableRow{"a letter under marks", (QStringLiteral("a") + QString(3, QChar(0x0301))).repeated(100), 40},
                      BreakableRow{"Chinese breaks anywhere", QStringLiteral("这是一段没有空格的很长的中文标题").repeated(40), 640},
                      // A line may break after each slash: a long path is left as it is.
                      BreakableRow{"a long path", QStringLiteral("/home/alice/projects/tamsel/src/ui/live/CompletedThinkingTrace.cpp"), 66},
                      BreakableRow{"words between spaces", QStringLiteral("short words only ").repeated(40), 5}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });
