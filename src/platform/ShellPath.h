#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// PATH as the user's own shells build it, which an app started from the
// desktop does not inherit: the account's shell (the passwd entry's, and
// $SHELL when it names another) started once a process as a login
// interactive shell and as an interactive one, each printing its PATH
// between markers of its own, on a thread, with a deadline; past it a shell
// is ended with its group. Nothing waits for it at the start or in the
// window: what judges by it awaits ready() first.
namespace shellpath {

// How long the shells are given.
inline constexpr int kDeadlineMs = 8000;

// Starts the reads when they have not started; returns at once.
void start();

// Returns once the reads have ended (starting them first), within the
// deadline; a token cancelled meanwhile throws Cancelled then.
QCoro::Task<> ready(CancellationToken cancellation = CancellationToken::none());

// The absolute folders the shells put on PATH, in order, once each; waits
// for the reads (within the deadline) when they have not ended.
QStringList folders();

// The per-user program folders of home that toolchains install into and
// put on PATH themselves (~/go/bin, ~/.cargo/bin, ~/.deno/bin, ~/.bun/bin ...).
QStringList userProgramFolders(const QString& home);

// Each PATH the shells printed, every entry as written and in order (an
// empty one, which names the current folder, as "."), once each; waits as
// folders() does.
QList<QStringList> searchPaths();

// What one shell prints, read as folders: what lies between the two markers.
QStringList parse(const QByteArray& output, const QByteArray& marker);

// The same, every entry as written and in order, an empty one as ".".
QStringList parseEntries(const QByteArray& output, const QByteArray& marker);

// Whether the reads are still going (a quit need not wait for them).
bool reading();

// Tests: the next use reads again.
void readAgain();

}  // namespace shellpath
