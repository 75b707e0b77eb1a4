#pragma once

#include "platform/ChildProcess.h"

#include <QString>
#include <QStringList>

// The confined view the user's cargo (often rustup's proxy, which runs whatever toolchain a folder's
// rust-toolchain.toml names) is asked about its configuration in: the system's folders, cargo's and rustup's
// homes (the toolchains the user linked there among them) and the program itself read-only, with the registry
// credentials of cargo's home shown empty; each folder above the one asked showing only its ".cargo" and
// rustup's toolchain files, read-only; the working folder read-only or with its writes dropped; an empty /tmp;
// no other home, no /run, no network, no session bus.
namespace cargoview {

struct Shown {
    QString cargo;   // the program run, absolute
    QString folder;  // where it runs, absolute
    // Shown whole (folder when empty): read-only, or, with dropWrites, through an overlay whose writes go nowhere.
    QString top;
    bool dropWrites = false;
    // The app's own scratch folders, shown read-write (top among them, when it lies in one).
    QStringList writable;
    // More folders shown read-only as they are (the PATH a listing of commands looks through).
    QStringList readOnly;
};

// The bubblewrap arguments that run program with arguments in shown.folder inside the view.
QStringList arguments(const Shown& shown, const QString& program, const QStringList& arguments);

// The environment inside: the confined commands' own, with cargo's and rustup's variables and their homes as the
// user's cargo finds them outside, so it reads the same configuration.
ChildEnvironment environment(const ChildEnvironment& inherited, const QString& folder);

// Whether cargo, failing in the view, has nothing to run outside it either: it is rustup's proxy and rustup's
// home holds no toolchain. Any other failure everywhere may be the view's, missing what cargo needs.
bool noToolchain(const QString& cargo, const QString& folder);

// Whether the view can be made here (no unprivileged namespaces, say): false when bubblewrap cannot run it.
// Asked once a process.
bool available();

}  // namespace cargoview
