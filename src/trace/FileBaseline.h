#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The state of a file before a run's first write to it, so the code preview
// of every later write in the run compares against the state before the run.
struct FileBaseline {
    enum class Kind { existing, oversized, created };

    static constexpr qsizetype maxTextBytes = 262144;

    Kind kind = Kind::created;
    QString text;                   // existing: the whole earlier text
    QList<QByteArray> lineDigests;  // oversized: per-line SHA-256 digests

    // No earlier content gives created; a text of at most maxTextBytes of
    // UTF-8 gives existing; a longer one only its line digests.
    static FileBaseline from(const std::optional<QString>& previous);

    bool operator==(const FileBaseline&) const = default;
};
