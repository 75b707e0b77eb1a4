/*
 * Tests two text helpers against the plain Qt calls they stand in for. keywords::containsAny()
 * must answer as one QString::contains() per word would, on hand-picked rows and on generated
 * texts. LoweredText holds a lowered copy of a string for as long as the object lives, and
 * LoweredText::of() hands out that copy for equal text or lowers afresh otherwise. The tests tell
 * the two apart by comparing the addresses of the characters.
 */
#include "base/Keywords.h"
#include "base/LoweredText.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The reference answer, one full search per word. An empty list gives false, and an empty word
// gives true because every string contains it.
bool eachOnItsOwn(const QString& text, const QStringList& words)
{
    return std::any_of(words.begin(), words.end(), [&](const QString& word) { return text.contains(word); });
}

// Each case short and behind a long filler, where the one-pass search runs, against QString::contains.
TEST(Keywords, OnePassFindsWhatEachSearchFinds)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji takes two UTF-16 units; this is the first half alone, which must not count as a
    // match for the pair.
    const QChar high = smile.at(0);
    struct Row {
        const char* name;
        QString text;
        QStringList words;
        bool expected;
    };
    // Most rows aim at a step where a search by first unit can go wrong. In "aaaaaaab" with the
    // word "aab", the match starts at the second-last a, and each earlier a is a false start after
    // which the search must go on from the very next unit. Other rows put a first unit at the end
    // of the text, where reading the following unit would run past it.
    const Row rows[] = {
        {"a word at the very end", QStringLiteral("请帮我换个皮肤"), {QStringLiteral("主题"), QStringLiteral("皮肤")}, true},
        {"a word cut by the end", QStringLiteral("请帮我换个皮"), {QStringLiteral("皮肤")}, false},
        {"no word at all", QStringLiteral("request done in 38 ms"), {QStringLiteral("html"), QStringLiteral("css")}, false},
        {"the first unit of many places", QStringLiteral("aaaaaaab"), {QStringLiteral("aab")}, true},
        {"a second word of the same first unit", QStringLiteral("create"), {QStringLiteral("css"), QStringLiteral("cre")}, true},
        {"case counts", QStringLiteral("SKIN"), {QStringLiteral("skin")}, false},
        {"a pair of surrogates", QStringLiteral("贴") + smile, {smile}, true},
        {"a lone high surrogate is no pair", QString(high) + QStringLiteral("x"), {smile}, false},
        {"an empty word is in every text", QStringLiteral("abc"), {QString()}, true},
        {"no words", QStringLiteral("abc"), {}, false},
        {"a word of one unit", QStringLiteral("abc"), {QStringLiteral("zz"), QStringLiteral("c")}, true},
        {"a one-unit word beside a longer one of its first unit", QStringLiteral("xa"),
         {QStringLiteral("ab"), QStringLiteral("a")}, true},
        {"a word's first unit last in the text", QStringLiteral("xya"), {QStringLiteral("ab")}, false},
        {"the first unit everywhere, the second never after it", QStringLiteral("acacacaca"), {QStringLiteral("ab")},
         false},
    };
    // 26 units repeated 100 times make 2600. The filler holds none of the nonempty words below, so
    // a row's expected answer is the same with and without it.
    const QString filler = QStringLiteral("2027-01-01 INFO worker 中文 ").repeated(100);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const QString& text : {row.text, filler + row.text}) {
            EXPECT_EQ(keywords::containsAny(text, row.words), row.expected) << text.size();
            // Checks the row itself: a wrong expected value in the table fails here too.
            EXPECT_EQ(eachOnItsOwn(text, row.words), row.expected);
        }
    }
    // The lists of UTF-8 literals read the same.
    const QString long_ = filler + QStringLiteral("聊天皮肤");
    EXPECT_TRUE(keywords::containsAny(long_, {"网页", "聊天皮肤"}));
    EXPECT_FALSE(keywords::containsAny(long_, {"网页", "tamsel"}));
}

// Texts of a few letters that make every first unit and pair frequent, with lists of short words.
TEST(Keywords, OnePassAgreesOnManyTextsOfFewLetters)
{
    const QString letters = QStringLiteral("abc皮肤");
    // The fixed seed gives the same texts and words on each run, so a failure can be repeated.
    quint32 seed = 12345;
    auto next = [&seed](int below) {
        // Unsigned arithmetic wraps by definition. The result uses the upper 16 bits, because the
        // low bits of such a generator repeat after short periods, and lies between 0 and below -
        // 1.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(below));
    };
    int found = 0;
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = 512 + next(200);
        // Odd rounds draw from the first four letters only, so 肤 is absent from their texts. The
        // words still draw from all five, and one that contains 肤 cannot be found there.
        for (int i = 0; i < length; ++i)
            text += letters.at(next(int(letters.size()) - (round % 2)));
        QStringList words;
        // Gives 1 to 4 words of 3 to 7 letters each.
        for (int w = 1 + next(4); w > 0; --w) {
            QString word;
            for (int n = 3 + next(5); n > 0; --n)
                word += letters.at(next(int(letters.size())));
            words.append(word);
        }
        const bool expected = eachOnItsOwn(text, words);
        found += expected;
        EXPECT_EQ(keywords::containsAny(text, words), expected) << words.join(u',').toStdString();
    }
    // Both answers were asked for many times.
    EXPECT_GT(found, 60);
    // Out of 300 rounds, between 61 and 239 must contain a word, so a search that always gave the
    // same answer would fail many rounds above.
    EXPECT_LT(found, 240);
}

TEST(Keywords, LoweredTextIsMadeOnceForTheHeldStringOnly)
{
    const QString held = QStringLiteral("INFO Request DONE ").repeated(1000);
    const QString other = QStringLiteral("Other TEXT");
    EXPECT_EQ(LoweredText::of(held), held.toLower());  // none held
    {
        const LoweredText lowered(held);
        // Keeping this copy also keeps its characters alive, so the address compared below cannot
        // be reused by another string.
        const QString first = LoweredText::of(held);
        EXPECT_EQ(first, held.toLower());
        const QString copy = held;  // shares the characters
        // Equal addresses mean that the held lowering was shared and not made again.
        EXPECT_EQ(LoweredText::of(copy).constData(), first.constData());
        // The round trip through UTF-8 makes a separate buffer with equal content, so the held
        // text must be recognised by its characters and not only by its address.
        const QString again = QString::fromUtf8(held.toUtf8());  // the same characters read anew
        EXPECT_EQ(LoweredText::of(again).constData(), first.constData());
        EXPECT_EQ(LoweredText::of(other), other.toLower());
        // A copy changed after the hold has characters of its own.
        QString changed = held;
        // Writing through the index detaches changed from held, which stays as it was.
        changed[0] = u'X';
        EXPECT_EQ(LoweredText::of(changed), changed.toLower());
        // A part of it starts elsewhere or is shorter.
        EXPECT_EQ(LoweredText::of(held.mid(1)), held.mid(1).toLower());
        EXPECT_EQ(LoweredText::of(held.left(10)), held.left(10).toLower());
        {
            // A second hold on another text must not displace the first: both are answered while
            // it lives, and the first still is after it ends.
            const LoweredText inner(other);
            EXPECT_EQ(LoweredText::of(other), QStringLiteral("other text"));
            EXPECT_EQ(LoweredText::of(held).constData(), first.constData());
        }
        EXPECT_EQ(LoweredText::of(held).constData(), first.constData());
    }
    EXPECT_EQ(LoweredText::of(held), held.toLower());
}

// The ASCII shortcut and the toolkit's lowercasing agree, a letter beyond ASCII anywhere included.
TEST(Keywords, LoweredTextLowersAsTheToolkitDoes)
{
    const QString ascii = QStringLiteral("Request DONE in 38 ms, PATH=/V1 ").repeated(200);
    // Cases that a shortcut for ASCII could get wrong: a letter beyond ASCII first or last,
    // U+0130, whose lower case is longer than one unit, a lone surrogate, and a capital stored as
    // a surrogate pair.
    const QStringList texts{
        QString(), ascii, ascii.toLower(), ascii + QStringLiteral("\u0130STANBUL"), QStringLiteral("\u00C9t\u00C9 ") + ascii,
        ascii + QStringLiteral("\u03A3\u0391"), QStringLiteral("ABC") + QString(QChar(0xD801)) + QStringLiteral("DEF"),
        QString::fromUtf8("\xF0\x90\x90\x80") + ascii,  // a capital beyond the BMP
    };
    for (const QString& text : texts) {
        // Compared once with nothing held and once more with the text held, as the two may take
        // different ways.
        EXPECT_EQ(LoweredText::of(text), text.toLower()) << text.left(20).toStdString();
        const LoweredText held(text);
        EXPECT_EQ(LoweredText::of(text), text.toLower());
    }
}

// Two held texts that end out of order leave the other held and nothing dangling.
TEST(Keywords, LoweredTextsEndingOutOfOrder)
{
    const QString a = QStringLiteral("ALPHA");
    const QString b = QStringLiteral("BETA");
    // Scoped objects end in reverse order; pointers let the first hold end before the second.
    auto first = std::make_unique<LoweredText>(a);
    auto second = std::make_unique<LoweredText>(b);
    const QString heldB = LoweredText::of(b);
    first.reset();
    EXPECT_EQ(LoweredText::of(b).constData(), heldB.constData());
    EXPECT_EQ(LoweredText::of(a), QStringLiteral("alpha"));
    second.reset();
    {
        // After both holds have ended in the unusual order, a new one must still work and end
        // normally.
        const LoweredText third(a);
        EXPECT_EQ(LoweredText::of(a), QStringLiteral("alpha"));
    }
    EXPECT_EQ(LoweredText::of(b), QStringLiteral("beta"));
}

}  // namespace
