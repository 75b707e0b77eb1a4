#include "web/Forecast.h"
#include "base/Text.h"
#include "WebTestSupport.h"

#include <QJsonDocument>

namespace {

// Each hour's temperature equals the hour, so a range such as 14→16 shows which hours went into
// it. Only 15:00 has a chance of rain, 40.
Forecast at(const QString& time)
{
    Forecast f;
    f.current.time = time;
    f.current.temperature = 10;
    for (int hour = 0; hour < 24; ++hour) {
        f.hourly.time.append(QStringLiteral("2026-12-19T%1:00").arg(hour, 2, 10, QLatin1Char('0')));
        f.hourly.temperature.append(double(hour));
        f.hourly.precipitationProbability.append(hour == 15 ? std::optional<qint64>(40) : std::nullopt);
    }
    // An hour of the next day with values that stand out. Were hours picked by the clock time
    // alone, 13:00 would put 99 into today's afternoon.
    f.hourly.time.append(QStringLiteral("2026-12-20T13:00"));
    f.hourly.temperature.append(99.0);
    f.hourly.precipitationProbability.append(99);
    return f;
}

QStringList lines(const QString& text)
{
    return text.split(u'\n');
}

TEST(ForecastSummary, CurrentLineShowsWhatIsPresent)
{
    Forecast bare;
    bare.current.time = QStringLiteral("2026-12-19T09:00");
    bare.current.temperature = 25.0;
    // Without a weather code the text says the weather is unknown, and the other absent values
    // leave no trace.
    EXPECT_EQ(bare.summary(QStringLiteral("深圳")), QStringLiteral("深圳 2026-12-19T09:00 当地时间：天气状况未知 25°C"));

    Forecast full = bare;
    full.current.apparentTemperature = -3.5;
    full.current.relativeHumidity = 81;
    full.current.precipitation = 0.25;
    full.current.windSpeed = 12.34;
    full.current.weatherCode = 61;
    // The 50-character place name is cut to 40. The numbers keep one decimal at most: 0.25 becomes
    // 0.2 and 12.34 becomes 12.3.
    EXPECT_EQ(full.summary(QString(50, u'长')),
              QString(40, u'长') + QStringLiteral(" 2026-12-19T09:00 当地时间：小雨 25°C，体感-3.5°C，湿度81%，降水0.2mm，风速12.3km/h"));
}

TEST(ForecastSummary, DayPeriodsCoverTheRestOfToday)
{
    // At 14:30 the hour under way still counts, so the afternoon is 14 to 16 and not 15 to 16. The
    // 40% at 15:00 belongs to that line alone.
    const QStringList afternoon = lines(at(QStringLiteral("2026-12-19T14:30")).summary(QStringLiteral("X")));
    ASSERT_EQ(afternoon.size(), 4);
    EXPECT_EQ(afternoon[1], QStringLiteral("下午 14→16°C，降水概率最高40%"));
    EXPECT_EQ(afternoon[2], QStringLiteral("傍晚 17→19°C"));
    EXPECT_EQ(afternoon[3], QStringLiteral("夜间 20→23°C"));

    // Periods that are over vanish, and the current one starts at the present hour: 21→23, not
    // 20→23.
    const QStringList night = lines(at(QStringLiteral("2026-12-19T21:00")).summary(QStringLiteral("X")));
    ASSERT_EQ(night.size(), 2);
    EXPECT_EQ(night[1], QStringLiteral("夜间 21→23°C"));

    Forecast nulls = at(QStringLiteral("2026-12-19T12:00"));
    // Hours 12 to 16 are the whole afternoon, so no temperature is left for its line.
    for (int hour = 12; hour < 17; ++hour)
        nulls.hourly.temperature[hour] = std::nullopt;
    EXPECT_FALSE(nulls.summary(QStringLiteral("X")).contains(QStringLiteral("下午")));
}

TEST(ForecastSummary, DailyLinesNeedBothTemperatures)
{
    Forecast f;
    f.current.time = QStringLiteral("2026-12-19T23:00");
    f.daily.time = {QStringLiteral("2026-12-19"), QStringLiteral("2026-12-20"), QStringLiteral("2026-12-21")};
    f.daily.minimum = {1.0, std::nullopt, -2.0};
    f.daily.maximum = {5.0, 6.0, 3.0};
    f.daily.weatherCode = {0, 2, std::nullopt};
    f.daily.precipitationProbability = {std::nullopt, 10, 70};
    // There are no hourly values, so three lines mean the current one and two days. The 20th has
    // no minimum and is dropped, while the 21st lacks only its weather code and stays.
    const QStringList text = lines(f.summary(QStringLiteral("X")));
    ASSERT_EQ(text.size(), 3);
    EXPECT_EQ(text[1], QStringLiteral("2026-12-19 晴 1～5°C"));
    EXPECT_EQ(text[2], QStringLiteral("2026-12-21 天气状况未知 -2～3°C，降水70%"));
}

TEST(ForecastSummary, StaysWithin899BytesAndSkipsOnlyLinesThatDoNotFit)
{
    Forecast f = at(QStringLiteral("2026-12-19T12:00"));
    for (int day = 0; day < 7; ++day) {
        // Day 3 alone takes 10 + 300 × 3 = 910 bytes in UTF-8, though only 310 characters, so it
        // can never fit into 899. Day 4 must still appear: a line that is too long is passed over
        // and does not end the list.
        f.daily.time.append(day == 3 ? QStringLiteral("2026-12-2%1").arg(day) + QString(300, u'长')
                                     : QStringLiteral("2026-12-2%1").arg(day));
        f.daily.minimum.append(-10.0);
        f.daily.maximum.append(10.0);
        f.daily.weatherCode.append(99);
        f.daily.precipitationProbability.append(100);
    }
    const QString summary = f.summary(QString(40, u'长'));
    EXPECT_LE(text::utf8Size(summary), 899);
    EXPECT_FALSE(summary.contains(QStringLiteral("2026-12-23")));
    EXPECT_TRUE(summary.contains(QStringLiteral("2026-12-24")));
}

TEST(ForecastNumber, RoundsToATenthWithoutTrailingZero)
{
    // 25.25 is an exact tie in binary and goes to 25.2. 39.96 rounds up to 40.0 and loses the
    // zero, and 0.04 becomes a plain 0.
    const std::pair<double, const char*> rows[] = {{25.0, "25"}, {25.25, "25.2"}, {-3.5, "-3.5"}, {0.04, "0"},
                                                   {12345.67, "12345.7"}, {39.96, "40"}};
    for (const auto& [value, text] : rows)
        EXPECT_EQ(Forecast::number(value), QString::fromLatin1(text)) << value;
}

TEST(ForecastDecoding, RequiresItsKeys)
{
    EXPECT_FALSE(thrownBy([] { Forecast::fromJson(QJsonObject{}); }).isEmpty());
    EXPECT_FALSE(thrownBy([] {
                     Forecast::fromJson(QJsonDocument::fromJson(R"({"current":{"time":"t","temperature_2m":"warm"},"hourly":{},"daily":{}})")
                                            .object());
                 }).isEmpty());
    // A JSON null is accepted for the weather code and for an hourly temperature. In the list it
    // keeps its place as an empty entry, so the values stay in step with their times.
    const Forecast f = Forecast::fromJson(QJsonDocument::fromJson(
        R"({"current":{"time":"2026-12-19T10:00","temperature_2m":3,"weather_code":null},
            "hourly":{"time":["2026-12-19T10:00"],"temperature_2m":[null],"precipitation_probability":[5]},
            "daily":{"time":[],"temperature_2m_min":[],"temperature_2m_max":[],"weather_code":[],"precipitation_probability_max":[]}})")
                                              .object());
    EXPECT_EQ(f.current.weatherCode, std::nullopt);
    EXPECT_EQ(f.hourly.temperature, (QList<std::optional<double>>{std::nullopt}));
}

}  // namespace
