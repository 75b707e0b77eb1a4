#pragma once

#include "base/Json.h"

#include <QJsonArray>
#include <QList>
#include <QUuid>
#include <optional>
#include <utility>

// A map keyed by UUID, stored as the flat array [key1, value1, key2, value2, …].
// Entries keep their order, so a load and save gives the same array back; a
// key read twice keeps its first place and takes the later value.
template <typename V>
class UuidKeyedMap {
public:
    using Entry = std::pair<QUuid, V>;

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    bool contains(const QUuid& key) const { return find(key) >= 0; }
    std::optional<V> value(const QUuid& key) const
    {
        const qsizetype at = find(key);
        return at < 0 ? std::nullopt : std::optional<V>(m_entries.at(at).second);
    }
    void insert(const QUuid& key, V value)
    {
        const qsizetype at = find(key);
        if (at < 0)
            m_entries.append({key, std::move(value)});
        else
            m_entries[at].second = std::move(value);
    }
    bool remove(const QUuid& key)
    {
        const qsizetype at = find(key);
        if (at < 0)
            return false;
        m_entries.removeAt(at);
        return true;
    }
    const QList<Entry>& entries() const { return m_entries; }

    template <typename Encode>
    QJsonArray toJson(Encode encodeValue) const
    {
        QJsonArray out;
        for (const auto& [key, value] : m_entries) {
            out.append(json::idString(key));
            out.append(encodeValue(value));
        }
        return out;
    }

    // Throws JsonDecodeError on an odd length, a key that is no UUID or a bad value.
    template <typename Decode>
    static UuidKeyedMap fromJson(const QJsonArray& array, Decode decodeValue)
    {
        if (array.size() % 2 != 0)
            throw JsonDecodeError(QStringLiteral("expected key and value pairs, found an odd count"));
        UuidKeyedMap map;
        for (qsizetype i = 0; i < array.size(); i += 2) {
            const QUuid key = json::within(QStringLiteral("[%1]").arg(i), [&] { return json::toId(array.at(i)); });
            map.insert(key, json::within(QStringLiteral("[%1]").arg(i + 1), [&] { return decodeValue(array.at(i + 1)); }));
        }
        return map;
    }

    bool operator==(const UuidKeyedMap&) const = default;

private:
    qsizetype find(const QUuid& key) const
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries.at(i).first == key)
                return i;
        }
        return -1;
    }
    QList<Entry> m_entries;
};
