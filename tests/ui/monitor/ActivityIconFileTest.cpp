#include "../UiTestSupport.h"

#include "support/TempHome.h"
#include "ui/monitor/ActivityAppIconView.h"

#include <QDir>
#include <QImage>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An application whose desktop entry names its icon by a path, drawn on the
// main thread as the visual activity shows it: a picture there is drawn, a
// FIFO (nobody writing) in its place is neither waited on nor drawn.
TEST(ActivityIconFile, AnEntrysIconPathIsDrawnOnlyFromARegularFile)
{
    TempHome home;
    const QString applications = home.dataHome() + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    const QString picture = home.path() + QStringLiteral("/probe.png");
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    const QString pipe = home.path() + QStringLiteral("/probe-pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const auto& [id, icon] : {std::pair{"tamsel-picture", picture}, std::pair{"tamsel-pipe", pipe}}) {
        QFile entry(applications + u'/' + QString::fromLatin1(id) + QStringLiteral(".desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Probe\nExec=/bin/true\nIcon=" + QFile::encodeName(icon) + "\n");
    }

    OperationVisualSnapshot snapshot;
    snapshot.source = OperationVisualSnapshot::Source::desktopApp;
    snapshot.bundleID = QStringLiteral("tamsel-picture");
    const std::optional<QIcon> drawn = ActivityAppIconView::nativeIcon(snapshot);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->pixmap(32).toImage().pixelColor(16, 16), QColor(Qt::red));

    // A look held in the open of the FIFO is let go after a while, and fails.
    std::atomic<bool> done = false;
    std::atomic<bool> held = false;
    std::thread watch([&] {
        for (int waited = 0; waited < 100 && !done; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (!done) {
            held = true;
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    snapshot.bundleID = QStringLiteral("tamsel-pipe");
    const std::optional<QIcon> piped = ActivityAppIconView::nativeIcon(snapshot);
    done = true;
    watch.join();
    EXPECT_FALSE(held) << "the window waited on the FIFO";
    EXPECT_FALSE(piped && !piped->pixmap(32).isNull() && piped->pixmap(32).toImage().pixelColor(16, 16) == QColor(Qt::red));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
