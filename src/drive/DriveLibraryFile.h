#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// One Drive file or folder as the `files` resource returns it.
struct DriveLibraryFile {
    struct Owner {
        std::optional<QString> displayName;
        bool operator==(const Owner&) const = default;
    };
    struct Export {
        QString mime;
        QString ext;
        bool operator==(const Export&) const = default;
    };

    QString id;
    QString name;
    QString mimeType;
    std::optional<QString> webViewLink;
    std::optional<QString> modifiedTime;
    std::optional<QString> size;
    std::optional<QList<Owner>> owners;

    // Throws JsonDecodeError when id, name or mimeType is missing or not text.
    static DriveLibraryFile fromJson(const QJsonObject& object);

    // The Office format a Google editor document is exported to.
    std::optional<Export> exportFormat() const;
    // The name a local copy is saved under.
    QString filename() const;
    // The owners' names joined with "、"; none when no name remains.
    std::optional<QString> ownerName() const;
    // The Drive page of the file on one of Google's web hosts, else the "open" address.
    std::optional<QUrl> webURL() const;

    bool isFolder() const { return mimeType == folderType(); }
    bool isGoogleNative() const { return mimeType.startsWith(QStringLiteral("application/vnd.google-apps.")); }
    static QString folderType() { return QStringLiteral("application/vnd.google-apps.folder"); }
    // Drive ids: letters, digits, "-" and "_".
    static bool isPlainId(const QString& id);

    bool operator==(const DriveLibraryFile&) const = default;
};

// One page of a file list.
struct DriveLibraryPage {
    QList<DriveLibraryFile> files;
    std::optional<QString> nextPageToken;

    static DriveLibraryPage fromJson(const QJsonObject& object);
};
