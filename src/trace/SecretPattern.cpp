#include "trace/SecretPattern.h"

#include "base/IcuRegex.h"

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

}  // namespace secretpattern
