/*
 * Peels thinking blocks off the front of a text one after another and hands back the joined
 * thoughts and what follows them. Only blocks at the very start count, apart from white space, so
 * a tag in the middle of an answer stays in it.
 */
#include "provider/InlineThink.h"

#include "base/Text.h"

#include <QStringList>

namespace inlinethink {

namespace {
qsizetype skipSpace(const QString& text, qsizetype from)
{
    while (from < text.size() && text.at(from).isSpace())
        ++from;
    return from;
}
}  // namespace

Split split(const QString& text)
{
    static const QStringList names{QStringLiteral("think"), QStringLiteral("thought"), QStringLiteral("thinking")};
    QStringList thoughts;
    QString rest = text;
    bool consumed = false;
    auto joined = [&]() -> std::optional<QString> {
        if (thoughts.isEmpty())
            return std::nullopt;
        return thoughts.join(QStringLiteral("\n\n"));
    };
    for (;;) {
        const qsizetype start = skipSpace(rest, 0);
        // Ten characters hold the longest tag, "<thinking>". As the closing bracket is part of the
        // match, "<thinking>" is not taken for "<think>".
        const QString head = rest.mid(start, 10).toLower();
        QString name;
        for (const QString& candidate : names) {
            if (head.startsWith(QLatin1Char('<') + candidate + QLatin1Char('>'))) {
                name = candidate;
                break;
            }
        }
        if (name.isEmpty())
            break;
        const QString remainder = rest.mid(start + name.size() + 2);
        const QString closing = QStringLiteral("</") + name + QLatin1Char('>');
        const qsizetype end = remainder.indexOf(closing, 0, Qt::CaseInsensitive);
        // Without a closing tag the whole remainder is thought and the answer is empty.
        if (end < 0) {
            const QString thought = text::trimmed(remainder);
            if (!thought.isEmpty())
                thoughts.append(thought);
            return Split{joined(), QString(), true};
        }
        const QString thought = text::trimmed(remainder.left(end));
        if (!thought.isEmpty())
            thoughts.append(thought);
        rest = remainder.mid(end + closing.size());
        consumed = true;
    }
    // Text without a leading block goes back untouched, its outer white space included.
    return Split{joined(), consumed ? text::trimmed(rest) : text, false};
}

}  // namespace inlinethink
