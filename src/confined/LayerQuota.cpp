#include "confined/LayerQuota.h"

#include "confined/TreeRemoval.h"
#include "platform/UserDefaults.h"
#include "projects/process/DirectoryHandle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

struct Walk {
    qint64 bytes = 0;
    QSet<QPair<quint64, quint64>> linked;
};

void walk(int dir, int depth, Walk& state)
{
    struct stat self {};
    if (::fstat(dir, &self) == 0)
        state.bytes += qint64(self.st_blocks) * 512;
    for (const QByteArray& name : treeremoval::namesIn(dir)) {
        struct stat info {};
        if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(info.st_mode)) {
            if (info.st_nlink > 1) {
                const QPair<quint64, quint64> key{quint64(info.st_dev), quint64(info.st_ino)};
                if (state.linked.contains(key))
                    continue;
                state.linked.insert(key);
            }
            state.bytes += qint64(info.st_blocks) * 512;
            continue;
        }
        // Far deeper than a layer is ever applied: what may hide there is not looked for, the run is stopped.
        if (depth > 1024) {
            state.bytes = std::numeric_limits<qint64>::max() / 2;
            return;
        }
        int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == EACCES && ::fchmodat(dir, name.constData(), (info.st_mode & 07777) | 0700, 0) == 0)
            fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const DirectoryHandle below(fd);
        if (below.isOpen())
            walk(below.fd(), depth + 1, state);
    }
}

}  // namespace

qint64 LayerQuota::limitBytes()
{
    const std::optional<double> megabytes = UserDefaults::standard().number(limitKey);
    const qint64 limit = megabytes && *megabytes >= 1 ? qint64(*megabytes) : kDefaultLimitMB;
    return limit * 1024 * 1024;
}

LayerQuota::LayerQuota(QStringList uppers, qint64 limit, CancellationToken stop, int intervalMs)
    : m_uppers(std::move(uppers)), m_limit(limit), m_stop(std::move(stop)), m_alive(std::make_shared<bool>(true))
{
    m_interval = intervalMs;
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LayerQuota::measure);
    m_timer.start();
}

LayerQuota::~LayerQuota()
{
    *m_alive = false;
}

void LayerQuota::measure()
{
    if (m_busy || m_exceeded)
        return;
    m_busy = true;
    auto* watcher = new QFutureWatcher<qint64>();
    const std::shared_ptr<bool> alive = m_alive;
    QElapsedTimer took;
    took.start();
    connect(watcher, &QFutureWatcher<qint64>::finished, watcher, [this, watcher, alive, took] {
        watcher->deleteLater();
        if (!*alive)
            return;
        m_busy = false;
        // A large layer is measured less often: the walks take at most a fifth of a core.
        m_timer.setInterval(int(std::max<qint64>(m_interval, 5 * took.elapsed())));
        if (watcher->result() > m_limit && !m_exceeded) {
            m_exceeded = true;
            m_timer.stop();
            m_stop.cancel();
        }
    });
    watcher->setFuture(QtConcurrent::run([uppers = m_uppers] { return usage(uppers); }));
}

qint64 LayerQuota::usage(const QStringList& folders)
{
    Walk state;
    for (const QString& folder : folders) {
        const QByteArray path = QFile::encodeName(folder);
        int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 && errno == EACCES && ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            ::chmod(path.constData(), (info.st_mode & 07777) | 0700) == 0)
            fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const DirectoryHandle top(fd);
        if (top.isOpen())
            walk(top.fd(), 0, state);
    }
    return state.bytes;
}

QString LayerQuota::note(qint64 limit)
{
    const double gigabytes = double(limit) / (1024.0 * 1024 * 1024);
    const QString amount = gigabytes >= 1 ? QString::number(gigabytes, 'g', 3) + QStringLiteral(" GB")
                                          : QString::number(limit / (1024 * 1024)) + QStringLiteral(" MB");
    return QStringLiteral("（隔离运行写入的内容超过了 ") + amount +
           QStringLiteral(" 的上限，运行已停止，其改动均未写入工作目录。确有需要时，请说明原因，由用户批准后再运行。）");
}
