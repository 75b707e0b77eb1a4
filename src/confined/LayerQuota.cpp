/*
 * Measures the disk room of a set of folders on a timer and cancels a token once it passes a
 * limit. Each measure walks the folders on a pool thread and hands its result back through a
 * future watcher, so the members are touched only on the object's own side. To look inside folders
 * closed to their owner the walk changes their mode and records it. Those records gather in
 * m_opened until closeAgain() puts the modes back, which has to wait until the run is over.
 */
#include "confined/LayerQuota.h"

#include "confined/TreeRemoval.h"
#include "platform/UserDefaults.h"
#include "projects/process/DirectoryHandle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroSignal>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace {

// One Walk serves all folders of a usage() call, so a file hard-linked from two of them is still
// counted once.
struct Walk {
    qint64 bytes = 0;
    QSet<QPair<quint64, quint64>> linked;
    // The index of the folder being walked in the caller's list; closeAgain() finds the top again
    // by it.
    qsizetype folder = 0;
    QList<LayerQuota::Opened>* opened = nullptr;
};

void walk(int dir, int depth, const QByteArray& path, Walk& state)
{
    struct stat self {};
    // st_blocks counts units of 512 bytes whatever the file system's block size: a sparse file of
    // 1 GiB with 8 blocks adds 4096 bytes.
    if (::fstat(dir, &self) == 0)
        state.bytes += qint64(self.st_blocks) * 512;
    for (const QByteArray& name : treeremoval::namesIn(dir)) {
        struct stat info {};
        if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(info.st_mode)) {
            // Only files with several links are remembered, which keeps the set small in a layer
            // of ordinary files.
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
            // Half the maximum, because the levels above go on adding their own blocks after this
            // return and must not overflow.
            state.bytes = std::numeric_limits<qint64>::max() / 2;
            return;
        }
        const QByteArray below = path.isEmpty() ? name : path + '/' + name;
        int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        bool opened = false;
        // Only the owner's bits are added, so 0050 becomes 0750; the mode found is kept in info
        // for the record below.
        if (fd < 0 && errno == EACCES && ::fchmodat(dir, name.constData(), (info.st_mode & 07777) | 0700, 0) == 0) {
            opened = true;
            fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        const DirectoryHandle folder(fd);
        struct stat now {};
        // Recorded before going down, so within one measure a folder stands ahead of those inside
        // it, and the reverse pass in closeAgain() meets the inner ones first. The change time is
        // read after the chmod, to tell later changes from this one.
        if (opened && state.opened && folder.isOpen() && ::fstat(folder.fd(), &now) == 0)
            state.opened->append({state.folder, below, now.st_dev, now.st_ino, mode_t(info.st_mode & 07777),
                                  mode_t(now.st_mode & 07777), now.st_ctim});
        if (folder.isOpen())
            walk(folder.fd(), depth + 1, below, state);
    }
}

// The folder at path below top, each step opened relative to the last without following a link.
DirectoryHandle openBelow(const QByteArray& top, const QByteArray& path)
{
    DirectoryHandle dir(::open(top.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (path.isEmpty())
        return dir;
    for (const QByteArray& name : path.split('/')) {
        // Refusing empty, "." and ".." parts keeps the path from leading out of top.
        if (!dir.isOpen() || name.isEmpty() || name == "." || name == "..")
            return DirectoryHandle();
        dir = DirectoryHandle(::openat(dir.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return dir;
}

}  // namespace

qint64 LayerQuota::limitBytes()
{
    const std::optional<double> megabytes = UserDefaults::standard().number(limitKey);
    // Fractions are cut: 1.9 gives 1 MiB. A value of 0.5 is below 1 and gives the default, 20480
    // MiB.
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

// One measure runs at a time: a tick that comes while a walk is under way is dropped, not queued.
void LayerQuota::measure()
{
    if (m_busy || m_exceeded)
        return;
    m_busy = true;
    // The watcher has no parent and is its own context, so it outlives this object if need be. Its
    // handler must check alive before it touches any member.
    auto* watcher = new QFutureWatcher<Measured>();
    const std::shared_ptr<bool> alive = m_alive;
    // Times the whole measure, the wait for a thread included: 400 ms puts the next one 2000 ms
    // away, while 30 ms leaves the 250 ms default.
    QElapsedTimer took;
    took.start();
    connect(watcher, &QFutureWatcher<Measured>::finished, watcher, [this, watcher, alive, took] {
        watcher->deleteLater();
        if (!*alive)
            return;
        m_busy = false;
        // A large layer is measured less often: the walks take at most a fifth of a core.
        m_timer.setInterval(int(std::max<qint64>(m_interval, 5 * took.elapsed())));
        const Measured measured = watcher->result();
        // The latest opening of a folder is the one to undo.
        for (const Opened& one : measured.opened) {
            // An older record of a folder the run closed again holds a stale change time and would
            // no longer match.
            m_opened.removeIf([&](const Opened& known) { return known.folder == one.folder && known.path == one.path; });
            m_opened.append(one);
        }
        // Exactly the limit is still allowed. The flag is set before the cancel, so whatever the
        // cancel sets off already sees exceeded() as true.
        if (measured.bytes > m_limit && !m_exceeded) {
            m_exceeded = true;
            m_timer.stop();
            m_stop.cancel();
        }
        emit measuredOnce();
    });
    // The worker gets its own copy of the list and never uses this, so the object may go while the
    // walk runs.
    watcher->setFuture(QtConcurrent::run([uppers = m_uppers] {
        Measured measured;
        measured.bytes = usage(uppers, &measured.opened);
        return measured;
    }));
}

qint64 LayerQuota::usage(const QStringList& folders, QList<Opened>* opened)
{
    Walk state;
    state.opened = opened;
    for (const QString& folder : folders) {
        const QByteArray path = QFile::encodeName(folder);
        int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        // chmod follows links, so lstat first makes sure that the path itself is a folder.
        if (fd < 0 && errno == EACCES && ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            ::chmod(path.constData(), (info.st_mode & 07777) | 0700) == 0)
            fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const DirectoryHandle top(fd);
        if (top.isOpen())
            walk(top.fd(), 0, QByteArray(), state);
        // Counts folders that could not be opened too, or the indexes would no longer fit the
        // list.
        ++state.folder;
    }
    return state.bytes;
}

QCoro::Task<> LayerQuota::closeAgain()
{
    // With the timer stopped no new measure starts, so the wait below is for one walk at most. The
    // handler's setInterval does not start it again.
    m_timer.stop();
    const std::shared_ptr<bool> alive = m_alive;
    while (m_busy)
        co_await qCoro(this, &LayerQuota::measuredOnce);
    if (!*alive || m_opened.isEmpty())
        co_return;
    // The records are taken out of the member, so a second call finds nothing to undo.
    co_await QtConcurrent::run([folders = m_uppers, opened = std::exchange(m_opened, {})] { closeAgain(folders, opened); });
}

void LayerQuota::closeAgain(const QStringList& folders, const QList<Opened>& opened)
{
    // The deepest first, while the folders above are still open.
    for (auto it = opened.crbegin(); it != opened.crend(); ++it) {
        // "a/b/c" splits into the parent "a/b" and the name "c"; a plain "a" has no slash, so its
        // parent is the top itself.
        const qsizetype slash = it->path.lastIndexOf('/');
        const DirectoryHandle parent = openBelow(QFile::encodeName(folders.value(it->folder)), slash < 0 ? QByteArray() : it->path.left(slash));
        const QByteArray name = it->path.mid(slash + 1);
        const DirectoryHandle folder(parent.isOpen() ? ::openat(parent.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                                     : -1);
        // An entry added or removed in the folder also moves its change time, so such a folder
        // keeps the mode the measure gave it.
        struct stat info {};
        // Only as the measure left it: what the run did to it since stays.
        if (!folder.isOpen() || ::fstat(folder.fd(), &info) != 0 || info.st_dev != it->device || info.st_ino != it->inode ||
            (info.st_mode & 07777) != it->set || info.st_ctim.tv_sec != it->changed.tv_sec ||
            info.st_ctim.tv_nsec != it->changed.tv_nsec)
            continue;
        ::fchmod(folder.fd(), it->found);
    }
}

QString LayerQuota::note(qint64 limit)
{
    // 1.5 GiB reads "1.5 GB"; 512 MiB is below one and reads "512 MB".
    const double gigabytes = double(limit) / (1024.0 * 1024 * 1024);
    const QString amount = gigabytes >= 1 ? QString::number(gigabytes, 'g', 3) + QStringLiteral(" GB")
                                          : QString::number(limit / (1024 * 1024)) + QStringLiteral(" MB");
    return QStringLiteral("（隔离运行写入的内容超过了 ") + amount +
           QStringLiteral(" 的上限，运行已停止，其改动均未写入工作目录。确有需要时，请说明原因，由用户批准后再运行。）");
}
