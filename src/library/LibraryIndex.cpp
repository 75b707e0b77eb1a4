/*
 * Converts the whole library index to JSON bytes and back. Both directions handle spaces and items
 * as two arrays whose element order is kept, and leave each element to its own toJson() or
 * fromJson().
 */
#include "library/LibraryIndex.h"

#include "base/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

QByteArray LibraryIndex::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("spaces"),
                  json::encodeArray(spaces, [](const LibrarySpaceGroup& space) { return space.toJson(); }));
    object.insert(QStringLiteral("items"),
                  json::encodeArray(items, [](const LibrarySpaceItem& item) { return item.toJson(); }));
    // QJsonObject keeps its keys sorted, so "items" is written before "spaces" whatever the order
    // of the inserts above.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

LibraryIndex LibraryIndex::decode(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw JsonDecodeError(parseError.errorString() + QStringLiteral(" (offset %1)").arg(parseError.offset));
    // Valid JSON can still have an array at the top, which would otherwise turn into an empty
    // object here.
    if (!document.isObject())
        throw JsonDecodeError(QStringLiteral("expected object"));
    const QJsonObject object = document.object();
    // Filled locally and returned only at the end, so an exception in either array leaves the
    // caller without a half-read index. Spaces are decoded first, so their faults are reported
    // before those of items.
    LibraryIndex index;
    index.spaces = json::within(QStringLiteral("spaces"), [&] {
        return json::decodeArray<LibrarySpaceGroup>(json::requireArray(object, QStringLiteral("spaces")),
                                                    [](const QJsonValue& value) {
                                                        return LibrarySpaceGroup::fromJson(json::requireObjectValue(value));
                                                    });
    });
    index.items = json::within(QStringLiteral("items"), [&] {
        return json::decodeArray<LibrarySpaceItem>(json::requireArray(object, QStringLiteral("items")),
                                                   [](const QJsonValue& value) {
                                                       return LibrarySpaceItem::fromJson(json::requireObjectValue(value));
                                                   });
    });
    return index;
}
