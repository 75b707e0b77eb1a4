#pragma once

#include "base/Json.h"
#include "base/Timestamp.h"
#include "store/StoredUrl.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <optional>

// Readers and writers for the value kinds of the history file that base/Json.h
// does not cover: dates, URLs, lists of texts, ids and nested records. Records
// owned by other subsystems are kept as their JSON objects, untouched.
namespace historycoding {

Timestamp requireDate(const QJsonObject& object, const QString& key);
std::optional<Timestamp> optDate(const QJsonObject& object, const QString& key);
void putOptDate(QJsonObject& object, const QString& key, const std::optional<Timestamp>& date);

StoredUrl urlValue(const QJsonValue& value);
StoredUrl requireUrl(const QJsonObject& object, const QString& key);
std::optional<StoredUrl> optUrl(const QJsonObject& object, const QString& key);
std::optional<QList<StoredUrl>> optUrlList(const QJsonObject& object, const QString& key);
void putOptUrl(QJsonObject& object, const QString& key, const std::optional<StoredUrl>& url);
void putOptUrlList(QJsonObject& object, const QString& key, const std::optional<QList<StoredUrl>>& urls);

QStringList textList(const QJsonArray& array);
QStringList requireTextList(const QJsonObject& object, const QString& key);
std::optional<QStringList> optTextList(const QJsonObject& object, const QString& key);
void putOptTextList(QJsonObject& object, const QString& key, const std::optional<QStringList>& texts);

// A set of ids; a repeated id is kept once, the first time it appears.
std::optional<QList<QUuid>> optIdSet(const QJsonObject& object, const QString& key);
void putOptIdList(QJsonObject& object, const QString& key, const std::optional<QList<QUuid>>& ids);

// Records of other subsystems, carried as their JSON objects.
std::optional<QJsonObject> optRecord(const QJsonObject& object, const QString& key);
void putOptRecord(QJsonObject& object, const QString& key, const std::optional<QJsonObject>& record);

// A list of records of type T decoded with T::fromJson(QJsonObject).
template <typename T>
QList<T> recordList(const QJsonArray& array)
{
    return json::decodeArray<T>(array, [](const QJsonValue& value) { return T::fromJson(json::requireObjectValue(value)); });
}

template <typename T>
QList<T> requireList(const QJsonObject& object, const QString& key)
{
    const QJsonArray array = json::requireArray(object, key);
    return json::within(key, [&] { return recordList<T>(array); });
}

template <typename T>
std::optional<QList<T>> optList(const QJsonObject& object, const QString& key)
{
    const auto array = json::optArray(object, key);
    if (!array)
        return std::nullopt;
    return json::within(key, [&] { return recordList<T>(*array); });
}

template <typename T>
QJsonArray encodeList(const QList<T>& items)
{
    return json::encodeArray(items, [](const T& item) { return item.toJson(); });
}

template <typename T>
void putOptList(QJsonObject& object, const QString& key, const std::optional<QList<T>>& items)
{
    if (items)
        object.insert(key, encodeList(*items));
}

}  // namespace historycoding
