/*
 * Checks that application lookup, launching, link opening and the environment snapshot cope with
 * odd files among the desktop entries. For each kind of file the parent builds a temporary home
 * and starts a child process with an environment variable set, which sends the child into
 * askAsTheApp. The child prints one key=value line for each question and a closing line, and the
 * parent judges the output. A child that hangs or dies lacks the closing line, so it fails its own
 * row and the others still run.
 */
#include "desktop/EnvironmentGrounding.h"
#include "platform/DesktopApplications.h"
#include "platform/ExternalBrowser.h"
#include "support/ChildTestRun.h"

#include "base/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The smallest entry that counts as an application. Its command exits at once, so really launching
// it leaves nothing behind.
const QByteArray kGood = "[Desktop Entry]\nType=Application\nName=Good\nExec=/bin/true\n";

// A failed ASSERT leaves only this helper, not the test. Callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well, and the same goes for bindSocket.
void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// bind creates the socket's file and closing the descriptor does not remove it, so the folder
// keeps an entry that is a socket nobody listens on.
void bindSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // sun_path is a short fixed array. Strictly less leaves room for the ending zero, which the
    // empty initialiser has already put there.
    ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

// What the child, the app's desktop code in a fresh process (gio keeps what it
// read for the process), does over the home it was given.
void askAsTheApp()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers through __has_feature and GCC through its own macros, so this brings
// both into one condition. The test is nested because a preprocessor without __has_feature could
// not parse the call.
#define TAMSEL_SANITIZED_CHILD 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(TAMSEL_SANITIZED_CHILD)
    // A reader that takes a huge entry whole fails here rather than fill the machine
    // (not under the sanitizers, whose shadow memory needs far more address space).
    const rlimit room{4LL << 30, 4LL << 30};
    ::setrlimit(RLIMIT_AS, &room);
#endif
    // Unbuffered, so that the answers given before a hang or a crash still reach the parent and
    // show how far the child came.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const bool listed = desktopapplications::find(QStringLiteral("tamsel-good")).has_value();
    std::printf("found=%d\n", int(listed));
    // Has to follow the found line directly, because the parent matches the two as one piece of
    // text.
    std::printf("installed=%d\n", int(desktopapplications::installed().size()));
    try {
        // A refusal comes as a WorkspaceError, and its message must reach the parent whole, as it
        // names the file.
        desktopapplications::launch(QStringLiteral("tamsel-good"));
        std::puts("launch=started");
    } catch (const WorkspaceError& error) {
        std::printf("launch=%s\n", error.message().toUtf8().constData());
    }
    if (!listed) {
        // Only where no default can start: a browser of the machine's otherwise.
        QString said;
        // The problem may be reported only after the call has returned, so events are processed
        // for up to two seconds. Silence prints an empty browser line, which the parent does not
        // accept for a refused file.
        externalbrowser::open(QUrl(QStringLiteral("https://example.com/")), [&](const QString& text) { said = text; });
        QElapsedTimer waited;
        waited.start();
        while (said.isEmpty() && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::printf("browser=%s\n", said.toUtf8().constData());
    }
    const QString snapshot = EnvironmentGrounding::shared().snapshotNow();
    std::printf("snapshot=%d\n", int(snapshot.contains(QStringLiteral("【本机环境快照】"))));
    // The snapshot lists an application by name with its id in brackets, the id being the file
    // name without its ending.
    std::printf("snapshot lists=%d\n", int(snapshot.contains(QStringLiteral("Good (tamsel-good)"))));
    // Printed last: the parent takes its absence to mean that one of the questions above never
    // came back.
    std::puts("desktop entries: done");
    std::fflush(stdout);
}

// Gio opens the desktop entries and lists of defaults by name and reads them
// whole: one that is a FIFO, a device or huge would hold or fill whoever asks
// (the turn's environment snapshot, the app's icons, a link opened from the
// chat). Such a file makes the app ask gio nothing, the user told which file;
// the ordinary odd ones (a socket, a dangling link, a folder of that name,
// names with a newline or not UTF-8) leave the applications listed.
TEST(DesktopEntryFiles, AFifoDeviceOrHugeEntryIsNeverWaitedOnOrReadAndOrdinaryOnesStayListed)
{
    // The child takes this branch before any home is built, otherwise it would start children of
    // its own.
    if (qEnvironmentVariableIsSet("TAMSEL_DESKTOP_ENTRY_CHILD")) {
        askAsTheApp();
        return;
    }
    enum class Kind { fifo, linkToFifo, zero, urandom, standardInput, sparse, fifoInSubfolder, fifoDefaults,
                      socket, dangling, folder, newline, notUtf8 };
    struct Row {
        const char* name;
        Kind kind;
        // True where the app must leave gio alone and name the file, false where the good entry
        // must still be listed and started.
        bool refused;
    };
    const Row rows[] = {
        {"FIFO", Kind::fifo, true},
        {"link to a FIFO", Kind::linkToFifo, true},
        {"link to /dev/zero", Kind::zero, true},
        {"link to /dev/urandom", Kind::urandom, true},
        {"link to /proc/self/fd/0", Kind::standardInput, true},
        {"10 GB sparse entry", Kind::sparse, true},
        {"FIFO in a subfolder", Kind::fifoInSubfolder, true},
        {"FIFO as mimeapps.list", Kind::fifoDefaults, true},
        {"socket", Kind::socket, false},
        {"dangling link", Kind::dangling, false},
        {"folder named .desktop", Kind::folder, false},
        {"name with a newline", Kind::newline, false},
        {"name not UTF-8", Kind::notUtf8, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString applications = home.filePath(QStringLiteral("data/applications"));
        // Every home holds one good entry beside the odd file, so the outcome shows whether the
        // odd one spoils the rest.
        ASSERT_NO_FATAL_FAILURE(put(applications + QStringLiteral("/tamsel-good.desktop"), kGood));
        const QString odd = applications + QStringLiteral("/odd.desktop");
        const QByteArray oddName = QFile::encodeName(odd);
        // The path the message has to name. For a link this is the link itself and not what it
        // points to; the two cases that put the file elsewhere change it.
        QString named = odd;
        switch (row.kind) {
        case Kind::fifo: ASSERT_EQ(::mkfifo(oddName.constData(), 0600), 0); break;
        case Kind::linkToFifo: {
            // The pipe lies outside the applications folder, so it can be reached only through the
            // link.
            const QString pipe = home.filePath(QStringLiteral("pipe"));
            ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            ASSERT_EQ(::symlink(QFile::encodeName(pipe).constData(), oddName.constData()), 0);
            break;
        }
        case Kind::zero: ASSERT_EQ(::symlink("/dev/zero", oddName.constData()), 0); break;
        case Kind::urandom: ASSERT_EQ(::symlink("/dev/urandom", oddName.constData()), 0); break;
        case Kind::standardInput: ASSERT_EQ(::symlink("/proc/self/fd/0", oddName.constData()), 0); break;
        // Starts with a valid entry and is then stretched to 10 GB without using the disk space.
        // Only its size gives it away, and reading it whole would exceed the child's 4 GB address
        // space.
        case Kind::sparse: {
            const int fd = ::open(oddName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, kGood.constData(), size_t(kGood.size())), kGood.size());
            ASSERT_EQ(::ftruncate(fd, 10LL << 30), 0);
            ::close(fd);
            break;
        }
        case Kind::fifoInSubfolder:
            named = applications + QStringLiteral("/vendor/odd.desktop");
            ASSERT_TRUE(QDir().mkpath(applications + QStringLiteral("/vendor")));
            ASSERT_EQ(::mkfifo(QFile::encodeName(named).constData(), 0600), 0);
            break;
        case Kind::fifoDefaults:
            // This is the list of default applications and not an entry, so a check of the
            // applications folder alone would miss it.
            named = home.filePath(QStringLiteral("config/mimeapps.list"));
            ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config"))));
            ASSERT_EQ(::mkfifo(QFile::encodeName(named).constData(), 0600), 0);
            break;
        case Kind::socket: ASSERT_NO_FATAL_FAILURE(bindSocket(odd)); break;
        case Kind::dangling: ASSERT_EQ(::symlink("/nowhere/odd.desktop", oddName.constData()), 0); break;
        case Kind::folder: ASSERT_TRUE(QDir().mkpath(odd)); break;
        case Kind::newline: ASSERT_NO_FATAL_FAILURE(put(applications + QStringLiteral("/odd\nname.desktop"), kGood)); break;
        case Kind::notUtf8: {
            // The bytes ff and fe never occur in UTF-8. The file is made with plain open because a
            // QString path could not carry them unchanged.
            const QByteArray raw = QFile::encodeName(applications) + "/odd-\xff\xfe.desktop";
            const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, kGood.constData(), size_t(kGood.size())), kGood.size());
            ::close(fd);
            break;
        }
        }
        ChildTestRun child(home.path(), QStringLiteral("TAMSEL_DESKTOP_ENTRY_CHILD"), QStringLiteral("1"));
        // Points the system-wide folders into the temporary home as well, where they do not exist.
        // Otherwise the machine's own applications would be counted and installed=0 could not be
        // expected.
        child.environment().insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("system")));
        child.environment().insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("system-config")));
        const ChildTestRun::Outcome outcome = child.direct(10000);
        // The toolkit's removal goes by decoded names, which this one has none of.
        if (row.kind == Kind::notUtf8)
            EXPECT_EQ(::unlink((QFile::encodeName(applications) + "/odd-\xff\xfe.desktop").constData()), 0);
        const QString output = QString::fromUtf8(outcome.output);
        if (!output.contains(QStringLiteral("desktop entries: done"))) {
            ADD_FAILURE() << "held or ended: " << output.toStdString();
            // Goes on to the next kind of file, so one hanging case does not hide the results of
            // the others.
            continue;
        }
        // The snapshot is produced in both outcomes; a refused file costs it only the
        // applications.
        EXPECT_TRUE(output.contains(QStringLiteral("snapshot=1"))) << output.toStdString();
        if (row.refused) {
            // Launching and opening a link must give this same sentence, so the user learns which
            // file to remove whichever way the problem is met.
            const QString problem =
                QStringLiteral("「") + named
                + QStringLiteral("」不是可读取的普通文件（是管道、设备或超过 4 MB 的文件），本机应用列表和默认浏览器暂不可用。");
            EXPECT_TRUE(output.contains(QStringLiteral("found=0\ninstalled=0\n"))) << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("launch=") + problem + u'\n')) << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("browser=") + problem + u'\n')) << output.toStdString();
        } else {
            EXPECT_TRUE(output.contains(QStringLiteral("found=1\n"))) << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("snapshot lists=1\n"))) << output.toStdString();
            // Only zero is ruled out, because the number differs between rows: the name with a
            // newline, for one, is a second valid entry.
            EXPECT_FALSE(output.contains(QStringLiteral("installed=0\n"))) << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("launch=started\n"))) << output.toStdString();
        }
    }
}

}  // namespace
