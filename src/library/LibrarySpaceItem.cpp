/*
 * Converts library spaces and library items to and from the JSON objects that hold them, and works
 * out an item's format. toJson and fromJson of a type mirror each other key by key, so a key
 * renamed or added on one side has to change on the other too. Required fields go through the
 * require helpers, while lastOpened, space, outputURL and drive may be absent.
 */
#include "library/LibrarySpaceItem.h"

#include "base/Json.h"

QJsonObject LibrarySpaceGroup::toJson() const
{
    QJsonObject object;
    json::putId(object, QStringLiteral("id"), id);
    object.insert(QStringLiteral("title"), title);
    return object;
}

LibrarySpaceGroup LibrarySpaceGroup::fromJson(const QJsonObject& object)
{
    LibrarySpaceGroup group;
    group.id = json::requireId(object, QStringLiteral("id"));
    group.title = json::requireString(object, QStringLiteral("title"));
    return group;
}

LibraryFormat LibrarySpaceItem::format() const
{
    // A Drive link has no file of its own, so its format comes from the Drive source. A local copy
    // has a drive too, but it is no reference and goes by filename like other items.
    if (drive && drive->isReference())
        return drive->source.format();
    return libraryformat::of(filename);
}

QJsonObject LibrarySpaceItem::toJson() const
{
    QJsonObject object;
    json::putId(object, QStringLiteral("id"), id);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("filename"), filename);
    object.insert(QStringLiteral("created"), created.toJson());
    object.insert(QStringLiteral("updated"), updated.toJson());
    // An item that was not opened yet has no lastOpened key at all, rather than a zero time.
    if (lastOpened)
        object.insert(QStringLiteral("lastOpened"), lastOpened->toJson());
    json::putOptId(object, QStringLiteral("space"), space);
    object.insert(QStringLiteral("trashed"), trashed);
    if (outputURL)
        object.insert(QStringLiteral("outputURL"), outputURL->text());
    if (drive)
        object.insert(QStringLiteral("drive"), drive->toJson());
    return object;
}

LibrarySpaceItem LibrarySpaceItem::fromJson(const QJsonObject& object)
{
    LibrarySpaceItem item;
    item.id = json::requireId(object, QStringLiteral("id"));
    item.title = json::requireString(object, QStringLiteral("title"));
    item.filename = json::requireString(object, QStringLiteral("filename"));
    item.created = json::within(QStringLiteral("created"), [&] {
        return Timestamp::fromJson(json::requireDouble(object, QStringLiteral("created")));
    });
    item.updated = json::within(QStringLiteral("updated"), [&] {
        return Timestamp::fromJson(json::requireDouble(object, QStringLiteral("updated")));
    });
    if (const std::optional<double> opened = json::optDouble(object, QStringLiteral("lastOpened")))
        item.lastOpened = Timestamp{*opened};
    item.space = json::optId(object, QStringLiteral("space"));
    item.trashed = json::requireBool(object, QStringLiteral("trashed"));
    // An address that is present but does not parse rejects the whole item. Dropping it quietly
    // would leave an item whose url() points below Files/<id>/, where nothing was stored for it.
    if (const std::optional<QString> text = json::optString(object, QStringLiteral("outputURL"))) {
        const std::optional<StoredUrl> url = StoredUrl::parse(*text);
        if (!url)
            throw JsonDecodeError(QStringLiteral("invalid URL"), QStringLiteral("outputURL"));
        item.outputURL = url;
    }
    if (const std::optional<QJsonObject> drive = json::optObject(object, QStringLiteral("drive")))
        item.drive = json::within(QStringLiteral("drive"), [&] { return LibraryDriveAttachment::fromJson(*drive); });
    return item;
}
