#pragma once

#include "platform/KernelWatches.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QSocketNotifier;

// Whether anything changed in a set of folders since the watch began, as the
// kernel reports it (inotify): an entry made, removed, moved, written or its
// metadata changed in a watched folder, the folder itself removed, moved or
// replaced at its path. Folders are opened without following links and only
// on local file systems, whose changes the kernel always reports. What
// cannot be watched whole makes no watch at all.
class TreeWatch : public QObject {
    Q_OBJECT

public:
    struct Folders {
        QStringList trees;     // each watched with every folder below it
        QStringList skipped;   // entries below a tree left out, with all below them
        QStringList single;    // each watched alone; absent ones are skipped
        QStringList refused;   // names that, found below a tree and not skipped, make no watch
    };

    // The kernel's watches of the folders, set on any thread (every folder of the trees is read). Null when
    // a tree cannot be opened or watched whole, more than most folders would be watched, a folder lies on a
    // file system of another kind than a local disk or memory, a refused name is found, or the pool's budget
    // (platform/KernelWatches) or the kernel has no watch left for one.
    struct Watches;
    static std::shared_ptr<Watches> watch(const Folders& folders, int most, KernelWatches::Pool pool);
    // Follows the watches on this thread.
    explicit TreeWatch(std::shared_ptr<Watches> watches, QObject* parent = nullptr);
    ~TreeWatch() override;

    // Whether the folder open as fd lies on a file system whose every change the kernel reports (a local disk or memory).
    static bool reportsEveryChange(int fd);

    // True until anything was reported; reads what is pending now and looks again at what each tree and
    // single folder's path names.
    bool unchanged();
    // The same for watches followed by no TreeWatch, on any one thread at a time.
    static bool unchanged(Watches& watches);

signals:
    // Once, at the first change the event loop sees.
    void changed();

private:
    static void drain(Watches& watches);

    std::shared_ptr<Watches> m_state;
    QSocketNotifier* m_notifier = nullptr;
};
