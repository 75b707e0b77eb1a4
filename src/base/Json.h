#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <stdexcept>

// A stored value that does not have the expected shape. The message names the
// key path where decoding stopped ("conversations[3].messages[0].author").
class JsonDecodeError : public std::runtime_error {
public:
    explicit JsonDecodeError(const QString& reason, const QString& path = {});
    QString message() const { return m_path.isEmpty() ? m_reason : m_path + QStringLiteral(": ") + m_reason; }
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    // The same error one level further out: key is a property name or "[index]".
    JsonDecodeError within(const QString& key) const;

private:
    QString m_reason;
    QString m_path;
};

namespace json {

// Ids are upper-case UUID strings without braces.
QString idString(const QUuid& id);
QUuid newId();
// Throws JsonDecodeError on anything but a UUID string.
QUuid toId(const QJsonValue& value);

// Compact JSON with keys in sorted order, for digests and signatures.
QByteArray canonical(const QJsonValue& value);

// Required and optional readers. A missing optional key or null reads as nullopt;
// a present value of the wrong type throws, naming the key.
QString requireString(const QJsonObject& object, const QString& key);
bool requireBool(const QJsonObject& object, const QString& key);
double requireDouble(const QJsonObject& object, const QString& key);
qint64 requireInt(const QJsonObject& object, const QString& key);
QUuid requireId(const QJsonObject& object, const QString& key);
QJsonObject requireObject(const QJsonObject& object, const QString& key);
QJsonArray requireArray(const QJsonObject& object, const QString& key);

std::optional<QString> optString(const QJsonObject& object, const QString& key);
std::optional<bool> optBool(const QJsonObject& object, const QString& key);
std::optional<double> optDouble(const QJsonObject& object, const QString& key);
std::optional<qint64> optInt(const QJsonObject& object, const QString& key);
std::optional<QUuid> optId(const QJsonObject& object, const QString& key);
std::optional<QJsonObject> optObject(const QJsonObject& object, const QString& key);
std::optional<QJsonArray> optArray(const QJsonObject& object, const QString& key);

// Writers that leave a key out when the optional is empty.
inline void put(QJsonObject& object, const QString& key, const QJsonValue& value) { object.insert(key, value); }
void putId(QJsonObject& object, const QString& key, const QUuid& id);
template <typename T>
void putOpt(QJsonObject& object, const QString& key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, QJsonValue(*value));
}
void putOptId(QJsonObject& object, const QString& key, const std::optional<QUuid>& id);

// Decodes each element with decode, naming the failing index in the error.
template <typename T>
QList<T> decodeArray(const QJsonArray& array, const std::function<T(const QJsonValue&)>& decode)
{
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        try {
            out.append(decode(array.at(i)));
        } catch (const JsonDecodeError& error) {
            throw error.within(QStringLiteral("[%1]").arg(i));
        }
    }
    return out;
}

template <typename T, typename Encode>
QJsonArray encodeArray(const QList<T>& items, Encode encode)
{
    QJsonArray out;
    for (const auto& item : items)
        out.append(encode(item));
    return out;
}

// Runs fn and prefixes any decode error with key, for nested records.
template <typename Fn>
auto within(const QString& key, Fn&& fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (const JsonDecodeError& error) {
        throw error.within(key);
    }
}

QJsonObject requireObjectValue(const QJsonValue& value);
QString requireStringValue(const QJsonValue& value);

}  // namespace json
