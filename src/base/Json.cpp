/*
 * Reads JSON by strict type and reports a wrong shape as an error that carries its key path. The
 * required readers look a key up through present, which throws when it is absent; the optional
 * ones use maybe, which treats absent and null alike. An error starts at the innermost value,
 * often with no path, and gains one key at each level it passes on the way out. A nested decode
 * must therefore run inside within or decodeArray for the path to be complete.
 */
#include "base/Json.h"

#include <QJsonDocument>

JsonDecodeError::JsonDecodeError(const QString& reason, const QString& path)
    : std::runtime_error((path.isEmpty() ? reason : path + QStringLiteral(": ") + reason).toStdString()),
      m_reason(reason),
      m_path(path)
{
}

// Builds a new error and leaves this one unchanged. An index joins without a dot and a name with
// one: "author" within "[0]" gives "[0].author", and that within "messages" gives
// "messages[0].author".
JsonDecodeError JsonDecodeError::within(const QString& key) const
{
    if (m_path.isEmpty())
        return JsonDecodeError(m_reason, key);
    const bool joinsDirectly = m_path.startsWith(QLatin1Char('['));
    return JsonDecodeError(m_reason, key + (joinsDirectly ? QString() : QStringLiteral(".")) + m_path);
}

namespace json {

namespace {

[[noreturn]] void fail(const QString& key, const char* expected)
{
    throw JsonDecodeError(QStringLiteral("expected ") + QLatin1String(expected), key);
}

const char* typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Bool: return "bool";
    case QJsonValue::Double: return "number";
    case QJsonValue::String: return "string";
    case QJsonValue::Array: return "array";
    case QJsonValue::Object: return "object";
    case QJsonValue::Null: return "null";
    // Reached for an undefined value, such as the result of reading a key that is not there.
    default: return "nothing";
    }
}

// A null value counts as present and is returned, so the required readers report it as a wrong
// type, not as missing.
QJsonValue present(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw JsonDecodeError(QStringLiteral("missing"), key);
    return it.value();
}

std::optional<QJsonValue> maybe(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it.value().isNull())
        return std::nullopt;
    return it.value();
}

void canonicalInto(const QJsonValue& value, QByteArray& out)
{
    // QJsonObject keeps its keys sorted, so the compact form of a document is
    // already canonical; scalars are written through a one-element array.
    if (value.isObject()) {
        out += QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        out += QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // QJsonDocument takes only an object or an array at the top. The string a becomes ["a"],
        // five bytes, and dropping the first and last leaves "a" with its quotes.
        QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out += wrapped.mid(1, wrapped.size() - 2);
    }
}

}  // namespace

QString idString(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QUuid newId()
{
    return QUuid::createUuid();
}

// Accepts either letter case, while idString writes upper case, so an id may be written back
// differently from how it was read.
QUuid toId(const QJsonValue& value)
{
    if (!value.isString())
        throw JsonDecodeError(QStringLiteral("expected a UUID string"));
    const QString text = value.toString();
    QUuid id = QUuid::fromString(text);
    // fromString returns a null id for unreadable text, but also for the UUID made of zeros, so
    // only the text can tell the two apart.
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        throw JsonDecodeError(QStringLiteral("not a UUID: ") + text);
    // 32 digits and 4 hyphens make 36. fromString also reads the form in braces, which has 38
    // characters and is refused here.
    if (text.size() != 36)
        throw JsonDecodeError(QStringLiteral("not a UUID: ") + text);
    return id;
}

QByteArray canonical(const QJsonValue& value)
{
    QByteArray out;
    canonicalInto(value, out);
    return out;
}

QString requireString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isString())
        fail(key, "string");
    return value.toString();
}

bool requireBool(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isBool())
        fail(key, "bool");
    return value.toBool();
}

double requireDouble(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isDouble())
        fail(key, "number");
    return value.toDouble();
}

qint64 requireInt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    const double number = value.toDouble();
    if (!value.isDouble() || number != double(qint64(number)))
        fail(key, "integer");
    return qint64(number);
}

QUuid requireId(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    // toId knows no key and throws with an empty path; within puts the key in.
    return within(key, [&] { return toId(value); });
}

QJsonObject requireObject(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isObject())
        fail(key, "object");
    return value.toObject();
}

QJsonArray requireArray(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = present(object, key);
    if (!value.isArray())
        fail(key, "array");
    return value.toArray();
}

// An empty string is a value here and is returned as such, not as nullopt.
std::optional<QString> optString(const QJsonObject& object, const QString& key)
{
    auto value = maybe(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        fail(key, "string");
    return value->toString();
}

std::optional<bool> optBool(const QJsonObject& object, const QString& key)
{
    auto value = maybe(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        fail(key, "bool");
    return value->toBool();
}

std::optional<double> optDouble(const QJsonObject& object, const QString& key)
{
    auto value = maybe(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        fail(key, "number");
    return value->toDouble();
}

std::optional<qint64> optInt(const QJsonObject& object, const QString& key)
{
    if (!maybe(object, key))
        return std::nullopt;
    // Looks the key up again so that the whole-number rule stays in one place. The key is known to
    // be there, so this cannot fail as missing.
    return requireInt(object, key);
}

// Only an absent key or null gives nullopt; an empty string goes to toId and throws.
std::optional<QUuid> optId(const QJsonObject& object, const QString& key)
{
    auto value = maybe(object, key);
    if (!value)
        return std::nullopt;
    return within(key, [&] { return toId(*value); });
}

std::optional<QJsonObject> optObject(const QJsonObject& object, const QString& key)
{
    auto value = maybe(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        fail(key, "object");
    return value->toObject();
}

std::optional<QJsonArray> optArray(const QJsonObject& object, const QString& key)
{
    auto value = maybe(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        fail(key, "array");
    return value->toArray();
}

void putId(QJsonObject& object, const QString& key, const QUuid& id)
{
    object.insert(key, idString(id));
}

// Without an id the object is left untouched, so a value already stored under key stays.
void putOptId(QJsonObject& object, const QString& key, const std::optional<QUuid>& id)
{
    if (id)
        object.insert(key, idString(*id));
}

// For a value that has no key of its own, such as an array element. The error names the type found
// but has no path; the caller adds that through within or decodeArray.
QJsonObject requireObjectValue(const QJsonValue& value)
{
    if (!value.isObject())
        throw JsonDecodeError(QStringLiteral("expected object, found ") + QLatin1String(typeName(value.type())));
    return value.toObject();
}

QString requireStringValue(const QJsonValue& value)
{
    if (!value.isString())
        throw JsonDecodeError(QStringLiteral("expected string, found ") + QLatin1String(typeName(value.type())));
    return value.toString();
}

}  // namespace json
