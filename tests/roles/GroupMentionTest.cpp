/*
 * Checks the three parts of naming a member with an at sign. While the user types, find gives the
 * mention that ends at the caret and the members that fit it. When a member is chosen, address
 * gives the text that names that member without doubt, and addressedRoles later reads such
 * addresses back from a message. For long texts, find is compared caret by caret with
 * wholeTextMention, a slow and plain reading of the same rule in this file.
 */
#include "roles/GroupMention.h"
#include "roles/records/RoleList.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace {

GPTProfile role(const QString& name, const QString& id, const QString& summary = QString())
{
    return GPTProfile{QUuid::fromString(id), name, summary, QStringLiteral("设定"), std::nullopt};
}

// "Anna" is the beginning of "Anna Lee", so the tests can tell a shorter name from a longer one
// that contains it.
const GPTProfile anna = role(QStringLiteral("Anna"), QStringLiteral("11111111-0000-0000-0000-000000000001"));
const GPTProfile annaLee = role(QStringLiteral("Anna Lee"), QStringLiteral("22222222-0000-0000-0000-000000000002"));
const GPTProfile bob = role(QStringLiteral("Bob"), QStringLiteral("33333333-0000-0000-0000-000000000003"));

// A text with a caret and the expected match. Empty candidates mean that no match may be found,
// and at is then left at -1 and not compared.
struct FindCase {
    const char* name;
    QString text;
    qsizetype caret;  // -1: end of text
    qsizetype selection;
    QStringList candidates;  // empty: no match
    qsizetype at = -1;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class MentionAtCaret : public testing::TestWithParam<FindCase> {};

TEST_P(MentionAtCaret, FindsTheQueryAndItsCandidates)
{
    const FindCase& c = GetParam();
    const qsizetype caret = c.caret < 0 ? c.text.size() : c.caret;
    const auto match = GroupMention::find(c.text, caret, c.selection, {anna, annaLee, bob});
    if (c.candidates.isEmpty()) {
        EXPECT_FALSE(match.has_value());
        return;
    }
    ASSERT_TRUE(match.has_value());
    QStringList names;
    for (const GPTProfile& p : match->candidates)
        names.append(p.name);
    EXPECT_EQ(names, c.candidates);
    EXPECT_EQ(match->location, c.at);
    // The match runs from the at sign, which it includes, up to the caret and no further. In "@bob
    // 好" with the caret at 3, location is 0 and length is 3, so the query is just "bo".
    EXPECT_EQ(match->location + match->length, caret);
}

// An ASCII letter, a digit or a dot before the sign looks like an e-mail address and closes the
// mention, whereas a Chinese character or a parenthesis doesn't. A space inside the query is kept,
// as names may have one, but a space at either end closes it. In "@😀" the caret at 2 stands
// between the two UTF-16 units of the emoji, where there is no character boundary.
INSTANTIATE_TEST_SUITE_P(
    Texts, MentionAtCaret,
    testing::Values(
        FindCase{"atSignAloneAfterSpace", QStringLiteral("你好 @"), -1, 0, {"Anna", "Anna Lee", "Bob"}, 3},
        FindCase{"atStartOfText", QStringLiteral("@an"), -1, 0, {"Anna", "Anna Lee"}, 0},
        FindCase{"fullWidthSign", QStringLiteral("＠bo"), -1, 0, {"Bob"}, 0},
        FindCase{"emailLikeLetterBefore", QStringLiteral("mail bob@ann"), -1, 0, {}},
        FindCase{"digitBefore", QStringLiteral("x1@ann"), -1, 0, {}},
        FindCase{"dotBefore", QStringLiteral("a.@ann"), -1, 0, {}},
        FindCase{"chineseBefore", QStringLiteral("你好@ann"), -1, 0, {"Anna", "Anna Lee"}, 2},
        FindCase{"parenthesisBefore", QStringLiteral("(@ann"), -1, 0, {"Anna", "Anna Lee"}, 1},
        FindCase{"innerSpaceFilters", QStringLiteral("@Anna L"), -1, 0, {"Anna Lee"}, 0},
        FindCase{"trailingSpaceCloses", QStringLiteral("@Anna "), -1, 0, {}},
        FindCase{"leadingSpaceCloses", QStringLiteral("@ Anna"), -1, 0, {}},
        // " Lee" is inside "Anna Lee": only the rule closes this one.
        FindCase{"leadingSpaceClosesBeforeAnInnerWord", QStringLiteral("@ Lee"), -1, 0, {}},
        FindCase{"lineBreakCloses", QStringLiteral("@An\nna"), -1, 0, {}},
        FindCase{"selectionNeverOpens", QStringLiteral("@an"), 1, 2, {}},
        FindCase{"noMemberFits", QStringLiteral("@zed"), -1, 0, {}},
        FindCase{"caretInsideMention", QStringLiteral("@bob 好"), 3, 0, {"Bob"}, 0},
        FindCase{"caretBeyondText", QStringLiteral("@bo"), 9, 0, {}},
        FindCase{"caretInsideSurrogatePair", QStringLiteral("@😀"), 2, 0, {}},
        FindCase{"regexSignsAreLiteral", QStringLiteral("@(.*"), -1, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The mention rule read over the whole text, grapheme by grapheme back from
// the caret: what find must answer though it reads only near the caret.
std::optional<GroupMention> wholeTextMention(const QString& text, qsizetype caret, const QList<GPTProfile>& members)
{
    // Must come first, as the positions below are valid only for a caret within the text. A caret
    // equal to the size is allowed and means the end.
    if (members.isEmpty() || caret < 0 || caret > text.size())
        return std::nullopt;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(caret);
    // A caret inside a grapheme, such as between the halves of a surrogate pair, isn't a place
    // where one can type, so there is no mention.
    if (!graphemes.isAtBoundary())
        return std::nullopt;
    qsizetype at = -1;
    // Walks back one grapheme at a time; end is a boundary throughout, and no at sign lies between
    // it and the caret. The nearest sign therefore wins.
    for (qsizetype end = caret; end > 0;) {
        const qsizetype start = graphemes.toPreviousBoundary();
        if (start < 0)
            break;
        const QStringView grapheme = QStringView(text).mid(start, end - start);
        // The whole grapheme must be the sign. An at sign with a combining accent is a longer
        // grapheme and is passed over like other text.
        if (grapheme == u"@" || grapheme == u"＠") {
            at = start;
            break;
        }
        end = start;
    }
    if (at < 0)
        return std::nullopt;
    if (at > 0) {
        graphemes.setPosition(at);
        const qsizetype before = graphemes.toPreviousBoundary();
        const QStringView grapheme = QStringView(text).mid(before, at - before);
        // isLetterOrNumber is also true for Chinese characters, so the limit of 0x80 keeps it to
        // ASCII: "x1@ann" is refused and "你好@ann" is not. A grapheme of several units, such as a
        // letter with a combining accent, doesn't block the mention.
        if (grapheme.size() == 1 && ((grapheme[0].isLetterOrNumber() && grapheme[0].unicode() < 0x80)
                                     || QStringView(u"._%+-").contains(grapheme[0])))
            return std::nullopt;
    }
    // Leaves out the sign itself. For "@Anna L" with the caret at 7, this takes 7 - 0 - 1 = 6
    // units from index 1, "Anna L".
    const QString query = text.mid(at + 1, caret - at - 1);
    // Besides the usual line breaks, this covers the Unicode line and paragraph separators, next
    // line, vertical tab and form feed. Any of them ends the query, so a mention stays on one
    // line.
    if (query.startsWith(u' ') || query.endsWith(u' ') || query.contains(u'\n') || query.contains(u'\r')
        || query.contains(QChar(0x2028)) || query.contains(QChar(0x2029)) || query.contains(QChar(0x85))
        || query.contains(u'\v') || query.contains(u'\f'))
        return std::nullopt;
    QList<GPTProfile> candidates;
    // An empty query, right after the sign is typed, offers all members. Otherwise the name must
    // contain the query anywhere, in any case, and the members keep their order.
    for (const GPTProfile& member : members)
        if (query.isEmpty() || rolelist::containsIgnoringCase(member.name, query))
            candidates.append(member);
    if (candidates.isEmpty())
        return std::nullopt;
    return GroupMention{at, caret - at, candidates};
}

struct LongText {
    const char* name;
    QString text;
    friend void PrintTo(const LongText& row, std::ostream* out) { *out << row.name; }
};

class MentionInLongText : public testing::TestWithParam<LongText> {};

// Every caret near the end of a text longer than find's reach.
TEST_P(MentionInLongText, AnswersAsTheWholeTextReading)
{
    const QString& text = GetParam().text;
    const QList<GPTProfile> members{anna, annaLee, bob};
    int found = 0;
    // Tries the last 400 positions and the end of the text, including those inside a grapheme,
    // where both sides must answer with nothing.
    for (qsizetype caret = std::max<qsizetype>(0, text.size() - 400); caret <= text.size(); ++caret) {
        const auto expected = wholeTextMention(text, caret, members);
        found += expected.has_value();
        ASSERT_EQ(GroupMention::find(text, caret, 0, members), expected) << "caret " << caret;
    }
    // Without this, a row would also pass if neither side found a mention at any caret.
    EXPECT_GT(found, 0);
}

QString repeated(const QString& unit, int times) { return unit.repeated(times); }

// Several rows have graphemes that can't be judged from nearby units alone. Flags are pairs of
// regional indicators counted from the start of their run, so one extra indicator 800 places
// earlier shifts every pair after it. U+0600 joins the character that follows it, which takes in
// the at sign, and CR LF is one grapheme. In queryLongerThanNames, 40 × 9 = 360 units follow the
// first sign, more than any name has.
INSTANTIATE_TEST_SUITE_P(
    Texts, MentionInLongText,
    testing::Values(
        LongText{"latin", repeated(QStringLiteral("word "), 600) + QStringLiteral("hi @Anna Lee, @bo and @an x@an @")},
        LongText{"chinese", repeated(QStringLiteral("中文段落，"), 1200) + QStringLiteral("请@bo看看，＠Anna L")},
        LongText{"flagsOnly", repeated(QStringLiteral("🇨🇳"), 700) + QStringLiteral("@an🇨@bo")},
        LongText{"oddFlagBeforeSign", QStringLiteral("🇨") + repeated(QStringLiteral("🇯🇵"), 400) + QStringLiteral("@bo")},
        LongText{"marksAndJoiners",
                 repeated(QStringLiteral("e\u0301👩\u200D💻"), 300) + QStringLiteral("@\u0301an @an\u0301 @Anna")},
        LongText{"prependedSign", repeated(QStringLiteral("a"), 600) + QStringLiteral("\u0600@ann ؀ @ann")},
        LongText{"lineBreaks", repeated(QStringLiteral("行\r\n"), 500) + QStringLiteral("@An\r\nna @bo\u2028b @Bob")},
        LongText{"queryLongerThanNames", repeated(QStringLiteral("x "), 500) + QStringLiteral("@") +
                                             repeated(QStringLiteral("Anna Lee "), 40) + QStringLiteral("@b")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MentionAddress, SameNamesGetTheShortIdThenTheWholeId)
{
    // The name differs from "Anna" only in case, which still counts as the same name, so both
    // members need the longer form.
    const GPTProfile twin = role(QStringLiteral("anna"), QStringLiteral("AAAAAAAA-0000-0000-0000-000000000009"));
    EXPECT_EQ(GroupMention::address(anna, {anna, bob}), QStringLiteral("Anna"));
    EXPECT_EQ(GroupMention::address(anna, {anna, twin}), QStringLiteral("Anna#11111111"));
    // The id part is written in capitals, although QUuid itself prints its letters in lower case.
    EXPECT_EQ(GroupMention::address(twin, {anna, twin}), QStringLiteral("anna#AAAAAAAA"));
    // Ids sharing their first 8 characters are told apart by the whole id.
    const GPTProfile near = role(QStringLiteral("Anna"), QStringLiteral("11111111-0000-0000-0000-0000000000ff"));
    EXPECT_EQ(GroupMention::address(anna, {anna, near}), QStringLiteral("Anna#11111111-0000-0000-0000-000000000001"));
}

// A message and the names it addresses, in the order in which they are first mentioned.
struct AddressCase {
    const char* name;
    QString text;
    QStringList addressed;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class AddressedRoles : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressedRoles, ReadsTheMentionsOfAMessage)
{
    const AddressCase& c = GetParam();
    // This name and the next have characters that mean something in a regular expression, and they
    // must be matched as plain text. Read as a pattern, "a.b" would also fit "@axb".
    const GPTProfile qa = role(QStringLiteral("Q&A (beta)"), QStringLiteral("44444444-0000-0000-0000-000000000004"));
    const GPTProfile dotted = role(QStringLiteral("a.b"), QStringLiteral("55555555-0000-0000-0000-000000000005"));
    QStringList names;
    for (const GPTProfile& p : GroupMention::addressedRoles(c.text, {anna, annaLee, bob, qa, dotted}))
        names.append(p.name);
    EXPECT_EQ(names, c.addressed);
}

// An address must end where the name ends: punctuation or a space may follow, but in "@Anna请" a
// letter does, and nobody is addressed. In "@Anna Lee 来一下" the space after "Anna" would do as an
// end too, yet the longest name wins and Anna isn't added. In "@@Anna" the second sign has another
// before it and doesn't count.
INSTANTIATE_TEST_SUITE_P(
    Texts, AddressedRoles,
    testing::Values(AddressCase{"caseInsensitive", QStringLiteral("@anna 看看"), {"Anna"}},
                    AddressCase{"chineseComma", QStringLiteral("@Anna，你好"), {"Anna"}},
                    AddressCase{"chineseFullStop", QStringLiteral("找@Anna。"), {"Anna"}},
                    AddressCase{"letterAfter", QStringLiteral("@Anna请"), {}},
                    AddressCase{"letterBefore", QStringLiteral("x@Anna"), {}},
                    AddressCase{"doubleAt", QStringLiteral("@@Anna"), {}},
                    AddressCase{"longerNameWins", QStringLiteral("@Anna Lee 来一下"), {"Anna Lee"}},
                    AddressCase{"onceEachInOrder", QStringLiteral("@Bob 和 @Anna，还有 @bob"), {"Bob", "Anna"}},
                    AddressCase{"fullWidthSign", QStringLiteral("＠Bob"), {"Bob"}},
                    AddressCase{"regexSignsLiteral", QStringLiteral("@Q&A (beta) 和 @a.b"), {"Q&A (beta)", "a.b"}},
                    AddressCase{"dotIsNoWildcard", QStringLiteral("@axb"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressedRoles, SameNamesNeedTheirHashForms)
{
    const GPTProfile twin = role(QStringLiteral("Anna"), QStringLiteral("AAAAAAAA-0000-0000-0000-000000000009"));
    const QList<GPTProfile> members{anna, twin};
    // The bare name fits both members, so it addresses neither instead of picking one.
    EXPECT_TRUE(GroupMention::addressedRoles(QStringLiteral("@Anna 你好"), members).isEmpty());
    // The id after "#" is matched in any case, so the lower-case form typed here finds the member
    // whose address is written in capitals.
    const QList<GPTProfile> found = GroupMention::addressedRoles(QStringLiteral("@Anna#aaaaaaaa 你好"), members);
    ASSERT_EQ(found.size(), 1);
    // Compares ids because the two names are equal and wouldn't show which member was found.
    EXPECT_EQ(found.first().id, twin.id);
}

}  // namespace
