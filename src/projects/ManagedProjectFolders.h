#pragma once

#include "base/StoredUrl.h"
#include "projects/process/DirectoryHandle.h"

#include <QString>
#include <sys/stat.h>

// Folders the app creates for projects without folders of their own, directly
// inside the managed projects root, reached through descriptors without
// following links.
class ManagedProjectFolders {
public:
    // A created folder and what identifies it for taking it back.
    class Reservation {
    public:
        Reservation(StoredUrl url, DirectoryHandle parent, struct stat identity)
            : m_url(std::move(url)), m_parent(std::move(parent)), m_identity(identity) {}
        Reservation(Reservation&&) noexcept = default;
        Reservation& operator=(Reservation&&) noexcept = default;

        const StoredUrl& url() const { return m_url; }
        // Removes the folder when it is still the created one and empty; every failure is ignored.
        void rollbackIfEmpty() const;

    private:
        StoredUrl m_url;
        DirectoryHandle m_parent;
        struct stat m_identity;
    };

    explicit ManagedProjectFolders(QString root) : m_root(std::move(root)) {}

    const QString& root() const { return m_root; }
    // The folder a new managed project of this name would get now; nothing is created.
    StoredUrl suggested(const QString& name) const;
    // An existing directory directly inside the root (not a link).
    bool isPresent(const StoredUrl& folder) const;
    // Creates the root (0700) when missing and a new folder for name (0700),
    // with "-2", "-3", … when taken. Throws WorkspaceError "无法使用项目目录「…」。…".
    Reservation reserve(const QString& name) const;

    // The folder name for a project name.
    static QString safeName(const QString& name);

private:
    DirectoryHandle openRoot(bool create) const;
    StoredUrl folderUrl(const QString& name) const;

    QString m_root;
};
