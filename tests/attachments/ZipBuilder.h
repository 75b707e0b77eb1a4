#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Builds ZIP packages for reader tests, with sizes that may lie.
struct ZipEntry {
    QString name;
    QByteArray data;
    bool deflate = true;
    std::optional<quint32> declaredSize;  // default: data's size
};

QByteArray buildZip(const QList<ZipEntry>& entries);
QByteArray rawDeflate(const QByteArray& data);
