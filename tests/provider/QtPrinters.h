/*
 * Gives gtest PrintTo overloads for Qt strings and JSON, so a failed comparison shows text instead
 * of raw bytes; a test file has to include it before its assertions.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <ostream>

// Readable gtest output for Qt values.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QJsonObject& object, std::ostream* os)
{
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(const QJsonValue& value, std::ostream* os)
{
    // Strings are quoted, so the string "true" and the boolean true look different in a failure
    // message. The last branch separates null from undefined, which is what a missing key yields.
    if (value.isString())
        *os << '"' << value.toString().toStdString() << '"';
    else if (value.isObject())
        PrintTo(value.toObject(), os);
    else if (value.isArray())
        *os << QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    else if (value.isBool())
        *os << (value.toBool() ? "true" : "false");
    else if (value.isDouble())
        *os << value.toDouble();
    else
        *os << (value.isNull() ? "null" : "undefined");
}
