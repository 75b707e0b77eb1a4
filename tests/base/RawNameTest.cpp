/*
 * Checks that file names given as raw bytes survive the way into a QString and back, even when
 * they are not valid UTF-8. decoded() and encoded() must be exact inverses for these names, while
 * readable() and escapedLayoutControls() turn the same text into something that can be shown. Sets
 * of the results prove that different names never fall together.
 */
#include "base/RawName.h"
#include "base/TextControls.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

struct NameRow {
    const char* name;
    QByteArray bytes;
    QString readable;  // rawname::readable of the decoded text
    QString shown;     // text::escapedLayoutControls of it
};

// Two rows come close to how a stray byte can be kept as a lone surrogate. ED B3 BF is the
// three-byte form of U+DCFF, which UTF-8 forbids, so it must stay three raw bytes. U+10080 is the
// pair D800 DC80, whose second half must not be taken for a byte.
const NameRow kNames[] = {
    {"plain", "src/main.c", QStringLiteral("src/main.c"), QStringLiteral("src/main.c")},
    {"utf-8", "caf\xc3\xa9.txt", QStringLiteral("café.txt"), QStringLiteral("café.txt")},
    {"latin-1", "caf\xe9.txt", QStringLiteral("caf\\xe9.txt"), QStringLiteral("caf\\xe9.txt")},
    {"a lone 0xff", "a\xff", QStringLiteral("a\\xff"), QStringLiteral("a\\xff")},
    {"a cut sequence", "\xe4\xb8", QStringLiteral("\\xe4\\xb8"), QStringLiteral("\\xe4\\xb8")},
    {"a surrogate in UTF-8 form", "\xed\xb3\xbf", QStringLiteral("\\xed\\xb3\\xbf"), QStringLiteral("\\xed\\xb3\\xbf")},
    {"an overlong slash", "\xc0\xaf", QStringLiteral("\\xc0\\xaf"), QStringLiteral("\\xc0\\xaf")},
    {"a character above the surrogates", "\xf0\x90\x82\x80\xff", QStringLiteral("\U00010080\\xff"),
     QStringLiteral("\U00010080\\xff")},
    {"a line break and a byte", "new\nline\xfe", QStringLiteral("new\nline\\xfe"), QStringLiteral("new\\nline\\xfe")},
};

TEST(RawName, NamesComeBackByteForByteAndAreShownEscaped)
{
    QSet<QString> texts;
    for (const NameRow& row : kNames) {
        SCOPED_TRACE(row.name);
        const QString text = rawname::decoded(row.bytes);
        EXPECT_EQ(rawname::encoded(text), row.bytes);
        // Only names that are not valid UTF-8 may be marked as holding raw bytes.
        EXPECT_EQ(rawname::hasRawBytes(text), !QByteArrayView(row.bytes).isValidUtf8());
        EXPECT_EQ(rawname::readable(text), row.readable);
        EXPECT_EQ(text::escapedLayoutControls(text), row.shown);
        EXPECT_FALSE(text::hasInvisibleOrBreaking(text::escapedLayoutControls(text)));
        texts.insert(text);
    }
    // One text for each row: no two names decode to the same string.
    EXPECT_EQ(texts.size(), qsizetype(std::size(kNames)));
}

TEST(RawName, NamesThatDifferOnlyInTheirInvalidBytesStayApart)
{
    // EF BF BD is the valid encoding of U+FFFD, which a lossy decoder would also put in place of
    // FF or FE. E9 and C3 A9 are the same letter in Latin-1 and UTF-8, and must stay apart as
    // well.
    const QByteArray names[] = {"a\xff", "a\xfe", "a\xef\xbf\xbd", "a\xe9", "a\xc3\xa9", "a?"};
    QSet<QString> texts;
    QSet<QString> shown;
    for (const QByteArray& name : names) {
        texts.insert(rawname::decoded(name));
        shown.insert(text::escapedLayoutControls(rawname::decoded(name)));
    }
    EXPECT_EQ(texts.size(), qsizetype(std::size(names)));
    EXPECT_EQ(shown.size(), qsizetype(std::size(names)));
}

TEST(RawName, TextsThatNameNoBytesEncodeAsUtf8)
{
    // A surrogate pair is one character, and a lone surrogate outside the bytes' range is not a byte.
    EXPECT_EQ(rawname::encoded(QStringLiteral("\U0001F600")), QByteArray("\xf0\x9f\x98\x80"));
    EXPECT_FALSE(rawname::hasRawBytes(QStringLiteral("\U00010080")));
    const QString high(QChar(0xD800));
    EXPECT_FALSE(rawname::hasRawBytes(high));
    // Shown as a code point and not in the \xNN form, which stands for a raw byte.
    EXPECT_EQ(text::escapedLayoutControls(high), QStringLiteral("\\u{D800}"));
    EXPECT_EQ(rawname::encoded(QString()), QByteArray());
}

}  // namespace
