#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

// The bubblewrap arguments of every confined command: new user, PID,
// network, IPC, UTS and cgroup namespaces, no capabilities, its own session,
// gone with its parent, a private /proc and a minimal /dev. The drafts'
// verification and the scoped mode's card-less commands both build on it.
namespace commandsandbox {

// "/usr/bin/bwrap" unless set otherwise (tests put a stand-in there).
QString executable();
void setExecutable(QString path);

// The namespaces, then /usr, /bin, /sbin, the library folders and /etc
// read-only with etcSecrets() covered, a private /proc and a minimal /dev.
QStringList systemArguments();

// The arguments of a run that only tests whether the namespaces can be made here.
QStringList probeArguments();

// Inside a scoped confinement HOME and TMPDIR point here: a private, empty /tmp.
inline constexpr auto kScratch = "/tmp";

// What a card-less command of the scoped mode sees. All paths canonical.
struct ScopedView {
    // Folders bound read-write.
    QStringList writable;
    // The working folders, each seen through an overlay whose writes go to
    // upper (work is the overlay's own scratch, on upper's file system).
    struct Overlay {
        QString folder;
        QString upper;
        QString work;
    };
    QList<Overlay> overlays;
    // Folders outside the system's own ones that hold the toolchain, read-only.
    QStringList toolchains;
    // Entries inside the working folders shown empty and read-only: folders
    // over emptyFolder, anything else over emptyFile.
    QStringList hiddenFolders;
    QStringList hiddenFiles;
    // Folders of a toolchain seen through a read-only overlay whose top layer,
    // mask, holds an empty file in the place of each file covered there: one
    // mount where each file would take a bind (platform/CoverMasks).
    struct Mask {
        QString folder;
        QString mask;
    };
    QList<Mask> masks;
    // Entries inside or beside the working folders shown as they are, read-only.
    QStringList readOnly;
    QString emptyFolder;
    QString emptyFile;
    QString cwd;
};

// The system folders of systemArguments(), /sys, the toolchains read-only, an
// empty /tmp, the writable folders and the overlays (a parent before its child), then the
// masks, hidden and read-only entries over them (outer before inner), the root made read-only, then
// program with its arguments in cwd. Nothing else of the file system exists
// inside: no homes, /run, /var, /mnt, /media, /srv or /opt but the toolchains
// named.
QStringList scopedArguments(const ScopedView& view, const QString& program, const QStringList& arguments);

// What a confined command is shown of the toolchains on a PATH.
struct Toolchains {
    // Folders shown read-only: an entry below /opt as its /opt/x, any other
    // as itself, with the folders its shims need (rustup's toolchains, nvm's
    // version, pyenv's root).
    QStringList folders;
    // The credentials of the folders shown at any depth (a pyenv clone's
    // .git, a virtual environment's pip.conf, a package's .npmrc, a private
    // key: platform/ToolchainCredentials), to be covered.
    QStringList coveredFolders;
    QStringList coveredFiles;
    // The PATH entries left out, each with why (not those that do not exist).
    QList<std::pair<QString, QString>> leftOut;
    // Where the shown shims find their toolchains (RUSTUP_HOME, PYENV_ROOT).
    QMap<QString, QString> environment;
};

// The private folders no PATH entry is shown from: /tmp, /var/tmp, /run, /var/run, /proc, /dev.
const QStringList& privateFolders();

// The homes of the machine's people: /root, /home and the home of every
// account of uid 0 or 1000 and up (but nobody's) that exists.
QStringList homes();

// What no PATH entry may show.
struct Withheld {
    QString home;                 // the user's own home (canonical)
    QStringList homes;            // every home, none shown whole nor from a folder holding it
    QStringList privateFolders;   // neither shown nor held
    QStringList workingFolders;   // never held: each is seen through its layer only
    QString appState;             // the app's state, neither shown nor held
    QStringList projects;         // every bound project (canonical); those outside the working folders never held
};

// The machine's homes and private folders beside the user's home, the run's working folders, the app's state and
// the bound projects.
Withheld withheld(const QString& home, const QStringList& workingFolders, const QString& appState, const QStringList& projects);

// The toolchains of path. Entries in the system folders already shown are
// skipped; relative or missing entries, the root, those in or holding a
// private folder, a home or one holding a home, the user's own script
// folders (~/bin, ~/.local/bin), those holding a working folder or another
// project, in or holding the app's state, and those in a sensitive folder
// are left out, and so is a folder too large to look through for its
// credentials. Off the main thread: the first look at a large toolchain
// reads all of it.
// A folder shown for an entry (its /opt/x, a shim's root) obeys the same
// rules, else only the entry itself is shown.
Toolchains toolchains(const QString& path, const Withheld& withheld);

// Names inside a toolchain shown that hold a registry's, index's or key's
// credentials wherever they lie: npm's global "npmrc" (in etc/), "pip.conf",
// ".pypirc", ".yarnrc.yml", "credentials.toml" and the like.
bool isToolchainCredential(const QString& name);

// The files and folders of /etc that hold the machine's secrets (the password
// and group shadows, the ssh host keys, TLS private keys), covered in every
// confined command: root reads them otherwise.
QStringList etcSecrets();

// The environment of a confined command, built from nothing: PATH, HOME and
// TMPDIR in the scratch folder, the locale, and from inherited only the
// toolchain variables a build reads (compilers and their flags, library and
// package search paths, language homes). No keys, tokens, bus, display or
// agent addresses.
QMap<QString, QString> environment(const QMap<QString, QString>& inherited, const QString& path);

}  // namespace commandsandbox
