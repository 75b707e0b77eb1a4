#pragma once

#include <QString>
#include <QStringView>

// Text helpers with the semantics the app's rules are written in: a
// "character" is a user-perceived character (an extended grapheme cluster).
namespace text {

qsizetype graphemeCount(QStringView text);
// graphemeCount(text) > count, reading no further than the character after the first count.
bool longerThan(QStringView text, qsizetype count);
// The first / last count user-perceived characters.
QString graphemePrefix(QStringView text, qsizetype count);
QString graphemeSuffix(QStringView text, qsizetype count);
// The first count characters, followed by "…" when text has more.
QString shortened(QStringView text, qsizetype count);
// UTF-16 offset after the first count characters (text.size() when shorter).
qsizetype graphemeOffset(QStringView text, qsizetype count);

// Trims Unicode white space and line breaks from both ends.
QString trimmed(QStringView text);
// The white space trimmed takes away: Unicode's and the line breaks.
bool isWhiteSpace(char32_t c);
bool isBlank(QStringView text);

qsizetype utf8Size(QStringView text);

// The longest prefix of text whose UTF-8 form fits maxBytes, cut between
// user-perceived characters.
QString utf8Prefix(QStringView text, qsizetype maxBytes);

// text when its UTF-8 form fits maxBytes; otherwise a prefix cut on a character
// boundary followed by marker, the whole (marker included) within maxBytes
// when the marker fits at all.
QString cutToUtf8Bytes(QStringView text, qsizetype maxBytes, QStringView marker);

// text with each code unit of a character past its first longest replaced
// by a zero-width space: the same length, so every position holds, and no
// character left longer than longest units (a letter under endless marks),
// whose shaping would take time growing with the square of its length.
QString clustersCapped(const QString& text, qsizetype longest = 64);

// text as a one-line view may measure and elide it: text itself when it
// holds at most longest code units, else the start, the end or both (as the
// mode keeps them) joined by "…"; characters capped as clustersCapped caps
// them. Measuring or eliding shapes all it is given.
QString measurable(const QString& text, Qt::TextElideMode mode, qsizetype longest = 1024);

// text with a zero-width space after every longest characters of a word
// no line may break inside (a file name of 255 bytes, a title without a
// space), so text wrapped to a width breaks it too; text without such a word
// is returned as it is.
QString longWordsBreakable(const QString& text, qsizetype longest = 40);

}  // namespace text
