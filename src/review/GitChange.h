#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <optional>

// One changed file as git's short status lists it.
struct GitChange {
    // Relative to the repository's top level, as git prints it with -z, held as rawname keeps a name: a name
    // that is not UTF-8 keeps its bytes, so every listed file has its own path and git is given that file.
    QString path;
    // Status letters of the index (staged) and the working tree; a space: no change.
    QChar index = QLatin1Char(' ');
    QChar working = QLatin1Char(' ');

    // One NUL-free record of `status --porcelain=v1 -z`: "XY path".
    static std::optional<GitChange> parse(QByteArrayView record);

    bool isUntracked() const { return index == u'?' && working == u'?'; }
    const QString& id() const { return path; }
    bool operator==(const GitChange&) const = default;
};
