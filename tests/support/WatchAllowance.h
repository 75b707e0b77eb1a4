#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace testsupport {

// The inotify watches this process holds now, as the kernel lists them (one
// "inotify wd:" line per watch in /proc/self/fdinfo).
qsizetype heldWatches();

// Runs the tests filter names again in this program, in a user namespace of
// its own whose account may hold only a few inotify watches, with the marker
// watchesUsedUp() reads set; expects every one to pass, none skipped. Skips
// where no user namespace can be made.
void runWithFewWatches(const QString& filter);
bool watchesUsedUp();

// Every watch the kernel still allows this account, taken on folders of its
// own and held until dropped, as another program would hold them.
class UsedUpWatches {
public:
    UsedUpWatches();
    ~UsedUpWatches();
    UsedUpWatches(const UsedUpWatches&) = delete;
    UsedUpWatches& operator=(const UsedUpWatches&) = delete;

    // Whether the kernel refused one at the end (false past the few a namespace allows).
    bool refused() const { return m_refused; }
    qsizetype count() const { return m_count; }

private:
    QTemporaryDir m_folders;
    int m_fd = -1;
    qsizetype m_count = 0;
    bool m_refused = false;
};

}  // namespace testsupport
