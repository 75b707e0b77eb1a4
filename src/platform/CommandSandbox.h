#pragma once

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

// The folders a scoped confinement hides behind an empty tmpfs: home, the
// other users' homes, /tmp, /var/tmp and /run (where the sockets live), each
// that exists as a folder, parents first.
QStringList hiddenFolders(const QString& home);

// A card-less command of the scoped mode: the whole file system read-only,
// hiddenFolders(home) empty, the writable folders (canonical) bound
// read-write but a .git directly in one of them read-only, then program with
// its arguments in cwd.
QStringList scopedArguments(const QStringList& writable, const QString& home, const QString& cwd,
                            const QString& program, const QStringList& arguments);

}  // namespace commandsandbox
