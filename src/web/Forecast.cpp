/*
 * Decodes the forecast service's JSON and condenses it into a short Chinese text. Small typed
 * readers check each value and throw ForecastDecodingError with the offending key, so fromJson()
 * yields either a complete object or an exception. Hourly and daily data stay as parallel lists
 * joined by index; their lengths are not compared when decoding, so summary() checks each index
 * itself. summary() then writes the current conditions, the rest of today by period and up to
 * seven days, and joins the lines within a byte budget. The city and condition tables are built on
 * first use and shared afterwards.
 */
#include "web/Forecast.h"

#include "base/Text.h"
#include "web/ForecastDecodingError.h"

#include <QJsonArray>
#include <QJsonValue>
#include <cmath>

#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

namespace {

[[noreturn]] void fail(const QString& key)
{
    throw ForecastDecodingError(QStringLiteral("天气数据格式无效：") + key);
}

// Only an absent key fails here. An explicit null passes and is judged by the reader that receives
// the value; numberOf(), for one, rejects it.
QJsonValue required(const QJsonObject& object, const QString& key)
{
    if (!object.contains(key))
        fail(key);
    return object.value(key);
}

double numberOf(const QJsonValue& value, const QString& key)
{
    if (!value.isDouble())
        fail(key);
    return value.toDouble();
}

// Absent and null both mean no value, but a wrong type is still an error: the string "25" throws.
std::optional<double> optionalNumber(const QJsonValue& value, const QString& key)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return numberOf(value, key);
}

std::optional<qint64> optionalInteger(const QJsonValue& value, const QString& key)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const double d = numberOf(value, key);
    // JSON numbers arrive as doubles, so 3.0 is taken as 3 while 3.5 fails. The bound lies just
    // below 2^53 (about 9.007e15), where doubles still hold each integer exactly, and keeps the
    // cast in range.
    if (std::floor(d) != d || std::abs(d) > 9.0e15)
        fail(key);
    return qint64(d);
}

QString textOf(const QJsonValue& value, const QString& key)
{
    if (!value.isString())
        fail(key);
    return value.toString();
}

QJsonObject object(const QJsonValue& value, const QString& key)
{
    if (!value.isObject())
        fail(key);
    return value.toObject();
}

QJsonArray array(const QJsonObject& parent, const QString& key)
{
    const QJsonValue value = required(parent, key);
    if (!value.isArray())
        fail(key);
    return value.toArray();
}

QStringList texts(const QJsonObject& parent, const QString& key)
{
    QStringList list;
    for (const QJsonValue& v : array(parent, key))
        list.append(textOf(v, key));
    return list;
}

// A null element keeps its slot as an empty optional. Dropping it would shift later values against
// the time list.
QList<std::optional<double>> numbers(const QJsonObject& parent, const QString& key)
{
    QList<std::optional<double>> list;
    for (const QJsonValue& v : array(parent, key))
        list.append(optionalNumber(v, key));
    return list;
}

QList<std::optional<qint64>> integers(const QJsonObject& parent, const QString& key)
{
    QList<std::optional<qint64>> list;
    for (const QJsonValue& v : array(parent, key))
        list.append(optionalInteger(v, key));
    return list;
}

// A named part of the day covering the hours from up to, but not including, to.
struct Period {
    const char16_t* name;
    int from;
    int to;
};

}  // namespace

Place Place::fromJson(const QJsonObject& o)
{
    return Place{textOf(required(o, QStringLiteral("name")), QStringLiteral("name")),
                 numberOf(required(o, QStringLiteral("latitude")), QStringLiteral("latitude")),
                 numberOf(required(o, QStringLiteral("longitude")), QStringLiteral("longitude"))};
}

// Any failure inside a section aborts the whole decode. The current time and temperature are
// required, the other current values optional; in hourly and daily each array must exist, though
// numeric elements may be null.
Forecast Forecast::fromJson(const QJsonObject& o)
{
    Forecast f;
    const QJsonObject c = object(required(o, QStringLiteral("current")), QStringLiteral("current"));
    f.current.time = textOf(required(c, QStringLiteral("time")), QStringLiteral("time"));
    f.current.temperature = numberOf(required(c, QStringLiteral("temperature_2m")), QStringLiteral("temperature_2m"));
    // value() returns undefined for a missing key, which optionalNumber() turns into an empty
    // optional; going through required() would throw instead.
    f.current.apparentTemperature = optionalNumber(c.value(u"apparent_temperature"), QStringLiteral("apparent_temperature"));
    f.current.relativeHumidity = optionalNumber(c.value(u"relative_humidity_2m"), QStringLiteral("relative_humidity_2m"));
    f.current.precipitation = optionalNumber(c.value(u"precipitation"), QStringLiteral("precipitation"));
    f.current.windSpeed = optionalNumber(c.value(u"wind_speed_10m"), QStringLiteral("wind_speed_10m"));
    f.current.weatherCode = optionalInteger(c.value(u"weather_code"), QStringLiteral("weather_code"));

    const QJsonObject h = object(required(o, QStringLiteral("hourly")), QStringLiteral("hourly"));
    f.hourly.time = texts(h, QStringLiteral("time"));
    f.hourly.temperature = numbers(h, QStringLiteral("temperature_2m"));
    f.hourly.precipitationProbability = integers(h, QStringLiteral("precipitation_probability"));

    const QJsonObject d = object(required(o, QStringLiteral("daily")), QStringLiteral("daily"));
    f.daily.time = texts(d, QStringLiteral("time"));
    f.daily.minimum = numbers(d, QStringLiteral("temperature_2m_min"));
    f.daily.maximum = numbers(d, QStringLiteral("temperature_2m_max"));
    f.daily.weatherCode = integers(d, QStringLiteral("weather_code"));
    f.daily.precipitationProbability = integers(d, QStringLiteral("precipitation_probability_max"));
    return f;
}

QString Forecast::number(double value)
{
    // The fixed POSIX locale keeps "." as the decimal mark whatever the user's locale, and
    // grouping is off so 1013 does not become "1,013". With zero to one fraction digits, 25.04
    // gives "25" and 25.26 gives "25.3". The formatter is built once and reused.
    static const icu::number::LocalizedNumberFormatter formatter =
        icu::number::NumberFormatter::withLocale(icu::Locale("en_US_POSIX"))
            .precision(icu::number::Precision::minMaxFraction(0, 1))
            .grouping(UNUM_GROUPING_OFF);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted = formatter.formatDouble(value, status).toString(status);
    // The fallback always prints one decimal, so 25 would read "25.0" here.
    if (U_FAILURE(status))
        return QString::number(value, 'f', 1);
    // Both types are 16-bit UTF-16 units, so the cast is enough. QString copies the text before
    // formatted is destroyed.
    return QString(reinterpret_cast<const QChar*>(formatted.getBuffer()), formatted.length());
}

QString Forecast::sky(std::optional<qint64> code)
{
    if (code) {
        const auto found = conditions().constFind(*code);
        if (found != conditions().constEnd())
            return *found;
    }
    return QStringLiteral("天气状况未知");
}

QString Forecast::summary(const QString& place) const
{
    QStringList lines;
    QString head = text::graphemePrefix(place, 40) + u' ' + current.time + QStringLiteral(" 当地时间：") + sky(current.weatherCode) +
        u' ' + number(current.temperature) + QStringLiteral("°C");
    // Appends a labelled value to the head line, or nothing when the service sent none.
    auto add = [&head](const std::optional<double>& value, const QString& label, const QString& unit) {
        if (value)
            head += QStringLiteral("，") + label + number(*value) + unit;
    };
    add(current.apparentTemperature, QStringLiteral("体感"), QStringLiteral("°C"));
    add(current.relativeHumidity, QStringLiteral("湿度"), QStringLiteral("%"));
    add(current.precipitation, QStringLiteral("降水"), QStringLiteral("mm"));
    add(current.windSpeed, QStringLiteral("风速"), QStringLiteral("km/h"));
    lines.append(head);

    // The ranges touch without overlapping, so hour 17 counts as 傍晚 and not 下午. Hours 0 to 11
    // belong to no period and never appear.
    static const Period periods[] = {{u"下午", 12, 17}, {u"傍晚", 17, 20}, {u"夜间", 20, 24}};
    // Times have the form YYYY-MM-DDTHH:MM: the first 10 characters are the date, the first 13
    // reach through the hour.
    const QString today = current.time.left(10);
    const QString hourNow = current.time.left(13);
    for (const Period& period : periods) {
        QList<double> temperatures;
        std::optional<qint64> wettest;
        for (qsizetype i = 0; i < hourly.time.size(); ++i) {
            const QString& t = hourly.time[i];
            // Fixed-width, zero-padded times sort as text in time order. At 14:30 the entry for
            // 14:00 is kept, because only the hour is compared, and 13:00 is dropped.
            if (t.left(10) != today || t.left(13) < hourNow)
                continue;
            bool ok = false;
            const int hour = t.mid(11, 2).toInt(&ok, 10);
            // The length check is needed because toInt() would also accept a single digit from a
            // cut-off time.
            if (!ok || t.mid(11, 2).size() != 2 || hour < period.from || hour >= period.to)
                continue;
            // Either list may be shorter than the times; an hour not covered by both is left out.
            if (i >= hourly.temperature.size() || i >= hourly.precipitationProbability.size())
                continue;
            if (hourly.temperature[i])
                temperatures.append(*hourly.temperature[i]);
            // The first probability found starts the maximum, and hours without one leave it
            // unchanged. It is counted even if the hour has no temperature.
            if (const auto p = hourly.precipitationProbability[i])
                wettest = wettest ? std::max(*wettest, *p) : *p;
        }
        // A period already past has no entries left and gets no line: at 18:20 下午 is gone, while
        // 傍晚 still shows hours 18 and 19.
        if (temperatures.isEmpty())
            continue;
        // This is the first and last temperature in list order, not the range: 24, 27, 22 reads
        // "24→22".
        QString line = QString::fromUtf16(period.name) + u' ' + number(temperatures.first()) + QStringLiteral("→") +
            number(temperatures.last()) + QStringLiteral("°C");
        if (wettest)
            line += QStringLiteral("，降水概率最高") + QString::number(*wettest) + u'%';
        lines.append(line);
    }

    // The limit counts positions, so a skipped day is not replaced by an eighth one.
    for (qsizetype j = 0; j < daily.time.size() && j < 7; ++j) {
        if (j >= daily.weatherCode.size() || j >= daily.minimum.size() || j >= daily.maximum.size() ||
            j >= daily.precipitationProbability.size())
            continue;
        // A day needs both ends of its temperature range. A missing weather code only yields the
        // unknown-sky text, and a missing probability drops that part of the line.
        if (!daily.minimum[j] || !daily.maximum[j])
            continue;
        QString line = daily.time[j] + u' ' + sky(daily.weatherCode[j]) + u' ' + number(*daily.minimum[j]) +
            QStringLiteral("～") + number(*daily.maximum[j]) + QStringLiteral("°C");
        if (const auto p = daily.precipitationProbability[j])
            line += QStringLiteral("，降水") + QString::number(*p) + u'%';
        lines.append(line);
    }

    QString joined;
    qsizetype bytes = 0;
    for (const QString& line : lines) {
        const qsizetype size = text::utf8Size(line);
        // The extra 1 reserves the line break, even for the first line, which has none. With 880
        // bytes used, an 18-byte line makes 899 and fits; a 19-byte line makes 900 and is left
        // out. The loop goes on, so a shorter later line can still be added, and no line is ever
        // cut in the middle.
        if (bytes + size + 1 > kSummaryBytes)
            continue;
        if (!joined.isEmpty()) {
            joined += u'\n';
            ++bytes;
        }
        joined += line;
        bytes += size;
    }
    return joined;
}

const QHash<QString, Place>& Forecast::cities()
{
    // The initialiser runs once, on the first call, and later calls return the same map by
    // reference.
    static const QHash<QString, Place> table = [] {
        struct Row {
            const char16_t* chinese;
            const char* english;
            double latitude;
            double longitude;
        };
        static const Row rows[] = {
            {u"深圳", "Shenzhen", 22.5431, 114.0579},   {u"北京", "Beijing", 39.9042, 116.4074},
            {u"上海", "Shanghai", 31.2304, 121.4737},   {u"广州", "Guangzhou", 23.1291, 113.2644},
            {u"杭州", "Hangzhou", 30.2741, 120.1551},   {u"成都", "Chengdu", 30.5728, 104.0668},
            {u"重庆", "Chongqing", 29.563, 106.5516},   {u"武汉", "Wuhan", 30.5928, 114.3055},
            {u"西安", "Xi'an", 34.3416, 108.9398},      {u"南京", "Nanjing", 32.0603, 118.7969},
            {u"苏州", "Suzhou", 31.2989, 120.5853},     {u"天津", "Tianjin", 39.0842, 117.201},
            {u"长沙", "Changsha", 28.2282, 112.9388},   {u"郑州", "Zhengzhou", 34.7466, 113.6254},
            {u"青岛", "Qingdao", 36.0671, 120.3826},    {u"厦门", "Xiamen", 24.4798, 118.0894},
            {u"香港", "Hong Kong", 22.3193, 114.1694},  {u"澳门", "Macau", 22.1987, 113.5439},
            {u"台北", "Taipei", 25.033, 121.5654},      {u"东京", "Tokyo", 35.6762, 139.6503},
            {u"首尔", "Seoul", 37.5665, 126.978},       {u"新加坡", "Singapore", 1.3521, 103.8198},
            {u"伦敦", "London", 51.5074, -0.1278},      {u"巴黎", "Paris", 48.8566, 2.3522},
            {u"纽约", "New York", 40.7128, -74.006},    {u"旧金山", "San Francisco", 37.7749, -122.4194},
            {u"洛杉矶", "Los Angeles", 34.0522, -118.2437}, {u"柏林", "Berlin", 52.52, 13.405},
            {u"悉尼", "Sydney", -33.8688, 151.2093},    {u"多伦多", "Toronto", 43.6532, -79.3832},
            {u"曼谷", "Bangkok", 13.7563, 100.5018},    {u"迪拜", "Dubai", 25.2048, 55.2708},
            {u"昆明", "Kunming", 25.0389, 102.7183},    {u"大连", "Dalian", 38.914, 121.6147},
            {u"沈阳", "Shenyang", 41.8057, 123.4315},   {u"哈尔滨", "Harbin", 45.8038, 126.5349},
            {u"济南", "Jinan", 36.6512, 117.1201},      {u"福州", "Fuzhou", 26.0745, 119.2965},
            {u"合肥", "Hefei", 31.8206, 117.2272},      {u"宁波", "Ningbo", 29.8683, 121.544},
        };
        QHash<QString, Place> map;
        for (const Row& row : rows) {
            // Both keys lead to the same Place, whose name is the Chinese one even when it is
            // looked up in English.
            const Place place{QString::fromUtf16(row.chinese), row.latitude, row.longitude};
            map.insert(place.name, place);
            // Only case is normalised, so keys keep their spaces and apostrophes, as in "new york"
            // and "xi'an". A lookup must use the lower-case form.
            map.insert(QString::fromLatin1(row.english).toLower(), place);
        }
        return map;
    }();
    return table;
}

const QHash<qint64, QString>& Forecast::conditions()
{
    // The codes are not contiguous; one that falls in a gap, such as 4, is simply absent, and
    // sky() supplies the text for it.
    static const QHash<qint64, QString> table{
        {0, QStringLiteral("晴")},          {1, QStringLiteral("大部晴朗")},    {2, QStringLiteral("多云")},
        {3, QStringLiteral("阴")},          {45, QStringLiteral("雾")},         {48, QStringLiteral("雾凇")},
        {51, QStringLiteral("轻毛毛雨")},   {53, QStringLiteral("毛毛雨")},     {55, QStringLiteral("浓毛毛雨")},
        {56, QStringLiteral("轻冻毛毛雨")}, {57, QStringLiteral("浓冻毛毛雨")}, {61, QStringLiteral("小雨")},
        {63, QStringLiteral("中雨")},       {65, QStringLiteral("大雨")},       {66, QStringLiteral("轻冻雨")},
        {67, QStringLiteral("强冻雨")},     {71, QStringLiteral("小雪")},       {73, QStringLiteral("中雪")},
        {75, QStringLiteral("大雪")},       {77, QStringLiteral("米雪")},       {80, QStringLiteral("小阵雨")},
        {81, QStringLiteral("中阵雨")},     {82, QStringLiteral("强阵雨")},     {85, QStringLiteral("小阵雪")},
        {86, QStringLiteral("强阵雪")},     {95, QStringLiteral("雷阵雨")},     {96, QStringLiteral("雷阵雨伴小冰雹")},
        {97, QStringLiteral("强雷暴")},     {99, QStringLiteral("雷阵雨伴大冰雹")},
    };
    return table;
}
