/*
 * Checks the JSON helpers by feeding them small values and comparing the result, or the
 * JsonDecodeError they throw. Decoders are held to strict types, while optional readers accept a
 * missing key. Errors carry the path to the bad value, and the canonical form gives equal objects
 * equal bytes.
 */
#include "base/Json.h"
#include "base/Timestamp.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(Json, DatesAreSecondsSince2001AndRoundTripExactly)
{
    const QDateTime unixEpoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    // From 1970 to 2001 there are 31 years with 8 leap days: 31 * 365 + 8 = 11323 days, times
    // 86400 gives 978307200 seconds, negative because 1970 lies before the reference date.
    EXPECT_DOUBLE_EQ(Timestamp::fromDateTime(unixEpoch).seconds, -978307200.0);
    EXPECT_EQ(Timestamp{0}.toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));

    // A value with more precision than milliseconds comes back bit for bit.
    const double stored = 787654321.123456789;
    const QByteArray bytes = QJsonDocument(QJsonObject{{"createdAt", stored}}).toJson(QJsonDocument::Compact);
    const QJsonObject back = QJsonDocument::fromJson(bytes).object();
    // EXPECT_EQ is used since EXPECT_DOUBLE_EQ accepts values a few units in the last place apart
    // and would hide a small loss.
    EXPECT_EQ(Timestamp::fromJson(back.value("createdAt")).seconds, stored);
    EXPECT_THROW(Timestamp::fromJson(QJsonValue(QStringLiteral("2024-01-01"))), JsonDecodeError);
}

TEST(Json, IdsAreUpperCaseAndStrict)
{
    const QUuid id = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    EXPECT_EQ(json::idString(id), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(json::toId(QJsonValue(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"))), id);
    // QUuid::fromString accepts braces, so refusing them is a rule of json::toId itself.
    EXPECT_THROW(json::toId(QJsonValue(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"))), JsonDecodeError);
    EXPECT_THROW(json::toId(QJsonValue(QStringLiteral("nope"))), JsonDecodeError);
    EXPECT_THROW(json::toId(QJsonValue(12)), JsonDecodeError);
}

TEST(Json, OptionalFieldsAreLeftOutAndMayBeMissing)
{
    QJsonObject object;
    json::putOpt(object, QStringLiteral("note"), std::optional<QString>());
    json::putOpt(object, QStringLiteral("pinned"), std::optional<bool>(true));
    EXPECT_FALSE(object.contains(QStringLiteral("note")));
    EXPECT_EQ(json::optBool(object, QStringLiteral("pinned")), true);
    EXPECT_EQ(json::optString(object, QStringLiteral("note")), std::nullopt);
    // An explicit null reads the same as a missing key.
    object.insert(QStringLiteral("nulled"), QJsonValue::Null);
    EXPECT_EQ(json::optString(object, QStringLiteral("nulled")), std::nullopt);
}

TEST(Json, WrongTypesFailWithTheKeyPath)
{
    const QJsonObject message{{"author", 3}};
    try {
        // The segments join from the outermost call inwards: names are set apart by a dot, while
        // an index such as [2] follows its name directly. The key asked for, author, comes last.
        json::within(QStringLiteral("conversations"), [&] {
            return json::within(QStringLiteral("[2]"), [&] {
                return json::within(QStringLiteral("messages"), [&] {
                    return json::within(QStringLiteral("[0]"), [&] { return json::requireString(message, QStringLiteral("author")); });
                });
            });
        });
        FAIL();
    } catch (const JsonDecodeError& error) {
        EXPECT_EQ(error.path(), QStringLiteral("conversations[2].messages[0].author"));
        EXPECT_EQ(error.reason(), QStringLiteral("expected string"));
    }
    // 1.5 is a JSON number but not a whole one, and is refused instead of being rounded. The next
    // two lines show that a required key must exist and that an optional one may be missing but
    // not of the wrong type.
    EXPECT_THROW(json::requireInt(QJsonObject{{"n", 1.5}}, QStringLiteral("n")), JsonDecodeError);
    EXPECT_THROW(json::requireBool(QJsonObject{}, QStringLiteral("b")), JsonDecodeError);
    EXPECT_THROW(json::optArray(QJsonObject{{"a", "x"}}, QStringLiteral("a")), JsonDecodeError);
}

TEST(Json, CanonicalFormSortsKeysAndIsCompact)
{
    // Sorting reaches the nested object, where y comes before z, while the array keeps its order.
    // The Chinese character is written as UTF-8, not as an escape.
    const QJsonObject object{{"b", 1}, {"a", QJsonObject{{"z", true}, {"y", "文"}}}, {"c", QJsonArray{3, "x"}}};
    EXPECT_EQ(json::canonical(object), QByteArray(R"({"a":{"y":"文","z":true},"b":1,"c":[3,"x"]})"));
    EXPECT_EQ(json::canonical(QJsonValue(QStringLiteral("s"))), QByteArray("\"s\""));
    EXPECT_EQ(json::canonical(QJsonValue(2)), QByteArray("2"));
}
