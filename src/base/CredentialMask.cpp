/*
 * Masks whole lines, not just the matched part. The text is split at line feeds, and a line
 * outside a private-key block is tested against one shared pattern, while inside a block the state
 * alone decides. That state passes from line to line, so the lines must be visited in order, and a
 * block without an end line masks the rest of the text.
 */
#include "base/CredentialMask.h"

#include "base/IcuRegex.h"

#include <QStringList>

namespace credentialmask {

namespace {

const IcuRegex& credentialPattern()
{
    static const IcuRegex pattern(QStringLiteral(
        "(?i)(?:password|passwd|api[_-]?key|access[_-]?token|token|secret|authorization|cookie)['\"]?\\s*[:=]\\s*\\S"
        "|bearer\\s+\\S+"
        "|(?:sk-|gh[pousr]_|AKIA)[\\w-]{10,}"
        "|://[^/\\s]+@"));
    return pattern;
}

}  // namespace

QString redacted(const QString& text)
{
    static const QString mask = QStringLiteral("[敏感内容已隐藏]");
    const QString begin = QStringLiteral("-----BEGIN ");
    const QString end = QStringLiteral("-----END ");
    const QString label = QStringLiteral("PRIVATE KEY");
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    bool inKey = false;
    for (QString& line : lines) {
        bool masked = false;
        if (line.contains(begin) && (line.contains(label) || inKey)) {
            masked = true;
            inKey = true;
        } else if (inKey) {
            masked = true;
        } else {
            masked = credentialPattern().contains(line);
        }
        // Tested after the masking decision, so the closing line is masked too, and a key held on
        // one line opens and closes at once.
        if (line.contains(end) && line.contains(label))
            inKey = false;
        if (masked)
            line = mask;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace credentialmask
