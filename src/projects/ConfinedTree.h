#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The names of base/SensitivePath inside the working folders of a confined
// run (".git" at any depth, ".env*", ".ssh", ".npmrc", keys ...): found
// before the run, so the confinement can cover them, and looked for again
// after it, so what the run made there is taken away. Links are never
// followed; nothing below a sensitive entry is looked at.
class ConfinedTree {
public:
    struct Entry {
        enum class Kind { folder, link, other };
        QString path;
        Kind kind = Kind::other;
        QString linkTarget;  // what a link names, as written
        bool operator==(const Entry&) const = default;
    };

    // The entries below folders (canonical), or nullopt when more than limit
    // entries would have to be looked at, or a folder cannot be read.
    static std::optional<ConfinedTree> scan(const QStringList& folders, qsizetype limit);

    const QList<Entry>& entries() const { return m_entries; }

    // After the run: removes every sensitive entry below folders that this
    // scan did not find, and puts back each link it found that the run
    // replaced or removed. Returns the paths so undone, sorted.
    QStringList undoChanges(const QStringList& folders) const;

private:
    QList<Entry> m_entries;
};
