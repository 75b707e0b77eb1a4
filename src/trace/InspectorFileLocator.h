#pragma once

#include "trace/InspectorFileItem.h"

#include <QHash>

// InspectorFileItem::make for the many steps of one turn: each recorded path
// is resolved once, and an item's id comes with it.
class InspectorFileLocator {
public:
    explicit InspectorFileLocator(const std::optional<QUrl>& directory);

    InspectorFileItem make(const OperationCodePreview& preview, std::optional<ChatOperation::State> state, bool live,
                           QString* id = nullptr);

private:
    struct Place {
        std::optional<QUrl> url;
        QString filePath;
        QString id;
    };
    const Place& place(const OperationCodePreview& preview, bool live);

    std::optional<QString> m_directory;  // a local folder's path
    QString m_folder;                    // the same, cleaned, with a trailing slash
    QHash<QString, Place> m_places[2];   // by recorded path; [1]: live without a recorded path
};
