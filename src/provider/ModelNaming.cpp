/*
 * Turns a model choice into the name shown to the user. displayName looks up the stored alias
 * through settings and, when that is empty, falls back to shortName, which works on the id alone.
 */
#include "provider/ModelNaming.h"

#include "base/IcuRegex.h"

namespace modelnaming {

ConnectionModelSettings settings(const ModelChoice& choice)
{
    if (!choice.connection.modelSettings)
        return {};
    const auto found = choice.connection.modelSettings->constFind(choice.model);
    return found == choice.connection.modelSettings->constEnd() ? ConnectionModelSettings{} : found.value();
}

QString displayName(const ModelChoice& choice)
{
    const QString alias = settings(choice).alias;
    return alias.isEmpty() ? shortName(choice.model) : alias;
}

QString shortName(const QString& id)
{
    // Matches a trailing full date or a four-digit month and day: gpt-4o-2024-08-06 becomes gpt-4o
    // and gpt-4-0613 becomes gpt-4, while -1305 stays because 13 is no month.
    static const IcuRegex dateSuffix(
        QStringLiteral("-(?:20\\d{2}-\\d{2}-\\d{2}|(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\\d|3[01]))$"));
    const QStringList parts = id.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString base = parts.isEmpty() ? id : parts.last();
    QString stripped = base;
    if (const auto match = dateSuffix.firstMatch(base))
        stripped = base.left(match->start) + base.mid(match->end);
    if (stripped.toLower().startsWith(QStringLiteral("deepseek-")))
        return QStringLiteral("DeepSeek ") + stripped.mid(9).replace(QLatin1Char('-'), QLatin1Char(' '));
    return stripped.isEmpty() ? base : stripped;
}

}  // namespace modelnaming
