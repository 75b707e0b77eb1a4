#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The configuration listing the app's git makes before a command, kept for
// the next command in the same place while every file it came from, or that
// git would read for it, is unchanged: the user's global files, the
// repository's config and worktree config, HEAD (which an onbranch include
// follows) and every include and includeIf target the listing names. Each is
// held by its identity (device, inode, size, modification and change times,
// or its absence), compared again at every use. A listing whose files changed
// while it was made, or too shortly before, is not kept.
namespace gitlisting {

// git config --list with each entry's scope and origin.
QStringList arguments();

// Where a listing is made: whether confined, where git runs, what it shows, and the repository found.
struct Place {
    bool confined = false;
    QString directory;
    QString project;
    QString top;
    QString gitDir;
    QString commonDir;
    // What the environment adds to an unconfined git's configuration (see configurationVariables).
    QString variables;

    bool operator==(const Place&) const = default;
};

// The variables of the app's own environment that add to an unconfined git's configuration, with their values.
QString configurationVariables();

// A file git reads for its configuration as it stood: absent, or its identity.
struct FileState {
    QString path;
    bool present = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;  // ns
    qint64 changed = 0;   // ns

    bool operator==(const FileState&) const = default;
    static FileState of(const QString& path);
};

// The files git reads in place whatever the listing says.
QStringList fixedFiles(const Place& place);

// A listing's output parsed: the scope and entry of each, as gitcommand::repositoryOptions reads them,
// and the files its include and includeIf entries name; placed is false when one of them cannot be
// placed ("~user/", or relative outside a file), so the listing is not kept. nullopt when it is not whole.
struct Parsed {
    QString entries;
    QStringList included;
    bool placed = true;
    // The files the entries came from (absolute), as git named them.
    QStringList origins;
};
std::optional<Parsed> parse(const QString& output, const QString& directory, const QString& home);

// The kept listing for place when every file it came from is as it was, checked now.
std::optional<Parsed> reused(const Place& place);

// Keeps entries for place unless not placed: before holds the fixed files as they stood before the listing began
// (startedNs on the real-time clock); they are taken again with the included ones now, and kept
// only if none changed and none was changed less than a second before the listing began.
void keep(const Place& place, const Parsed& parsed, const QList<FileState>& before, qint64 startedNs);

// Every kept listing dropped.
void clear();

// How many listings keep() was given in this process: the listings made.
qint64 made();

// The real-time clock in ns, as file times are given.
qint64 now();

}  // namespace gitlisting
