#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

// One changed file as git's short status lists it.
struct GitChange {
    // Relative to the repository's top level, as git prints it with -z.
    QString path;
    // Status letters of the index (staged) and the working tree; a space: no change.
    QChar index = QLatin1Char(' ');
    QChar working = QLatin1Char(' ');

    // One NUL-free record of `status --porcelain=v1 -z`: "XY path".
    static std::optional<GitChange> parse(QStringView record);

    bool isUntracked() const { return index == u'?' && working == u'?'; }
    const QString& id() const { return path; }
    bool operator==(const GitChange&) const = default;
};
