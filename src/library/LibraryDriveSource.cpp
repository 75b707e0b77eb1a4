/*
 * Decides which library format a Drive file has and converts Drive files and their attachments to
 * and from JSON. An attachment is written as one key naming its kind, with the file nested under
 * "_0", and read back by finding which of the two keys is present. Reading reports faults by
 * throwing JsonDecodeError, so a caller gets a complete value or none.
 */
#include "library/LibraryDriveSource.h"

#include "base/Json.h"

namespace {

const QString kReference = QStringLiteral("reference");
const QString kLocalCopy = QStringLiteral("localCopy");

StoredUrl requireUrl(const QJsonObject& object, const QString& key)
{
    // Text that is a string but does not parse as a URL is reported against its key, like other
    // decoding faults.
    const QString text = json::requireString(object, key);
    const std::optional<StoredUrl> url = StoredUrl::parse(text);
    if (!url)
        throw JsonDecodeError(QStringLiteral("invalid URL"), key);
    return *url;
}

}  // namespace

LibraryFormat LibraryDriveSource::format() const
{
    if (mimeType) {
        const QString& type = *mimeType;
        // Only the image test ignores case and accepts a whole family of types; the comparisons
        // below are exact.
        if (type.toLower().startsWith(QStringLiteral("image/")))
            return LibraryFormat::image;
        if (type == QStringLiteral("application/vnd.google-apps.document"))
            return LibraryFormat::page;
        if (type == QStringLiteral("application/vnd.google-apps.presentation"))
            return LibraryFormat::slides;
        if (type == QStringLiteral("application/vnd.google-apps.spreadsheet"))
            return LibraryFormat::sheet;
        if (type == QStringLiteral("application/vnd.google-apps.site") || type == QStringLiteral("text/html"))
            return LibraryFormat::site;
    }
    // Reached without a type and also with one not listed above: "application/pdf" with the name
    // "Plan.pdf" becomes page through the extension.
    return libraryformat::of(name);
}

QJsonObject LibraryDriveSource::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    json::putOpt(object, QStringLiteral("owner"), owner);
    object.insert(QStringLiteral("url"), url.text());
    json::putOpt(object, QStringLiteral("mimeType"), mimeType);
    return object;
}

LibraryDriveSource LibraryDriveSource::fromJson(const QJsonObject& object)
{
    LibraryDriveSource source;
    source.id = json::requireString(object, QStringLiteral("id"));
    source.name = json::requireString(object, QStringLiteral("name"));
    source.owner = json::optString(object, QStringLiteral("owner"));
    source.url = requireUrl(object, QStringLiteral("url"));
    source.mimeType = json::optString(object, QStringLiteral("mimeType"));
    return source;
}

QJsonObject LibraryDriveAttachment::toJson() const
{
    QJsonObject payload;
    payload.insert(QStringLiteral("_0"), source.toJson());
    QJsonObject object;
    object.insert(kind == Kind::reference ? kReference : kLocalCopy, payload);
    return object;
}

LibraryDriveAttachment LibraryDriveAttachment::fromJson(const QJsonObject& object)
{
    const bool reference = object.contains(kReference);
    const bool copy = object.contains(kLocalCopy);
    // The two flags are equal when both keys are present or neither is, and both cases are
    // refused. Keys other than these two do not count.
    if (reference == copy)
        throw JsonDecodeError(QStringLiteral("Invalid number of keys found, expected one."));
    const QString& key = reference ? kReference : kLocalCopy;
    LibraryDriveAttachment attachment;
    attachment.kind = reference ? Kind::reference : Kind::localCopy;
    // The nested within() calls follow the nesting of the JSON, key first and then "_0", so each
    // level is named around the step that reads it.
    attachment.source = json::within(key, [&] {
        const QJsonObject payload = json::requireObject(object, key);
        return json::within(QStringLiteral("_0"), [&] {
            return LibraryDriveSource::fromJson(json::requireObject(payload, QStringLiteral("_0")));
        });
    });
    return attachment;
}
