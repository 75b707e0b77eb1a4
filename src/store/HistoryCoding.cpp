/*
 * Converts the values shared by the stored records between JSON and their C++ types: dates, URLs,
 * texts, ids and nested objects. The require functions insist on the key, the opt functions return
 * no value without it, and the put functions write a key only when there is a value, so an absent
 * field stays absent through a save and a load. Nested values are decoded inside json::within()
 * under their key.
 */
#include "store/HistoryCoding.h"

#include <QSet>

namespace historycoding {

Timestamp requireDate(const QJsonObject& object, const QString& key)
{
    return Timestamp{json::requireDouble(object, key)};
}

std::optional<Timestamp> optDate(const QJsonObject& object, const QString& key)
{
    const auto seconds = json::optDouble(object, key);
    // Tests for presence, not for the number, so a stored 0 is still a date.
    if (!seconds)
        return std::nullopt;
    return Timestamp{*seconds};
}

void putOptDate(QJsonObject& object, const QString& key, const std::optional<Timestamp>& date)
{
    if (date)
        object.insert(key, date->toJson());
}

StoredUrl urlValue(const QJsonValue& value)
{
    const QString text = json::requireStringValue(value);
    auto url = StoredUrl::parse(text);
    // Throws without naming a key, because this function does not know it; the callers here wrap
    // it in json::within().
    if (!url)
        throw JsonDecodeError(QStringLiteral("not a valid URL: ") + text);
    return *url;
}

StoredUrl requireUrl(const QJsonObject& object, const QString& key)
{
    const QString text = json::requireString(object, key);
    // The text becomes a JSON value again for the call, so single URLs and list entries share one
    // check.
    return json::within(key, [&] { return urlValue(text); });
}

std::optional<StoredUrl> optUrl(const QJsonObject& object, const QString& key)
{
    const auto text = json::optString(object, key);
    if (!text)
        return std::nullopt;
    return json::within(key, [&] { return urlValue(*text); });
}

std::optional<QList<StoredUrl>> optUrlList(const QJsonObject& object, const QString& key)
{
    const auto array = json::optArray(object, key);
    if (!array)
        return std::nullopt;
    // urlValue also serves as the decoder for each entry, so a list accepts the same URLs as a
    // single field.
    return json::within(key, [&] { return json::decodeArray<StoredUrl>(*array, urlValue); });
}

void putOptUrl(QJsonObject& object, const QString& key, const std::optional<StoredUrl>& url)
{
    if (url)
        object.insert(key, url->text());
}

void putOptUrlList(QJsonObject& object, const QString& key, const std::optional<QList<StoredUrl>>& urls)
{
    // Tests the optional, not the list: an empty list is written as an empty array and is not
    // confused with an absent one.
    if (urls)
        object.insert(key, json::encodeArray(*urls, [](const StoredUrl& url) { return QJsonValue(url.text()); }));
}

QStringList textList(const QJsonArray& array)
{
    // Takes the array without its key, so the callers add the key through json::within().
    return json::decodeArray<QString>(array, json::requireStringValue);
}

QStringList requireTextList(const QJsonObject& object, const QString& key)
{
    const QJsonArray array = json::requireArray(object, key);
    return json::within(key, [&] { return textList(array); });
}

std::optional<QStringList> optTextList(const QJsonObject& object, const QString& key)
{
    const auto array = json::optArray(object, key);
    if (!array)
        return std::nullopt;
    return json::within(key, [&] { return textList(*array); });
}

void putOptTextList(QJsonObject& object, const QString& key, const std::optional<QStringList>& texts)
{
    if (texts)
        object.insert(key, QJsonArray::fromStringList(*texts));
}

std::optional<QList<QUuid>> optIdSet(const QJsonObject& object, const QString& key)
{
    const auto array = json::optArray(object, key);
    if (!array)
        return std::nullopt;
    // All ids are decoded before repeats are removed, so a repeated entry must be well formed too.
    const QList<QUuid> all = json::within(key, [&] { return json::decodeArray<QUuid>(*array, json::toId); });
    QList<QUuid> unique;
    QSet<QUuid> seen;
    for (const QUuid& id : all) {
        // The first occurrence keeps its place: A, B, A becomes A, B. The set only speeds up the
        // test; the list carries the order.
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    }
    return unique;
}

void putOptIdList(QJsonObject& object, const QString& key, const std::optional<QList<QUuid>>& ids)
{
    // Repeats are not removed on writing; optIdSet() does that on reading.
    if (ids)
        object.insert(key, json::encodeArray(*ids, [](const QUuid& id) { return QJsonValue(json::idString(id)); }));
}

std::optional<QJsonObject> optRecord(const QJsonObject& object, const QString& key)
{
    // The object is returned as stored; decoding its fields is left to the caller.
    return json::optObject(object, key);
}

void putOptRecord(QJsonObject& object, const QString& key, const std::optional<QJsonObject>& record)
{
    if (record)
        object.insert(key, *record);
}

}  // namespace historycoding
