/*
 * Chooses a project's working folders, compares folder paths by their text, and converts a project
 * to and from JSON. The path functions do not touch the disk, so two links to one folder count as
 * different folders.
 */
#include "projects/LocalProject.h"

#include "base/Json.h"

#include <QDir>
#include <QJsonArray>
#include <QSet>

namespace projectpaths {

// For example, "/a//b/../c/" becomes "/a/c".
QString standardized(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(path);
}

QString standardized(const StoredUrl& url)
{
    if (!url.isLocalFile())
        return {};
    return standardized(url.url().toLocalFile());
}

// Text that does not parse as a URL becomes a JsonDecodeError, the error fromJson() promises its
// callers.
StoredUrl urlValue(const QJsonValue& value)
{
    const QString text = json::requireStringValue(value);
    auto url = StoredUrl::parse(text);
    if (!url)
        throw JsonDecodeError(QStringLiteral("not a valid URL: ") + text);
    return *url;
}

}  // namespace projectpaths

// The two sources are not merged: one chosen folder is enough to leave the managed folder out.
QList<StoredUrl> LocalProject::workingFolders() const
{
    if (!folders.isEmpty())
        return folders;
    if (managedFolder)
        return {*managedFolder};
    return {};
}

std::optional<StoredUrl> LocalProject::primaryFolder() const
{
    const QList<StoredUrl> working = workingFolders();
    if (working.isEmpty())
        return std::nullopt;
    return working.first();
}

QList<StoredUrl> LocalProject::uniqueFolders(const QList<StoredUrl>& candidates)
{
    QSet<QString> seen;
    QList<StoredUrl> result;
    for (const StoredUrl& url : candidates) {
        if (!url.isLocalFile())
            continue;
        const QString path = projectpaths::standardized(url);
        if (seen.contains(path))
            continue;
        seen.insert(path);
        result.append(url);
    }
    return result;
}

// folders is written even when empty because fromJson() requires it; symbol and managedFolder are
// left out when unset.
QJsonObject LocalProject::toJson() const
{
    QJsonObject o;
    json::putId(o, QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    QJsonArray list;
    for (const StoredUrl& folder : folders)
        list.append(folder.text());
    o.insert(QStringLiteral("folders"), list);
    if (symbol)
        o.insert(QStringLiteral("symbol"), *symbol);
    if (managedFolder)
        o.insert(QStringLiteral("managedFolder"), managedFolder->text());
    return o;
}

LocalProject LocalProject::fromJson(const QJsonObject& o)
{
    LocalProject p;
    p.id = json::requireId(o, QStringLiteral("id"));
    p.name = json::requireString(o, QStringLiteral("name"));
    const QJsonArray list = json::requireArray(o, QStringLiteral("folders"));
    p.folders = json::within(QStringLiteral("folders"),
                             [&] { return json::decodeArray<StoredUrl>(list, projectpaths::urlValue); });
    p.symbol = json::optString(o, QStringLiteral("symbol"));
    // A missing key leaves managedFolder unset, while a present one that is no valid URL makes the
    // whole project fail.
    if (const auto text = json::optString(o, QStringLiteral("managedFolder")))
        p.managedFolder = json::within(QStringLiteral("managedFolder"), [&] { return projectpaths::urlValue(*text); });
    return p;
}
