#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The bubblewrap arguments of every confined command: new user, PID,
// network, IPC, UTS and cgroup namespaces, no capabilities, its own session,
// gone with its parent, a private /proc and a minimal /dev. The drafts'
// verification and the scoped mode's card-less commands both build on it.
namespace commandsandbox {

// "/usr/bin/bwrap" unless set otherwise (tests put a stand-in there).
QString executable();
void setExecutable(QString path);

// The namespaces, then /usr, /bin, /sbin, the library folders and /etc
// read-only, a private /proc and a minimal /dev.
QStringList systemArguments();

// The arguments of a run that only tests whether the namespaces can be made here.
QStringList probeArguments();

// Inside a scoped confinement HOME and TMPDIR point here: a private, empty /tmp.
inline constexpr auto kScratch = "/tmp";

// What a card-less command of the scoped mode sees. All paths canonical.
struct ScopedView {
    // The working folders, bound read-write.
    QStringList writable;
    // Folders outside the system's own ones that hold the toolchain, read-only.
    QStringList toolchains;
    // Entries inside the working folders shown empty and read-only: folders
    // over emptyFolder, anything else over emptyFile.
    QStringList hiddenFolders;
    QStringList hiddenFiles;
    // Entries inside or beside the working folders shown as they are, read-only.
    QStringList readOnly;
    QString emptyFolder;
    QString emptyFile;
    QString cwd;
};

// The system folders of systemArguments(), /sys, the toolchains read-only, an
// empty /tmp, the working folders (a parent before its child), then the
// hidden and read-only entries over them, the root made read-only, then
// program with its arguments in cwd. Nothing else of the file system exists
// inside: no homes, /run, /var, /mnt, /media, /srv or /opt but the toolchains
// named.
QStringList scopedArguments(const ScopedView& view, const QString& program, const QStringList& arguments);

// The folders that hold the programs of a PATH and are not among the system
// folders already shown: the entry below /opt for /opt/x/..., else the entry
// without a last "bin" or "sbin". Entries in or above home, in /tmp, /var/tmp
// or /run, and those that do not exist, are left out.
QStringList toolchainFolders(const QString& path, const QString& home);

// The environment of a confined command, built from nothing: PATH, HOME and
// TMPDIR in the scratch folder, the locale, and from inherited only the
// toolchain variables a build reads (compilers and their flags, library and
// package search paths, language homes). No keys, tokens, bus, display or
// agent addresses.
QMap<QString, QString> environment(const QMap<QString, QString>& inherited, const QString& path);

}  // namespace commandsandbox
