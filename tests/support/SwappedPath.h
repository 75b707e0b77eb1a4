#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// A regular file whose name a thread keeps exchanging (RENAME_EXCHANGE) with
// something else, so a reader that judges the name and then opens it meets
// the other sooner or later. A second thread opens a swapped-in pipe for
// writing, so a reader blocked in its open is let go (and reads nothing).
class SwappedPath {
public:
    enum class Kind { pipe, zeroLink, sparse, folder };

    SwappedPath(const QString& path, const QByteArray& content, Kind kind)
        : m_path(QFile::encodeName(path)), m_other(m_path + ".other")
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return;
        file.close();
        switch (kind) {
        case Kind::pipe: made = ::mkfifo(m_other.constData(), 0600) == 0; break;
        case Kind::zeroLink: made = ::symlink("/dev/zero", m_other.constData()) == 0; break;
        case Kind::folder: made = ::mkdir(m_other.constData(), 0700) == 0; break;
        case Kind::sparse: {
            const int fd = ::open(m_other.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            made = fd >= 0 && ::ftruncate(fd, 10LL * 1024 * 1024 * 1024) == 0;
            if (fd >= 0)
                ::close(fd);
            break;
        }
        }
        if (!made)
            return;
        m_swapper = std::thread([this] {
            while (!m_stop) {
                ::renameat2(AT_FDCWD, m_path.constData(), AT_FDCWD, m_other.constData(), RENAME_EXCHANGE);
                std::this_thread::yield();
            }
        });
        m_writer = std::thread([this] {
            while (!m_stop) {
                for (const QByteArray& name : {m_path, m_other}) {
                    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        ::close(fd);
                }
                ::usleep(500);
            }
        });
    }
    ~SwappedPath() { stop(); }

    // Ends the swapping with the regular file at the path.
    void stop()
    {
        m_stop = true;
        if (m_swapper.joinable())
            m_swapper.join();
        if (m_writer.joinable())
            m_writer.join();
        struct stat info {};
        if (made && ::lstat(m_path.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            ::renameat2(AT_FDCWD, m_path.constData(), AT_FDCWD, m_other.constData(), RENAME_EXCHANGE);
    }

    bool made = false;

private:
    QByteArray m_path;
    QByteArray m_other;
    std::atomic<bool> m_stop{false};
    std::thread m_swapper;
    std::thread m_writer;
};

}  // namespace testsupport
