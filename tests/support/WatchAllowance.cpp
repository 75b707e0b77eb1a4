/*
 * Counts this process's inotify watches through /proc and reruns chosen tests in a user namespace
 * where a small watch limit applies. The parent sets a marker in the child's environment alone, by
 * which the child's tests know where they run. There UsedUpWatches takes watches until the kernel
 * refuses one, and its loop and the namespace's limit rest on the same constant.
 */
#include "support/WatchAllowance.h"

#include "support/ChildRows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr auto kMarker = "TAMSEL_TEST_FEW_WATCHES";
// What the namespace's account may watch; UsedUpWatches takes them all.
constexpr int kFewWatches = 16;

}  // namespace

qsizetype heldWatches()
{
    qsizetype out = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The links to anonymous inodes lead to no real path; QDir lists such links only with the
    // System flag.
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        // readlink writes no terminator, so the length it returns bounds the comparison.
        const ssize_t got = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        if (got <= 0 || QByteArray(target, int(got)) != "anon_inode:inotify")
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n'))
            out += line.startsWith("inotify wd:") ? 1 : 0;
    }
    return out;
}

bool watchesUsedUp()
{
    return qEnvironmentVariableIsSet(kMarker);
}

// A failed write of the limit ends the shell with an error before any test starts; after exec the
// exit code is the test program's own.
void runWithFewWatches(const QString& filter)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is missing";
    // Tries the same namespace with a trivial program first, so a machine that forbids it skips
    // instead of failing.
    QProcess probe;
    probe.start(unshare, {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--"), QStringLiteral("/bin/true")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        GTEST_SKIP() << "no user namespace can be made here";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kMarker), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The namespace's root lowers what its account may watch, then runs the rows.
    child.start(unshare, {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                          QStringLiteral("-c"),
                          QStringLiteral("echo %1 > /proc/sys/user/max_inotify_watches && exec \"$0\" \"$1\"").arg(kFewWatches),
                          QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.waitForFinished(280000));
    const QString output = QString::fromUtf8(child.readAll());
    judgeChildRows(child.exitCode(), output, QStringLiteral("[  PASSED  ]"));
}

UsedUpWatches::UsedUpWatches() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd < 0 || !m_folders.isValid())
        return;
    // The bound of 64 ends the loop where the limit is higher; with 16 allowed and none held, the
    // 17th try is refused and the count stays 16.
    for (int i = 0; i < 4 * kFewWatches; ++i) {
        const QString folder = m_folders.path() + QStringLiteral("/%1").arg(i);
        // A new folder each time, since watching the same one twice adds no watch.
        QDir().mkpath(folder);
        if (::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE) < 0) {
            m_refused = errno == ENOSPC;
            return;
        }
        ++m_count;
    }
}

UsedUpWatches::~UsedUpWatches()
{
    // Closing the descriptor drops all its watches at once.
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace testsupport
