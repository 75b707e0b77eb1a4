#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// A URL as the history stores it: the absolute string exactly as it was
// written, so a load and save gives the same text back (QUrl would normalise
// percent-escapes and case). Local files and folders are file-scheme URLs.
class StoredUrl {
public:
    StoredUrl() = default;

    // Nothing when text is not a valid URL.
    static std::optional<StoredUrl> parse(const QString& text);
    // file:///absolute/path, percent-encoded; a folder ends with "/".
    static StoredUrl fromLocalPath(const QString& path, bool folder = false);

    const QString& text() const { return m_text; }
    QUrl url() const { return QUrl(m_text, QUrl::StrictMode); }
    bool isLocalFile() const;
    // The local path without a trailing "/" (except for the root); empty for other schemes.
    QString localPath() const;

    bool operator==(const StoredUrl&) const = default;

private:
    explicit StoredUrl(QString text) : m_text(std::move(text)) {}
    QString m_text;
};
