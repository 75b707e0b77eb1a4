#pragma once

#include "confined/ConfinedTree.h"

#include <QStringList>
#include <optional>

// The scan of a run's working folders kept for the next run of the same
// folders: every folder walked is watched by the kernel (inotify), and the
// next scan first reads what the kernel reported meanwhile, all of it, at
// that moment. Each name reported is looked at again as it is then: a
// folder walked there is dropped with all below it and its watches given
// back (what they still report is recognised and left), a folder there now
// is walked alone (and watched). An overflowed queue, a top folder changed
// or no longer the one walked, a watch it does not know, a folder reached
// under two paths, or anything the watch cannot tell makes a full scan.
// Kept only for folders on local disks or memory, of at most kMostFolders
// folders and kMostEntries entries, while the app's budget of watches
// (platform/KernelWatches) and the kernel have room for every one.
class KeptTree {
public:
    static constexpr int kMostFolders = 4096;
    static constexpr qsizetype kMostEntries = 100000;
    static constexpr int kMostKept = 4;

    // What ConfinedTree::scan(folders, limit) finds now, from the last scan of the same folders when it is kept.
    static std::optional<ConfinedTree> scan(const QStringList& folders, qsizetype limit);
    // Takes the full scan of folders ahead, on the calling thread (never the main one), so that the next scan
    // finds it kept: once while it is kept, only when no scan of them is running or was taken, never past
    // kMostEntries. A scan that starts meanwhile waits for it and takes it.
    static void warm(const QStringList& folders);

    // Tests: whether the last scan of folders was taken from the kept one; whether a scan of them is kept
    // (after one running ends); whether one of their scans could not be kept for want of watches (the app's
    // budget, or the account's allowance used up by other programs); forgets every kept scan. Each takes the
    // scan's lock: a scan ahead that starts meanwhile finds it held and leaves (look once warming() ends).
    static bool lastWasKept(const QStringList& folders);
    static bool holds(const QStringList& folders);
    static bool watchRefused(const QStringList& folders);
    static void forget();

    // What is kept of one set of folders.
    struct Kept;
};
