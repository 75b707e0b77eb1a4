#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// A cited place in a project file: a project-relative path, optionally a line
// (from 1) and that line's text. Stored inside reviewer verdicts.
struct CodeSelectionAnchor {
    QString path;
    std::optional<qint64> line;
    std::optional<QString> text;

    // "src/main.c:42", or the path alone without a line.
    QString reference() const;

    // "path" always, "line" and "text" only when present.
    QJsonObject toJson() const;
    // Throws JsonDecodeError without a string "path"; other keys are ignored.
    static CodeSelectionAnchor fromJson(const QJsonValue& value);

    bool operator==(const CodeSelectionAnchor&) const = default;
};
