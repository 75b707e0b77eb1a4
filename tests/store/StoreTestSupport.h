/*
 * Small helpers for store tests: reading files and fixtures, turning bytes into JSON objects and
 * back, and describing where two byte strings part.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <string>

namespace storetest {

// A file that can't be opened gives the same empty array as an empty file, so a wrong path shows
// up only in later checks.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray fixture(const QString& name)
{
    return readFile(QStringLiteral(TAMSEL_TEST_DATA "/") + name);
}

// Bytes that are no JSON, or whose root is no object, give an empty object.
inline QJsonObject objectOf(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

inline QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Where two byte strings first differ, with some context, for failure messages.
inline std::string firstDifference(const QByteArray& a, const QByteArray& b)
{
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a.at(at) == b.at(at))
        ++at;
    if (at == a.size() && at == b.size())
        return "equal";
    const qsizetype from = qMax<qsizetype>(0, at - 40);
    return "at " + std::to_string(at) + ":\n  " + a.mid(from, 100).toStdString() + "\n  " + b.mid(from, 100).toStdString();
}

}  // namespace storetest
