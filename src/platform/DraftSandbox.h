#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The confinement of a draft's verification command, over the shared
// bubblewrap arguments of platform/CommandSandbox: new
// user, PID, network, IPC, UTS and cgroup namespaces, no capabilities, its
// own session, gone with its parent. Inside, only /usr, /bin, /sbin, the
// library folders and /etc (read-only), the copy (read-only), its scratch
// folder (writable), a private /proc and a minimal /dev exist. The command
// runs under "/bin/zsh -fc". Callers never run the command unconfined.
namespace draftsandbox {

// "/usr/bin/bwrap" unless set otherwise (tests put a stand-in there).
QString executable();
void setExecutable(QString path);

inline constexpr auto kPath = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// The arguments for command in cwd, all three paths canonical; cwd lies in root.
QStringList arguments(const QString& root, const QString& scratch, const QString& cwd, const QString& command);

// The arguments of a run that only tests whether the namespaces can be made here.
QStringList probeArguments();

// The command's whole environment: PATH, HOME, TMPDIR, LANG,
// PYTHONDONTWRITEBYTECODE, SWIFTPM_MODULECACHE_OVERRIDE and CI.
QMap<QString, QString> environment(const QString& scratch);

// Shown when the sandbox cannot be made here; the command is not run.
QString unavailableText();

}  // namespace draftsandbox
