#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include "confined/FileIdentity.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

// What a confined run's working folders hold when it starts: the entries
// under the names of base/SensitivePath (".git" at any depth, ".env*",
// ".ssh", ".npmrc", keys ...), which the confinement covers, and the device
// and inode of every other folder, which the layer's application checks
// against, so nothing is put where a folder was swapped meanwhile, and the
// identity of every other entry, so what the user changed meanwhile is kept.
// Links are never followed; nothing below a sensitive entry is looked at but
// the HEAD of a ".git" folder.
class ConfinedTree {
public:
    struct Entry {
        enum class Kind { folder, link, other };
        QString path;
        Kind kind = Kind::other;
        bool operator==(const Entry&) const = default;
    };
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

    // Folders deeper than this below a working folder, or with a path this
    // long, are not vouched for: a scan fails there, and a layer puts none.
    static constexpr int kMaxDepth = 256;
    static constexpr qsizetype kMaxPathBytes = 3800;

    // The entries below folders (canonical), or nullopt when more than limit
    // entries would have to be looked at, a folder is too deep or cannot be
    // read, or a sensitive entry's name cannot be written as text.
    static std::optional<ConfinedTree> scan(const QStringList& folders, qsizetype limit);
    // The same, telling seen each folder walked (open as fd, on any of the walk's threads) before it is read.
    using FolderSeen = std::function<void(int fd, const QByteArray& path)>;
    static std::optional<ConfinedTree> scan(const QStringList& folders, qsizetype limit, const FolderSeen& seen);

    const QList<Entry>& entries() const { return m_entries; }

    // The folder at path (bytes, absolute) when the scan saw it; nullopt when it did not.
    std::optional<Identity> folder(const QByteArray& path) const;
    // Whether path (bytes, absolute) is a sensitive entry or a folder holding one.
    bool holdsSensitive(const QByteArray& path) const;
    // The entry at path (bytes, absolute) that is no folder, when the scan saw it.
    std::optional<FileIdentity> file(const QByteArray& path) const;
    // The HEAD of each ".git" folder seen (bytes, absolute path of the folder), as it read.
    const QHash<QByteArray, QByteArray>& heads() const { return m_heads; }

    // The entries below the folder name of the folder open as parent, called path (depth levels below a working
    // folder), as scan finds them: for a folder made since a scan.
    static std::optional<ConfinedTree> scanFolder(int parent, const QByteArray& name, const QByteArray& path, int depth, qsizetype limit,
                                                  const FolderSeen& seen);
    // Takes in what a scanFolder found.
    void merge(const ConfinedTree& below);

    // The entries looked at, as counted against the limit.
    qsizetype count() const { return m_count; }

    // Tests: each folder seen and each entry that is no folder nor sensitive, by path.
    const QHash<QByteArray, Identity>& folders() const { return m_folders; }
    QHash<QByteArray, FileIdentity> files() const;

    struct Found;

private:
    friend class KeptTree;
    static ConfinedTree joined(std::vector<Found>&& found, qsizetype count);
    // Takes in what lies at path (called name) now, no folder but under a sensitive name, or that nothing
    // does (null); keeps the count. False for a sensitive name that text cannot carry.
    bool update(const QByteArray& path, const QByteArray& name, const struct stat* present);
    // Reads each HEAD again.
    void readHeads();
    // Paths (bytes, absolute), each standing for itself and everything below it.
    struct Places {
        QSet<QByteArray> paths;
        qsizetype shortest = 0;
        void insert(const QByteArray& path);
        bool hold(const QByteArray& path) const;
    };
    // Forgets every entry at or below places; keeps the count.
    void drop(const Places& places);

    QList<Entry> m_entries;
    qsizetype m_count = 0;
    QList<QByteArray> m_sensitive;
    QHash<QByteArray, Identity> m_folders;
    QList<QHash<QByteArray, FileIdentity>> m_files;  // one part per walker of the scan
    QHash<QByteArray, QByteArray> m_heads;
};
