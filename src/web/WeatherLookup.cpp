/*
 * Answers a weather question for a named place. weather trims the text, refuses words that mean
 * wherever the user is, and takes the coordinates from Forecast's city table or, for a name not in
 * it, from the geocoding service. The coordinates then go to the forecast service, and Forecast
 * turns its answer into a summary under the place's name. Both answers pass through decodedObject,
 * so broken JSON ends as ForecastDecodingError, while an unnamed or unknown place ends as
 * WorkspaceError.
 */
#include "web/FastWebLookup.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "web/Forecast.h"
#include "web/ForecastDecodingError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace {

// Entries must be lower case, because weather looks up the lower-cased text: GPS is found as gps.
// The whole text has to match, so a longer name that contains one of these words is not refused.
const QSet<QString>& placeWords()
{
    static const QSet<QString> words{
        QStringLiteral("auto"),     QStringLiteral("ip"),       QStringLiteral("here"),         QStringLiteral("local"),
        QStringLiteral("current location"), QStringLiteral("my location"), QStringLiteral("当前位置"), QStringLiteral("当前城市"),
        QStringLiteral("当地"),     QStringLiteral("本地"),     QStringLiteral("这里"),         QStringLiteral("我这里"),
        QStringLiteral("我所在的城市"), QStringLiteral("自动定位"), QStringLiteral("附近"),      QStringLiteral("所在城市"),
        QStringLiteral("定位"),     QStringLiteral("自动"),     QStringLiteral("我的位置"),     QStringLiteral("当前地区"),
        QStringLiteral("我这边"),   QStringLiteral("本市"),     QStringLiteral("按ip定位"),     QStringLiteral("ip定位"),
        QStringLiteral("current"),  QStringLiteral("near me"),  QStringLiteral("gps"),          QStringLiteral("geolocation"),
    };
    return words;
}

// 北京市 becomes 北京, and Beijing becomes beijing. isCity and weather both use this key; with
// different keys a name could count as a city in one and go to geocoding in the other.
QString cityKey(const QString& trimmed)
{
    if (trimmed.endsWith(u'市'))
        return trimmed.chopped(1);
    return trimmed.toLower();
}

QJsonObject decodedObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw ForecastDecodingError(QStringLiteral("天气数据格式无效：") + error.errorString());
    // Valid JSON can have an array at the top, which object() would silently turn into an empty
    // object.
    if (!document.isObject())
        throw ForecastDecodingError(QStringLiteral("天气数据格式无效。"));
    return document.object();
}

QString coordinate(double value)
{
    // Gives the shortest digits that read back as the same double, so 39.9 is sent as 39.9. The
    // decimal sign is a point whatever the user's locale.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

bool FastWebLookup::isCity(const QString& name)
{
    const QString trimmed = text::trimmed(name);
    return !trimmed.isEmpty() && Forecast::cities().contains(cityKey(trimmed));
}

QCoro::Task<QString> FastWebLookup::weather(QString location, qint64 days, CancellationToken cancellation) const
{
    const QString trimmed = text::trimmed(location);
    if (trimmed.isEmpty() || placeWords().contains(trimmed.toLower()))
        throw WorkspaceError(QStringLiteral("请先询问用户所在城市或要查询的地区。"));
    Place place;
    const auto known = Forecast::cities().constFind(cityKey(trimmed));
    if (known != Forecast::cities().constEnd()) {
        place = *known;
    } else {
        const QByteArray answer = co_await service(m_endpoints.geocoding, QStringLiteral("/v1/search"),
                                                   {{QStringLiteral("name"), trimmed},
                                                    {QStringLiteral("count"), QStringLiteral("1")},
                                                    {QStringLiteral("language"), QStringLiteral("zh")},
                                                    {QStringLiteral("format"), QStringLiteral("json")}},
                                                   cancellation);
        const QJsonObject places = decodedObject(answer);
        const QJsonValue results = places.value(u"results");
        // Absent or null results mean no match: toArray gives an empty list, and the user is asked
        // to check the name. Another non-array value is a format failure.
        if (!results.isUndefined() && !results.isNull() && !results.isArray())
            throw ForecastDecodingError(QStringLiteral("天气数据格式无效：results"));
        const QJsonArray list = results.toArray();
        QList<Place> decoded;
        for (const QJsonValue& value : list) {
            if (!value.isObject())
                throw ForecastDecodingError(QStringLiteral("天气数据格式无效：results"));
            decoded.append(Place::fromJson(value.toObject()));
        }
        if (decoded.isEmpty())
            throw WorkspaceError(QStringLiteral("未找到该地区，请确认城市名。"));
        place = decoded.first();
    }
    // Values outside the range move to the nearest end: 0 asks for 1 day and 30 for 7.
    const qint64 count = std::clamp<qint64>(days, 1, 7);
    const QByteArray answer = co_await service(
        m_endpoints.forecast, QStringLiteral("/v1/forecast"),
        {{QStringLiteral("latitude"), coordinate(place.latitude)},
         {QStringLiteral("longitude"), coordinate(place.longitude)},
         {QStringLiteral("timezone"), QStringLiteral("auto")},
         {QStringLiteral("forecast_days"), QString::number(count)},
         {QStringLiteral("current"),
          QStringLiteral("temperature_2m,apparent_temperature,relative_humidity_2m,precipitation,weather_code,wind_speed_10m")},
         {QStringLiteral("hourly"), QStringLiteral("temperature_2m,precipitation_probability")},
         {QStringLiteral("daily"),
          QStringLiteral("temperature_2m_max,temperature_2m_min,weather_code,precipitation_probability_max")}},
        cancellation);
    co_return Forecast::fromJson(decodedObject(answer)).summary(place.name);
}
