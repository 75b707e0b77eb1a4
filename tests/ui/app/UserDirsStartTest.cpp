// The user's folder list (~/.config/user-dirs.dirs), which the app reads on
// its main thread as it starts to find the documents folder, replaced by what
// is not a regular file, or by a huge one: the app starts without waiting on
// it or reading it, and takes the default folders.
#include "../UiTestSupport.h"

#include "platform/AppPaths.h"
#include "platform/UserFolders.h"
#include "support/AppHome.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets a reader blocked in the open of the FIFO at path go (it then reads nothing).
void release(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

TEST(UserDirsStart, TheAppStartsPastAUserFolderListThatIsNoRegularFile)
{
    struct Row {
        const char* name;
        std::function<bool(const QString& path, const QString& scratch)> make;
        bool configured;  // the documents folder it names is taken
    };
    const QByteArray documents = "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    const Row rows[] = {
        {"a FIFO", [](const QString& path, const QString&) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         false},
        {"a link to a FIFO",
         [](const QString& path, const QString& scratch) {
             const QByteArray pipe = QFile::encodeName(scratch + QStringLiteral("/pipe"));
             return ::mkfifo(pipe.constData(), 0600) == 0 && ::symlink(pipe.constData(), QFile::encodeName(path).constData()) == 0;
         },
         false},
        {"a link to /dev/zero",
         [](const QString& path, const QString&) { return ::symlink("/dev/zero", QFile::encodeName(path).constData()) == 0; },
         false},
        {"a link to /dev/urandom",
         [](const QString& path, const QString&) { return ::symlink("/dev/urandom", QFile::encodeName(path).constData()) == 0; },
         false},
        {"a link to /proc/self/fd/0",
         [](const QString& path, const QString&) { return ::symlink("/proc/self/fd/0", QFile::encodeName(path).constData()) == 0; },
         false},
        {"a folder", [](const QString& path, const QString&) { return QDir().mkpath(path); }, false},
        {"a 10 GB sparse file",
         [&](const QString& path, const QString&) {
             const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
             const bool made = fd >= 0 && ::write(fd, documents.constData(), size_t(documents.size())) == documents.size()
                 && ::ftruncate(fd, 10LL << 30) == 0;
             if (fd >= 0)
                 ::close(fd);
             return made;
         },
         false},
        {"a regular file",
         [&](const QString& path, const QString&) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.write(documents) == documents.size();
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AppHome started;
        QTemporaryDir scratch;
        const QString list = started.home.configHome() + QStringLiteral("/user-dirs.dirs");
        ASSERT_TRUE(row.make(list, scratch.path()));

        // A start (or a look after it) held in the open of a FIFO is let go after a while, and fails the row.
        std::atomic<bool> done = false;
        std::atomic<bool> held = false;
        std::thread watch([&] {
            for (int waited = 0; waited < 200 && !done; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            while (!done) {
                held = true;
                release(list);
                release(scratch.path() + QStringLiteral("/pipe"));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        started.start();
        const QString home = started.home.path();
        const QString documentsFolder = apppaths::documents();
        const QString downloads = userfolders::downloads();
        done = true;
        watch.join();
        EXPECT_FALSE(held) << "the start waited on the list";
        EXPECT_EQ(documentsFolder, row.configured ? home + QStringLiteral("/Papers") : home + QStringLiteral("/Documents"));
        EXPECT_EQ(downloads, home + QStringLiteral("/Downloads"));
        started.end();
    }
}
