#pragma once

#include <QList>
#include <QString>
#include <optional>

// A release version of the form major.minor.patch, written canonically.
struct AppVersion {
    QString text;
    QList<qint64> parts;

    // None unless text is exactly three non-negative decimal numbers without
    // leading zeros, signs or spaces, joined by ".".
    static std::optional<AppVersion> parse(const QString& text);

    bool operator==(const AppVersion&) const = default;
    // Ordered by the numbers, major first.
    bool isOlderThan(const AppVersion& other) const { return parts < other.parts; }
};

// One published release as the update feed describes it.
struct AppRelease {
    AppVersion version;
    QString notes;  // one line, at most 300 characters

    // Throws std::runtime_error for a body that is not a JSON object with a
    // string "version" in the AppVersion form; "notes" may be missing.
    static AppRelease fromFeed(const QByteArray& body);
    // White space, line breaks and control characters become single spaces;
    // the first 300 characters are kept.
    static QString normalizedNotes(const QString& notes);

    bool operator==(const AppRelease&) const = default;
};
