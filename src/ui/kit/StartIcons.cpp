/*
 * Draws ahead, on a background pool, the icons that the previous start's first frame asked for.
 * start() reads the kept list and queues a drawing for each valid key, take() hands out those
 * drawings while noting every key asked, and firstFrameDone() ends the noting and writes the new
 * list if it changed. Before start() and after firstFrameDone(), take() finds nothing and notes
 * nothing.
 */
#include "ui/kit/StartIcons.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/KeptPool.h"
#include "base/OwnFile.h"
#include "base/PrivateFolders.h"
#include "platform/AppPaths.h"
#include "ui/kit/IconDrawing.h"

#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A first frame asks for a few dozen drawings; the list is never longer than this.
constexpr int keyBound = 128;
// Leaves 128 bytes for each of 128 keys, line break included; the name alone may take 64.
constexpr qsizetype fileBound = 16 * 1024;

struct Drawing {
    QString name;
    int size = 0;
    qreal ratio = 1.0;
    bool semibold = false;
};

QThreadPool* pool()
{
    static QThreadPool* const value = keptpool::make(2);
    return value;
}

// A key as icons::drawingKey makes it, of a name the bundle could hold.
std::optional<Drawing> parse(const QString& key)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
    const QStringList parts = key.split(QLatin1Char('|'));
    // Name, size and ratio, then an optional fourth part that can only be "b", for semibold.
    if (parts.size() < 3 || parts.size() > 4 || (parts.size() == 4 && parts[3] != QLatin1String("b")))
        return std::nullopt;
    Drawing drawing;
    bool sizeRead = false;
    bool ratioRead = false;
    drawing.name = parts[0];
    drawing.size = parts[1].toInt(&sizeRead);
    drawing.ratio = parts[2].toDouble(&ratioRead);
    drawing.semibold = parts.size() == 4;
    // The ratio test is a negated range so that NaN, which fails both comparisons, is refused too.
    if (!name.match(drawing.name).hasMatch() || !sizeRead || !ratioRead || drawing.size < 1 || drawing.size > 256 ||
        !(drawing.ratio >= 0.5 && drawing.ratio <= 8.0))
        return std::nullopt;
    // Only what the app itself would ask under that key.
    if (icons::drawingKey(drawing.name, drawing.size, drawing.ratio, drawing.semibold) != key)
        return std::nullopt;
    return drawing;
}

}  // namespace

StartIcons& StartIcons::process()
{
    static StartIcons value;
    return value;
}

QString StartIcons::processListFile()
{
    return apppaths::cacheHome() + QStringLiteral("/Tamsel/start-icons");
}

void StartIcons::start(const QString& listFile)
{
    if (std::exchange(m_started, true))
        return;
    // Set before the read, so a start without a usable list still notes its keys and can write
    // one.
    m_recording = true;
    m_listFile = listFile;
    const ownfile::Read read = ownfile::read(listFile, fileBound);
    if (read.outcome != ownfile::Read::Outcome::loaded)
        return;
    const QStringList lines = QString::fromUtf8(read.bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (m_read.size() >= keyBound)
            break;
        const std::optional<Drawing> drawing = parse(line);
        if (!drawing || m_read.contains(line))
            continue;
        // Holds accepted keys only, without duplicates, which is what firstFrameDone() compares
        // with.
        m_read.insert(line);
        m_ahead.insert(line, QtConcurrent::run(pool(), [d = *drawing] {
                           return icons::drawing(d.name, d.size, d.ratio, d.semibold);
                       }));
    }
}

std::optional<QImage> StartIcons::take(const QString& key)
{
    if (!m_recording)
        return std::nullopt;
    // The list keeps the order of asking, the set makes the lookup quick; past 128 keys, new ones
    // go unnoted but are still looked up below.
    if (!m_askedSet.contains(key) && m_asked.size() < keyBound) {
        m_asked.append(key);
        m_askedSet.insert(key);
    }
    const auto found = m_ahead.constFind(key);
    if (found == m_ahead.constEnd())
        return std::nullopt;
    // Copied before the erase drops the entry. A drawing is handed out once: a second take() of
    // the key returns none.
    const QFuture<QImage> future = *found;
    m_ahead.erase(found);
    // At most the few milliseconds of a drawing still being made.
    return future.result();
}

QFuture<void> StartIcons::firstFrameDone()
{
    if (!std::exchange(m_recording, false))
        return QtFuture::makeReadyFuture();
    // Drawings made ahead that the frame did not ask for are dropped when done.
    m_ahead.clear();
    // Sets compare without order, so the same icons asked in another order cause no write.
    if (m_askedSet == m_read)
        return QtFuture::makeReadyFuture();
    const QByteArray bytes = m_asked.join(QLatin1Char('\n')).toUtf8() + '\n';
    // Captures copies, so the pool thread never touches the members.
    return QtConcurrent::run(pool(), [bytes, path = m_listFile] {
        try {
            privatefolders::make(QFileInfo(path).path());
            atomicfile::Options options;
            options.ownFile = true;
            options.mode = 0600;
            options.syncData = false;
            options.syncFolder = false;
            atomicfile::write(path, bytes, options);
        } catch (const FileError&) {
            // A cache: the next start draws its icons itself.
        }
    });
}
