/*
 * Makes a named pipe in a temporary folder and lets a background thread try its writing end about
 * once a millisecond until finish stops it and returns the count.
 */
#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A named pipe a thread keeps serving, counting whoever opened it to read.
class CountingPipe {
public:
    CountingPipe()
    {
        path = QFile::encodeName(folder.filePath(QStringLiteral("picture")));
        made = ::mkfifo(path.constData(), 0600) == 0;
        writer = std::thread([this] {
            while (!stop) {
                // Without blocking, this open fails while nobody has the pipe open for reading, so
                // success shows a reader.
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ++opens;
                    ::close(fd);
                }
                ::usleep(1000);
            }
        });
    }
    ~CountingPipe() { finish(); }
    int finish()
    {
        stop = true;
        // The destructor calls finish again after an explicit call, when the thread is already
        // joined.
        if (writer.joinable())
            writer.join();
        return opens;
    }

    QTemporaryDir folder;
    QByteArray path;
    bool made = false;

private:
    std::atomic<int> opens{0};
    std::atomic<bool> stop{false};
    std::thread writer;
};
