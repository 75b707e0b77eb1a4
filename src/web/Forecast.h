#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One geocoded place.
struct Place {
    QString name;
    double latitude = 0;
    double longitude = 0;

    // Throws ForecastDecodingError when a key is missing or of another type.
    static Place fromJson(const QJsonObject& object);
};

// The forecast service's answer: current conditions, hourly and daily
// forecast in the place's own time zone. Only decoded, never encoded.
struct Forecast {
    struct Current {
        QString time;  // YYYY-MM-DDTHH:MM, local
        double temperature = 0;
        std::optional<double> apparentTemperature;
        std::optional<double> relativeHumidity;
        std::optional<double> precipitation;
        std::optional<double> windSpeed;
        std::optional<qint64> weatherCode;
    };
    struct Hourly {
        QStringList time;
        QList<std::optional<double>> temperature;
        QList<std::optional<qint64>> precipitationProbability;
    };
    struct Daily {
        QStringList time;
        QList<std::optional<double>> minimum;
        QList<std::optional<double>> maximum;
        QList<std::optional<qint64>> weatherCode;
        QList<std::optional<qint64>> precipitationProbability;
    };

    Current current;
    Hourly hourly;
    Daily daily;

    static constexpr qsizetype kSummaryBytes = 899;

    // Throws ForecastDecodingError when a required key is missing or of another type.
    static Forecast fromJson(const QJsonObject& object);

    // The Chinese summary for the model, at most 899 UTF-8 bytes.
    QString summary(const QString& place) const;

    // A value to the nearest tenth, a trailing zero dropped ("25", "25.3", "-3.5").
    static QString number(double value);
    // The conditions of a WMO code; "天气状况未知" for none or an unknown code.
    static QString sky(std::optional<qint64> code);

    // The 40 built-in cities under their Chinese names and lower-cased English names.
    static const QHash<QString, Place>& cities();
    static const QHash<qint64, QString>& conditions();
};
