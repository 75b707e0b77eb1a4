/*
 * Peels reasoning blocks off the front of a text in a loop and returns what follows as the answer.
 * Both entry points share run; the streaming flag only changes how an unfinished end is treated.
 * Nothing is remembered between calls, so a streaming caller passes the whole text received so far
 * each time, not just the new chunk.
 */
#include "trace/InlineThinkParser.h"

#include "base/Text.h"

#include <QStringList>

namespace InlineThinkParser {

namespace {

const char* const kNames[] = {"think", "thought", "thinking"};

bool isWhite(QChar c)
{
    return c.isSpace() || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

// Whether the end of text is a proper, non-empty prefix of tag (case ignored).
qsizetype partialTagAtEnd(QStringView text, const QString& tag)
{
    // Tries the longest prefix first and stops one short of the whole tag: "abc</thi" against
    // "</think>" gives 5.
    for (qsizetype length = std::min(text.size(), tag.size() - 1); length > 0; --length) {
        if (text.right(length).compare(QStringView(tag).left(length), Qt::CaseInsensitive) == 0)
            return length;
    }
    return 0;
}

Result run(const QString& text, bool streaming)
{
    QStringView rest(text);
    QStringList thoughts;
    bool consumed = false;
    auto joined = [&thoughts]() -> std::optional<QString> {
        if (thoughts.isEmpty())
            return std::nullopt;
        return thoughts.join(QStringLiteral("\n\n"));
    };
    for (;;) {
        qsizetype skip = 0;
        while (skip < rest.size() && isWhite(rest[skip]))
            ++skip;
        const QStringView after = rest.mid(skip);
        // The tags are ASCII of at most ten characters: the first units tell
        // (a letter under endless marks is one cluster, never walked whole).
        const QString head = after.left(12).toString().toLower();
        const char* name = nullptr;
        for (const char* candidate : kNames) {
            // The closing ">" is part of the comparison, so "think" does not match the start of
            // "<thinking>".
            if (head.startsWith(QStringLiteral("<") + QLatin1String(candidate) + QStringLiteral(">"))) {
                name = candidate;
                break;
            }
        }
        if (!name) {
            if (streaming && after.isEmpty())
                return {joined(), QString(), false};  // only white space so far
            if (streaming) {
                for (const char* candidate : kNames) {
                    const QString open = QStringLiteral("<") + QLatin1String(candidate) + QStringLiteral(">");
                    // Text is held back only when all of it could still grow into an opening tag:
                    // "<thi" waits, while "<b" is shown at once.
                    if (after.size() < open.size() && partialTagAtEnd(after, open) == after.size())
                        return {joined(), QString(), false};
                }
            }
            // The answer is trimmed only after a block was removed; a text without blocks comes
            // back exactly as given, leading white space included.
            if (consumed)
                return {joined(), text::trimmed(rest), false};
            return {joined(), text, false};
        }
        const QString open = QStringLiteral("<") + QLatin1String(name) + QStringLiteral(">");
        const QString close = QStringLiteral("</") + QLatin1String(name) + QStringLiteral(">");
        const QStringView remainder = after.mid(open.size());
        // The first closing tag of the same name ends the block, so blocks of one name do not
        // nest.
        const qsizetype end = remainder.indexOf(close, 0, Qt::CaseInsensitive);
        if (end < 0) {
            QStringView inside = remainder;
            if (streaming)
                inside.chop(partialTagAtEnd(inside, close));
            const QString thought = text::trimmed(inside);
            if (!thought.isEmpty())
                thoughts.append(thought);
            // Without a closing tag, everything after the opening tag is thought and the answer
            // stays empty, in a complete text as well.
            return {joined(), QString(), true};
        }
        const QString thought = text::trimmed(remainder.left(end));
        if (!thought.isEmpty())
            thoughts.append(thought);
        rest = remainder.mid(end + close.size());
        consumed = true;
    }
}

}  // namespace

Result split(const QString& text)
{
    return run(text, false);
}

Result splitStreaming(const QString& text)
{
    return run(text, true);
}

}  // namespace InlineThinkParser
