/*
 * Holds the shared expression for sensitive text and applies it line by line. maskedLines combines
 * a match on the single line with a flag that stays set across the lines of a key block.
 */
#include "trace/SecretPattern.h"

#include "base/IcuRegex.h"

#include <QStringList>

namespace secretpattern {

const QString& pattern()
{
    static const QString text = QStringLiteral(
        "(?i)(?:password|passwd|secret|token|api[_-]?key|authorization|bearer|cookie"
        "|://[^/\\s]+@|sk-[A-Za-z0-9]|--user\\b|\\s-u\\s)");
    return text;
}

const IcuRegex& regex()
{
    static const IcuRegex compiled(pattern());
    return compiled;
}

QString mask()
{
    return QStringLiteral("\u2022\u2022\u2022");
}

bool matches(QStringView text)
{
    return regex().contains(text);
}

QString maskedLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    bool inKey = false;
    for (QString& line : lines) {
        const bool keyLine = line.contains(u"PRIVATE KEY");
        // The flag is set before the line is judged and cleared after it, so the BEGIN and END
        // lines are masked too. A block without an END line hides everything up to the end of the
        // text.
        if (keyLine && line.contains(u"-----BEGIN"))
            inKey = true;
        const bool hidden = inKey || matches(line);
        if (keyLine && line.contains(u"-----END"))
            inKey = false;
        // Splitting at LF leaves the CR of a CR LF break on the line, so it is put back after the
        // mask.
        if (hidden)
            line = line.endsWith(u'\r') ? mask() + u'\r' : mask();
    }
    return lines.join(u'\n');
}

}  // namespace secretpattern
