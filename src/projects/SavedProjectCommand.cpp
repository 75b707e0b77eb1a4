/*
 * Converts a saved command to and from its JSON object. Both directions must use the same four
 * keys, and the folder travels as the text of its stored URL, which fromJson parses again.
 */
#include "projects/SavedProjectCommand.h"

#include "base/Json.h"
#include "projects/LocalProject.h"

QJsonObject SavedProjectCommand::toJson() const
{
    QJsonObject o;
    json::putId(o, QStringLiteral("id"), id);
    o.insert(QStringLiteral("directory"), directory.text());
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("command"), command);
    return o;
}

SavedProjectCommand SavedProjectCommand::fromJson(const QJsonObject& o)
{
    SavedProjectCommand c;
    c.id = json::requireId(o, QStringLiteral("id"));
    const QString directory = json::requireString(o, QStringLiteral("directory"));
    // Runs the parsing under the key's name, so a failure can be tied to "directory".
    c.directory = json::within(QStringLiteral("directory"), [&] { return projectpaths::urlValue(directory); });
    c.title = json::requireString(o, QStringLiteral("title"));
    c.command = json::requireString(o, QStringLiteral("command"));
    return c;
}
