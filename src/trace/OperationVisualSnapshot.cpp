/*
 * Maps a visual frame record to a JSON object and back. Both directions spell the same key strings
 * by hand, so a key renamed on one side alone breaks the round trip. The enum travels as text:
 * toJson writes it through sourceRawValue, and fromJson reverses that mapping with its own
 * comparisons, which have to change together with it. Reading fills a default-constructed snapshot
 * and hands it back only after the required keys have passed.
 */
#include "trace/OperationVisualSnapshot.h"

#include "base/Json.h"

QString OperationVisualSnapshot::sourceRawValue(Source source)
{
    // The switch covers the three enumerators; a value outside them yields an empty string, which
    // fromJson would reject as an unknown source.
    switch (source) {
    case Source::chrome: return QStringLiteral("chrome");
    case Source::browser: return QStringLiteral("browser");
    case Source::desktopApp: return QStringLiteral("desktopApp");
    }
    return {};
}

QJsonObject OperationVisualSnapshot::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("source"), sourceRawValue(source));
    object.insert(QStringLiteral("appName"), appName);
    json::putOpt(object, QStringLiteral("bundleID"), bundleID);
    object.insert(QStringLiteral("headline"), headline);
    json::putOpt(object, QStringLiteral("stageNote"), stageNote);
    json::putOpt(object, QStringLiteral("targetLabel"), targetLabel);
    // An unset image leaves the key out of the object altogether, instead of storing an empty
    // object.
    if (image)
        object.insert(QStringLiteral("image"), image->toJson());
    json::putOpt(object, QStringLiteral("cursorX"), cursorX);
    json::putOpt(object, QStringLiteral("cursorY"), cursorY);
    object.insert(QStringLiteral("cursorPulse"), cursorPulse);
    return object;
}

OperationVisualSnapshot OperationVisualSnapshot::fromJson(const QJsonValue& value)
{
    const QJsonObject object = json::requireObjectValue(value);
    OperationVisualSnapshot snapshot;
    const QString source = json::requireString(object, QStringLiteral("source"));
    // The comparison is exact and case-sensitive: "chrome" is accepted, while "Chrome" ends in the
    // throw below.
    if (source == u"chrome")
        snapshot.source = Source::chrome;
    else if (source == u"browser")
        snapshot.source = Source::browser;
    else if (source == u"desktopApp")
        snapshot.source = Source::desktopApp;
    else
        throw JsonDecodeError(QStringLiteral("unknown source \"%1\"").arg(source), QStringLiteral("source"));
    snapshot.appName = json::requireString(object, QStringLiteral("appName"));
    snapshot.bundleID = json::optString(object, QStringLiteral("bundleID"));
    snapshot.headline = json::requireString(object, QStringLiteral("headline"));
    snapshot.stageNote = json::optString(object, QStringLiteral("stageNote"));
    snapshot.targetLabel = json::optString(object, QStringLiteral("targetLabel"));
    if (const auto image = json::optObject(object, QStringLiteral("image")))
        snapshot.image = json::within(QStringLiteral("image"), [&] { return ChatImageReference::fromJson(*image); });
    snapshot.cursorX = json::optDouble(object, QStringLiteral("cursorX"));
    snapshot.cursorY = json::optDouble(object, QStringLiteral("cursorY"));
    // An absent flag reads as false, the same as the member's default, so a record without the key
    // still loads.
    snapshot.cursorPulse = json::optBool(object, QStringLiteral("cursorPulse")).value_or(false);
    return snapshot;
}
