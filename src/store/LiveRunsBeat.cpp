/*
 * Keeps a small file whose text names the runs and whose modification time says when they were
 * last going. setLive rewrites the text when the list changes, and beat then moves only the time,
 * so a tick costs no write of content. After a crash, read puts the two back together as a Seen.
 */
#include "store/LiveRunsBeat.h"

#include "base/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More than any number of runs going at once could fill.
constexpr qint64 kMaxBytes = 64 * 1024;

// Splits milliseconds into whole seconds and nanoseconds: 1500 ms gives 1 s and 500000000 ns.
timespec timeOf(const QDateTime& moment)
{
    const qint64 ms = moment.toMSecsSinceEpoch();
    return timespec{time_t(ms / 1000), long(ms % 1000) * 1000000L};
}

}  // namespace

LiveRunsBeat::LiveRunsBeat(QString path, Clock& clock) : m_path(std::move(path)), m_clock(clock)
{
    m_timer.setInterval(int(intervalMs));
    m_timer.setTimerType(Qt::CoarseTimer);
    m_timer.callOnTimeout([this] { beat(); });
}

LiveRunsBeat::~LiveRunsBeat() = default;

QString LiveRunsBeat::besideHistory(const QString& historyFile)
{
    // For /data/history.json this gives /data/.history.live-runs.
    const QFileInfo history(historyFile);
    return history.absolutePath() + QStringLiteral("/.") + history.completeBaseName() + QStringLiteral(".live-runs");
}

void LiveRunsBeat::setLive(const QList<QUuid>& runs)
{
    // Lists compare in order, so the same runs in another order are written again.
    if (runs == m_runs)
        return;
    m_runs = runs;
    if (runs.isEmpty()) {
        m_timer.stop();
        remove(m_path);
        return;
    }
    QByteArray text;
    for (const QUuid& run : runs)
        text += run.toByteArray(QUuid::WithoutBraces).toUpper() + '\n';
    try {
        atomicfile::Options options;
        options.mode = 0600;
        // Only a crash reads it; the history's own saves are what must last.
        options.syncData = false;
        options.syncFolder = false;
        atomicfile::write(m_path, text, options);
    } catch (const std::exception&) {
        // Without it an interrupted run shows the time of its last save.
    }
    // The write left the file system's own time on the file; this puts m_clock's there and starts
    // the timer if it is idle.
    beat();
}

void LiveRunsBeat::beat()
{
    const timespec at = timeOf(m_clock.now());
    const timespec times[2] = {at, at};
    const QByteArray path = QFile::encodeName(m_path);
    ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
    // Starting a running timer would begin its interval anew, so it is left to tick.
    if (!m_timer.isActive())
        m_timer.start();
}

std::optional<LiveRunsBeat::Seen> LiveRunsBeat::read(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO, and O_NOFOLLOW refuses a
    // symbolic link as the last part.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray bytes;
    // Checked on the open descriptor, so the type and size are those of the very file read below.
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxBytes;
    if (whole) {
        bytes.resize(qsizetype(info.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        // If the file shrank or a read failed, the names that did arrive are still used.
        bytes.truncate(got);
    }
    ::close(fd);
    if (!whole)
        return std::nullopt;
    Seen seen;
    seen.at = Timestamp::fromUnixSeconds(double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9);
    for (const QByteArray& line : bytes.split('\n')) {
        // The empty piece after the last newline, or a line cut short, parses to a null id and is
        // skipped.
        const QUuid run = QUuid::fromString(QLatin1String(line.trimmed()));
        if (!run.isNull())
            seen.runs.append(run);
    }
    return seen;
}

void LiveRunsBeat::remove(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
}
